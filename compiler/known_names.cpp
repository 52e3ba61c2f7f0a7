/*
 * Builds, at compile time, the names the language knows before a program declares any, from the
 * same operator, keyword and slot lists the lexer writes its initial symbol table from. Rows with
 * an empty symbol are dropped, so the list keeps table order. Lookups scan it linearly for an
 * exact name.
 */
#include "compiler/known_names.h"

#include <array>

#include "compiler/lexer.h"

namespace qurve {

namespace {

// Every row of the three lists; the operator codes without a symbol have
// no name and are left out below.
constexpr KnownName kRows[] = {
#define QURVE_OPERATOR_ROW(name, symbol, kind, priority, primitive, meaning, range) \
  {symbol, kind, meaning, range},
#define QURVE_KEYWORD_ROW(name, symbol, meaning) {symbol, kTokenKeyword, meaning, ""},
#define QURVE_SLOT_ROW(symbol, kind, slot, meaning, range) {symbol, kind, meaning, range},
    QURVE_OPERATORS(QURVE_OPERATOR_ROW) QURVE_KEYWORDS(QURVE_KEYWORD_ROW)
        QURVE_NAMED_SLOTS(QURVE_SLOT_ROW)
#undef QURVE_OPERATOR_ROW
#undef QURVE_KEYWORD_ROW
#undef QURVE_SLOT_ROW
};

constexpr size_t CountNamed() {
  size_t n = 0;
  for (const KnownName& row : kRows) n += row.name.empty() ? 0 : 1;
  return n;
}

// CountNamed sizes the array to exactly the named rows, so every element is filled in order.
constexpr std::array<KnownName, CountNamed()> kKnownNames = [] {
  std::array<KnownName, CountNamed()> names{};
  size_t i = 0;
  for (const KnownName& row : kRows) {
    if (!row.name.empty()) names[i++] = row;
  }
  return names;
}();

// Breaks the build if the filtered list and the symbol table's entry count ever differ.
static_assert(kKnownNames.size() == kInitialSymbolCount,
              "the known names are the initial symbol table's entries");

}  // namespace

std::span<const KnownName> KnownNames() { return kKnownNames; }

const KnownName* FindKnownName(std::string_view name) {
  for (const KnownName& known : kKnownNames) {
    if (known.name == name) return &known;
  }
  return nullptr;
}

// Only initial names count, so a program's own variable still gives kTokenNone.
uint8_t KnownNameKind(std::string_view name) {
  const KnownName* known = FindKnownName(name);
  return known ? known->kind : static_cast<uint8_t>(kTokenNone);
}

}  // namespace qurve
