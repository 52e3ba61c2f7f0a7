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

// The one list of primitives. It generates the enum below, the executor's
// dispatch table, and the disassembler's names and operand counts.
//   X(Name, kind, listing name)
#define QURVE_PRIMITIVES(X)                 \
  X(Load, kSlotOperand, "load")             \
  X(Store, kSlotOperand, "store")           \
  X(Drop, kControl, "drop")                 \
  X(Jump, kTargetOperand, "jump")           \
  X(JumpIfTrue, kTargetOperand, "jumpif")   \
  X(JumpIfFalse, kTargetOperand, "jumpifnot") \
  X(Nop, kControl, "nop")                   \
  X(Add, kBinary, "add")                    \
  X(Sub, kBinary, "sub")                    \
  X(Mul, kBinary, "mul")                    \
  X(Div, kBinary, "div")                    \
  X(Mod, kBinary, "mod")                    \
  X(Pow, kBinary, "pow")                    \
  X(Shl, kBinary, "shl")                    \
  X(Shr, kBinary, "shr")                    \
  X(Lt, kBinary, "lt")                      \
  X(Gt, kBinary, "gt")                      \
  X(Eq, kBinary, "eq")                      \
  X(Le, kBinary, "le")                      \
  X(Ge, kBinary, "ge")                      \
  X(Ne, kBinary, "ne")                      \
  X(And, kBinary, "and")                    \
  X(Or, kBinary, "or")                      \
  X(Neg, kUnary, "neg")                     \
  X(Abs, kUnary, "abs")                     \
  X(Sin, kUnary, "sin")                     \
  X(Cos, kUnary, "cos")                     \
  X(Atan, kUnary, "atan")                   \
  X(Log, kUnary, "log")                     \
  X(Ln, kUnary, "ln")                       \
  X(Lg, kUnary, "lg")                       \
  X(Sqrt, kUnary, "sqrt")                   \
  X(Frac, kUnary, "frac")                   \
  X(Exp, kUnary, "exp")

enum PrimitiveId : Cell {
  kEndCell = 0,
#define QURVE_PRIMITIVE_ENUM(name, kind, listing) kPrim##name,
  QURVE_PRIMITIVES(QURVE_PRIMITIVE_ENUM)
#undef QURVE_PRIMITIVE_ENUM
      kPrimitiveCount
};

struct PrimitiveInfo {
  const char* listing;
  PrimitiveKind kind;
};

// Indexed by PrimitiveId; entry 0 is the end cell ("end").
extern const PrimitiveInfo kPrimitiveInfo[kPrimitiveCount];

inline int OperandCells(Cell primitive) {
  PrimitiveKind k = kPrimitiveInfo[primitive].kind;
  return (k == kSlotOperand || k == kTargetOperand) ? 1 : 0;
}

// Operator codes 0..36 of the symbol table to their primitives. The compound
// assignments 29..36 reuse the primitive of their plain operator; code 28
// (plain "=") and code 0 have PrimNop, which the compiler never emits.
constexpr int kOperatorCodeCount = 37;
extern const PrimitiveId OperatorPrimitives[kOperatorCodeCount];

}  // namespace qurve
