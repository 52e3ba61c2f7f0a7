/*
 * Keeps the translator's working tables: Ready allocates them zeroed at first use, clears what the
 * previous use left, and hands them out until the destructor frees them.
 */
#include "runtime/native/translator_tables.h"

#include <cstdlib>
#include <cstring>

#include "runtime/native/analysis.h"

namespace qurve {

TranslatorTables::~TranslatorTables() { std::free(tables_); }

native::Scratch* TranslatorTables::Ready() {
  if (!tables_) tables_ = static_cast<native::Scratch*>(std::calloc(1, sizeof(native::Scratch)));
  if (tables_) native::ClearScratch(tables_);
  return tables_;
}

namespace native {

void ClearScratch(Scratch* s) {
  std::memset(s->info, 0, sizeof s->info);
  std::memset(s->seen, 0, sizeof s->seen);
  std::memset(s->queued, 0, sizeof s->queued);
  // Resets only the entries listed in used, not the whole slot table.
  for (uint32_t k = 0; k < s->usedCount; ++k) s->slots[s->used[k]] = SlotUse{};
  s->usedCount = 0;
}

Scratch* ScratchFor(TranslatorTables* kept, TranslatorTables* own) {
  return (kept ? kept : own)->Ready();
}

}  // namespace native

}  // namespace qurve
