#include "runtime/executor.h"

#include <cstring>

#include "runtime/fpu.h"
#include "runtime/operators.h"
#include "runtime/run_block.h"
#include "runtime/slots.h"
#include "runtime/status.h"

namespace qurve {

void SetValueStack(Executor* executor, uint8_t* stack, uint32_t stackSize) {
  executor->stackBase = stack;
  executor->stackLimit = stack + stackSize - kLimitMargin;
  executor->stackTop = stack;
}

namespace {

constexpr int kEntry = kValueBytes;  // bytes per value on the stack

// Exact ten-byte moves between slots and the stack: loads and stores copy
// bit patterns, never converting.
inline void Copy10(void* to, const void* from) { std::memcpy(to, from, kEntry); }

// The x87 load and store of a ten-byte value (FLD/FSTP m80).
inline long double Fetch(const uint8_t* p) { return fpu::Fld80(p); }
inline void Put(uint8_t* p, long double v) { fpu::Fstp80(p, v); }

// The truth test: false only for all ten bytes zero (positive zero).
inline bool IsTrue(const uint8_t* p) {
  uint64_t low;
  uint16_t high;
  std::memcpy(&low, p, 8);
  std::memcpy(&high, p + 8, 2);
  return (low | high) != 0;
}

}  // namespace

// Direct dispatch: each cell indexes a table of label addresses, and every
// routine ends by jumping straight to the next cell's routine. The hot state
// (the cell pointer and the stack top) lives in locals.
int Execute(Executor* executor, bool setupPart) {
  static void* const kDispatch[kPrimitiveCount] = {&&End,
#define QURVE_LABEL(name, kind, ...) &&Prim##name,
                                                   QURVE_PRIMITIVES(QURVE_LABEL)
#undef QURVE_LABEL
  };

  const Cell* const code = executor->code;
  SlotArena* const arena = executor->arena;
  const bool friendly = executor->friendly;
  const std::atomic<bool>* const cancel = executor->cancel;
  uint8_t* const limit = executor->stackLimit;
  uint8_t* sp = executor->stackBase;
  const Cell* ip;
  int status = kOk;

  if (setupPart) {
    if (executor->mainLabel == kNoMainLabel) {
      executor->stackTop = sp;
      return kOk;
    }
    ip = code;
  } else {
    ip = executor->mainLabel == kNoMainLabel ? code : code + executor->mainLabel;
  }

#define DISPATCH() goto* kDispatch[*ip++]
// The failing primitive's cell lies before ip: its routine, or its operand
// cell's reader, advanced ip past it.
#define FAIL(error)                                            \
  do {                                                         \
    status = (error);                                          \
    executor->stopCell = static_cast<uint32_t>(ip - 1 - code); \
    goto Done;                                                 \
  } while (0)

  DISPATCH();

PrimLoad:
  if (sp >= limit) FAIL(kStackOverflow);
  Copy10(sp, SlotAt(arena, static_cast<SlotRef>(*ip++)));
  sp += kEntry;
  DISPATCH();

PrimStore:
  Copy10(SlotAt(arena, static_cast<SlotRef>(*ip++)), sp - kEntry);
  DISPATCH();

PrimDrop:
  sp -= kEntry;
  DISPATCH();

  // Every loop closes with a jump to an earlier cell; that is where a
  // cancellation request is noticed.
#define JUMP_TO(target)                                                                           \
  do {                                                                                            \
    const Cell* to = code + (target);                                                             \
    if (to < ip && cancel && cancel->load(std::memory_order_relaxed)) FAIL(kEvaluationCancelled); \
    ip = to;                                                                                      \
  } while (0)

PrimJump:
  JUMP_TO(*ip);
  DISPATCH();

PrimJumpIfTrue:
  sp -= kEntry;
  if (IsTrue(sp))
    JUMP_TO(*ip);
  else
    ++ip;
  DISPATCH();

PrimJumpIfFalse:
  sp -= kEntry;
  if (IsTrue(sp))
    ++ip;
  else
    JUMP_TO(*ip);
  DISPATCH();

PrimNop:
  DISPATCH();

  // The arithmetic primitives: pop the operands, compute, push the result in
  // place of the left operand. A failed check stops the run before pushing.
#define QURVE_ARITH_kBinary(name)           \
  Prim##name : {                            \
    long double b = Fetch(sp - kEntry);     \
    long double a = Fetch(sp - 2 * kEntry); \
    int e = Op##name(a, b, friendly);       \
    if (e != kOk) FAIL(e);                  \
    sp -= kEntry;                           \
    Put(sp - kEntry, a);                    \
    DISPATCH();                             \
  }
#define QURVE_ARITH_kUnary(name)        \
  Prim##name : {                        \
    long double v = Fetch(sp - kEntry); \
    int e = Op##name(v, friendly);      \
    if (e != kOk) FAIL(e);              \
    Put(sp - kEntry, v);                \
    DISPATCH();                         \
  }
#define QURVE_ARITH_kControl(name)
#define QURVE_ARITH_kSlotOperand(name)
#define QURVE_ARITH_kTargetOperand(name)
#define QURVE_ARITH(name, kind, ...) QURVE_ARITH_##kind(name)
  QURVE_PRIMITIVES(QURVE_ARITH)

End:
Done:
  executor->stackTop = sp;
  return status;

#undef DISPATCH
#undef FAIL
#undef JUMP_TO
}

}  // namespace qurve
