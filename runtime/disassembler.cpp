/*
 * Renders threaded code as text. Each cell gives its listing name, and for load, store and the
 * jumps the following operand cell is shown as a slot name, a slot value or a cell index.
 */
#include "runtime/disassembler.h"

#include <cstdio>

namespace qurve {

std::string SlotValueText(const Real80& value) {
  char text[64];
  // %.18Lg gives up to 18 significant digits with trailing zeros dropped.
  std::snprintf(text, sizeof text, "%.18Lg", ToLongDouble(value));
  return text;
}

namespace {

std::string SlotText(const SlotArena& arena, SlotRef ref, const std::vector<SlotName>& names) {
  for (const SlotName& n : names)
    if (n.ref == ref) return n.name;
  // A slot with no name, such as a literal, is shown by its current value in the arena.
  return SlotValueText(*SlotAt(&arena, ref));
}

std::string OperandText(const SlotArena& arena, Cell primitive, Cell operand,
                        const std::vector<SlotName>& names) {
  if (kPrimitiveInfo[primitive].kind == kSlotOperand)
    return SlotText(arena, static_cast<SlotRef>(operand), names);
  return std::to_string(operand);
}

}  // namespace

std::string Disassemble(const SlotArena& arena, const Cell* code, size_t cellCount,
                        const std::vector<SlotName>& names) {
  std::string out;
  for (size_t i = 0; i < cellCount; ++i) {
    if (!out.empty()) out += "; ";
    Cell c = code[i];
    // A cell outside the primitive table is listed as ? and its number, e.g. ?99, and the walk
    // goes on.
    if (c >= kPrimitiveCount) {
      out += "?" + std::to_string(c);
      continue;
    }
    out += kPrimitiveInfo[c].listing;
    // An operand cell cut off by cellCount is not read; only the name is listed.
    if (OperandCells(c) && i + 1 < cellCount) {
      out += ' ';
      out += OperandText(arena, c, code[++i], names);
    }
  }
  return out;
}

}  // namespace qurve
