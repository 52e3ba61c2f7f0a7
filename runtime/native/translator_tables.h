// The translator's working tables (about 2 MB: native::Scratch, analysis.h)
// and who keeps them between translations.
#pragma once

namespace qurve {

namespace native {
struct Scratch;
}

// The working tables, made at first use and kept by their owner between
// uses, since making them costs more than most translations. One
// translation or independence check at a time uses them.
class TranslatorTables {
 public:
  TranslatorTables() = default;
  ~TranslatorTables();
  TranslatorTables(const TranslatorTables&) = delete;
  TranslatorTables& operator=(const TranslatorTables&) = delete;
  // The tables, ready for a new use; nullptr when there is no memory for them.
  native::Scratch* Ready();

 private:
  native::Scratch* tables_ = nullptr;
};

namespace native {

// Readies used tables for the next translation: the per-cell facts, the
// visit marks and the slot entries in use (the other tables are written
// before they are read).
void ClearScratch(Scratch* s);

// Working tables for one use, from `kept` when given or else held by *own
// until it goes; nullptr without memory for them.
Scratch* ScratchFor(TranslatorTables* kept, TranslatorTables* own);

}  // namespace native

}  // namespace qurve
