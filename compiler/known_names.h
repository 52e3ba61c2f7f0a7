// The names the formula language knows before a program declares any, as a
// read-only view of the lexer's lists (QURVE_OPERATORS, QURVE_KEYWORDS,
// QURVE_NAMED_SLOTS) with the help their rows hold: for the editor's colours,
// warnings, completion and hover help, which must never keep lists of their
// own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qurve {

struct KnownName {
  std::string_view name;
  // Its token kind: kTokenOperator, kTokenFunction, kTokenKeyword,
  // kTokenVariable (x y z), kTokenReadOnly (p q t and the constants) or
  // kTokenSetting.
  uint8_t kind;
  // The one-line help: what the name stands for or computes, and the
  // operands or values it takes ("" where nothing is to be said).
  std::string_view meaning;
  std::string_view range;
};

// Every operator symbol, function, keyword and named slot, in the order of
// the symbol table.
std::span<const KnownName> KnownNames();
// The token kind of a known name; kTokenNone for any other.
uint8_t KnownNameKind(std::string_view name);
// The known name itself, with its help; null for any other name.
const KnownName* FindKnownName(std::string_view name);

}  // namespace qurve
