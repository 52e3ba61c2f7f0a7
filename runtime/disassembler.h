// Disassemble: lists threaded code as text, one "; "-separated item a cell
// group, e.g. "load a; load 2; mul; store z; drop; end".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/code.h"
#include "runtime/slots.h"

namespace qurve {

// A name for a slot, as the symbol table knew it.
struct SlotName {
  SlotRef ref;
  std::string name;
};

// Lists cellCount cells from code. Slot operands are shown by name when
// names has one, otherwise by their value in the arena (literals: "load 2");
// jump targets as cell indices ("jumpifnot 9").
std::string Disassemble(const SlotArena& arena, const Cell* code, size_t cellCount,
                        const std::vector<SlotName>& names);

// The value of a slot as a listing shows it: shortest decimal text of up to
// 18 significant digits ("2", "0.5", "nan", "-inf").
std::string SlotValueText(const Real80& value);

}  // namespace qurve
