// Threaded code: the format of a compiled formula program.
//
// A program is a flat sequence of 32-bit cells in the Executable buffer.
// Three kinds, told apart only by position:
//   primitive cell  the index of a primitive routine (never 0)
//   operand cell    follows the primitive that consumes it: a SlotRef for
//                   load and store, a cell index for the three jumps
//   end cell        0; ends the current run
// A cell names its routine by index: the executor dispatches through a table
// of label addresses, one indexed jump per cell, and the compiled code is the
// same bytes in every process (so listings and tests are reproducible).
#pragma once

#include <cstdint>

namespace qurve {

using Cell = uint32_t;

// What follows a primitive cell, and how the executor treats it.
//   kSlotOperand, kTargetOperand  one operand cell (listed as a name/index)
//   kControl                      no operand, hand-written in the executor
//   kUnary, kBinary               pops one or two values, pushes one; the
//                                 arithmetic is Op<Name> in operators.h
enum PrimitiveKind { kSlotOperand, kTargetOperand, kControl, kUnary, kBinary };

// How the native translation does a primitive: in x87 registers, by the
// interpreter's routine on the value stack in memory, or in registers behind
// a test whose failure takes the routine (which makes the checks).
enum NativeForm { kInline, kRoutine, kGuarded };

// The one list of primitives. It generates the enum below, the executor's
// dispatch table, the disassembler's names and operand counts, and the
// native translation's stack effects and forms.
//   X(Name, kind, listing name, needs, leaves, native form, scratch)
// needs: values the primitive reads from the top of the stack; leaves: the
// values in their place afterwards (store reads its value and leaves it);
// scratch: x87 registers the native code takes above those it reads.
#define QURVE_PRIMITIVES(X)                                     \
  X(Load, kSlotOperand, "load", 0, 1, kInline, 1)               \
  X(Store, kSlotOperand, "store", 1, 1, kInline, 1)             \
  X(Drop, kControl, "drop", 1, 0, kInline, 0)                   \
  X(Jump, kTargetOperand, "jump", 0, 0, kInline, 0)             \
  X(JumpIfTrue, kTargetOperand, "jumpif", 1, 0, kInline, 0)     \
  X(JumpIfFalse, kTargetOperand, "jumpifnot", 1, 0, kInline, 0) \
  X(Nop, kControl, "nop", 0, 0, kInline, 0)                     \
  X(Add, kBinary, "add", 2, 1, kInline, 0)                      \
  X(Sub, kBinary, "sub", 2, 1, kInline, 0)                      \
  X(Mul, kBinary, "mul", 2, 1, kInline, 0)                      \
  X(Div, kBinary, "div", 2, 1, kGuarded, 0)                     \
  X(Mod, kBinary, "mod", 2, 1, kRoutine, 0)                     \
  X(Pow, kBinary, "pow", 2, 1, kRoutine, 0)                     \
  X(Shl, kBinary, "shl", 2, 1, kRoutine, 0)                     \
  X(Shr, kBinary, "shr", 2, 1, kRoutine, 0)                     \
  X(Lt, kBinary, "lt", 2, 1, kInline, 0)                        \
  X(Gt, kBinary, "gt", 2, 1, kInline, 0)                        \
  X(Eq, kBinary, "eq", 2, 1, kInline, 0)                        \
  X(Le, kBinary, "le", 2, 1, kInline, 0)                        \
  X(Ge, kBinary, "ge", 2, 1, kInline, 0)                        \
  X(Ne, kBinary, "ne", 2, 1, kInline, 0)                        \
  X(And, kBinary, "and", 2, 1, kRoutine, 0)                     \
  X(Or, kBinary, "or", 2, 1, kRoutine, 0)                       \
  X(Neg, kUnary, "neg", 1, 1, kInline, 0)                       \
  X(Abs, kUnary, "abs", 1, 1, kInline, 0)                       \
  X(Sin, kUnary, "sin", 1, 1, kInline, 0)                       \
  X(Cos, kUnary, "cos", 1, 1, kInline, 0)                       \
  X(Atan, kUnary, "atan", 1, 1, kInline, 1)                     \
  X(Log, kUnary, "log", 1, 1, kRoutine, 0)                      \
  X(Ln, kUnary, "ln", 1, 1, kRoutine, 0)                        \
  X(Lg, kUnary, "lg", 1, 1, kRoutine, 0)                        \
  X(Sqrt, kUnary, "sqrt", 1, 1, kGuarded, 1)                    \
  X(Frac, kUnary, "frac", 1, 1, kInline, 1)                     \
  X(Exp, kUnary, "exp", 1, 1, kRoutine, 0)

enum PrimitiveId : Cell {
  kEndCell = 0,
#define QURVE_PRIMITIVE_ENUM(name, kind, listing, ...) kPrim##name,
  QURVE_PRIMITIVES(QURVE_PRIMITIVE_ENUM)
#undef QURVE_PRIMITIVE_ENUM
      kPrimitiveCount
};

struct PrimitiveInfo {
  const char* listing;
  PrimitiveKind kind;
  int8_t needs;
  int8_t leaves;
  NativeForm native;
  int8_t scratch;
};

// Indexed by PrimitiveId; entry 0 is the end cell ("end").
extern const PrimitiveInfo kPrimitiveInfo[kPrimitiveCount];

inline int OperandCells(Cell primitive) {
  PrimitiveKind k = kPrimitiveInfo[primitive].kind;
  return (k == kSlotOperand || k == kTargetOperand) ? 1 : 0;
}

}  // namespace qurve
