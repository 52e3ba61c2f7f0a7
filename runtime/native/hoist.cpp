#include "runtime/native/hoist.h"

#include "runtime/native/slot_table.h"

namespace qurve::native {

namespace {

// What a value on the stack is made of, as far as the straight-line code
// since the last jump or jump target shows.
struct Value {
  bool invariant;
  uint32_t first, end;  // its cells, when invariant
  int cost;             // rough cycles saved per vertex by hoisting it
  int guards;
};

// The primitives an expression may hold: arithmetic done in registers, with
// no routine call (routines may raise errors the hoisting would move).
bool Hoistable(Cell c) {
  const PrimitiveInfo& p = kPrimitiveInfo[c];
  return (p.kind == kBinary || p.kind == kUnary) && p.native != kRoutine &&
         !(c >= kPrimLt && c <= kPrimNe);
}

int Cost(Cell c) {
  switch (c) {
    case kPrimNeg:
    case kPrimAbs:
      return 0;
    case kPrimAdd:
    case kPrimSub:
    case kPrimMul:
      return 1;
    case kPrimFrac:
      return 2;
    case kPrimDiv:
    case kPrimSqrt:
      return 4;
    default:  // sin, cos, atan
      return 8;
  }
}

bool InvariantSlot(Scratch* s, Cell slot) {
  const SlotRef ref = static_cast<SlotRef>(slot);
  const SlotUse* u = FindSlot(s, ref);
  if (InputIndex(slot) == 1) return !u->overlaps;  // q
  return !IsFixed(ref) && !u->stored && !u->overlaps;
}

struct Scan {
  Value stack[kRegisters];
  int depth = 0;
  Hoists* hoists;

  // A value that leaves the straight-line code or meets a varying one.
  void Offer(const Value& v) {
    if (!v.invariant || v.cost < 2 || v.guards > kMaxGuards || hoists->count == kMaxHoisted) return;
    hoists->at[hoists->count++] = {v.first, v.end, v.guards > 0};
  }
  void Seal() {
    for (int i = 0; i < depth; ++i) Offer(stack[i]);
    for (int i = 0; i < depth; ++i) stack[i].invariant = false;
  }
  Value Pop() { return stack[--depth]; }
  void Push(const Value& v) { stack[depth++] = v; }
};

}  // namespace

void FindHoists(const Executor& e, const Analysis& a, Scratch* s, Hoists* hoists) {
  *hoists = Hoists{};
  Scan scan{{}, 0, hoists};
  bool fresh = true;  // the next instruction starts straight-line code
  for (uint32_t pos = 0; pos <= a.last; ++pos) {
    const CellInfo& info = s->info[pos];
    if (info.role != kInstruction) continue;
    const Cell c = e.code[pos];
    if (fresh || info.jumpTarget) {
      scan.Seal();
      scan.depth = info.depth;
      for (int i = 0; i < scan.depth; ++i) scan.stack[i] = {false, pos, pos, 0, 0};
      fresh = false;
    }
    const PrimitiveInfo& prim = kPrimitiveInfo[c];
    const uint32_t end = pos + 1 + OperandCells(c);
    if (c == kPrimLoad) {
      // A load that can overflow the stack ends the code here.
      const bool room = int64_t{kEntry} * info.depth < a.room;
      scan.Push({room && InvariantSlot(s, e.code[pos + 1]), pos, end, 0, 0});
      fresh = !room;
    } else if (c != kEndCell && Hoistable(c)) {
      Value operands[2];
      bool invariant = true;
      for (int i = prim.needs - 1; i >= 0; --i) {
        operands[i] = scan.Pop();
        invariant &= operands[i].invariant;
      }
      Value result{invariant, operands[0].first, end, Cost(c), prim.native == kGuarded};
      for (int i = 0; i < prim.needs; ++i) {
        result.cost += operands[i].cost;
        result.guards += operands[i].guards;
        if (!invariant) scan.Offer(operands[i]);
      }
      scan.Push(result);
    } else if (c == kPrimStore) {
      scan.Offer(scan.stack[scan.depth - 1]);
      scan.stack[scan.depth - 1].invariant = false;
    } else {
      // Drops, relations, routines, jumps and the end: what they take leaves
      // the straight-line code; a jump or the end closes it.
      for (int i = 0; i < prim.needs && c != kEndCell; ++i) scan.Offer(scan.Pop());
      for (int i = 0; i < prim.leaves && c != kEndCell; ++i) scan.Push({false, pos, end, 0, 0});
      fresh = c == kEndCell || prim.kind == kTargetOperand;
    }
  }
  scan.Seal();
}

int HoistAt(const Hoists& hoists, uint32_t pos) {
  for (int h = 0; h < hoists.count; ++h)
    if (hoists.at[h].first == pos) return h;
  return -1;
}

}  // namespace qurve::native
