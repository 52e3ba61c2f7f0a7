// The native translation against the interpreter: same status, same stack
// depth, same bits in every slot, for hand-laid programs that reach every
// kind of translation (registers, fused conditions, helper calls, exits).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "compiler/errors.h"
#include "config/settings.h"
#include "program_builder.h"
#include "runtime/native_code.h"

namespace qurve {
namespace {

using testing::ProgramBuilder;

SlotRef P() { return RefOfSlot(&formulaVariables.p); }
SlotRef Q() { return RefOfSlot(&formulaVariables.q); }
SlotRef Z() { return RefOfSlot(&formulaVariables.z); }

struct Outcome {
  int status;
  size_t depth;
  std::vector<Real80> slots;
};

// Runs the builder's per-vertex part with p and q set, the interpreter or
// the translation, in the evaluation's numeric mode; slots start from the
// same bits each time.
Outcome Run(ProgramBuilder& b, const std::vector<SlotRef>& watch, long double p, long double q,
            bool native) {
  std::vector<Real80> start;
  for (SlotRef s : watch) start.push_back(*SlotAt(s));
  formulaVariables.p = FromLongDouble(p);
  formulaVariables.q = FromLongDouble(q);
  formulaVariables.z = FromLongDouble(0);
  Real80 pCopy = formulaVariables.p, qCopy = formulaVariables.q;
  NativeRun run;
  if (native) {
    EXPECT_TRUE(TranslateRun(b.executor(), &run));
  }
  SetEvaluationMode();
  int status = native && run.entry ? RunNative(run, &b.executor(), &pCopy, &qCopy)
                                   : Execute(&b.executor(), false);
  ResetNumericMode();
  ReleaseNativeRun(&run);
  Outcome o{status, b.depth(), {}};
  for (size_t i = 0; i < watch.size(); ++i) {
    o.slots.push_back(*SlotAt(watch[i]));
    *SlotAt(watch[i]) = start[i];
  }
  return o;
}

void ExpectSame(ProgramBuilder& b, std::vector<SlotRef> watch, const char* what) {
  watch.push_back(Z());
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const std::pair<long double, long double> inputs[] = {
      {1, 2}, {2, 1}, {3, 3}, {-0.0L, 0.0L}, {nan, 1}, {-2.5L, 0}, {1e300L, -7}};
  for (auto [p, q] : inputs) {
    Outcome a = Run(b, watch, p, q, false), n = Run(b, watch, p, q, true);
    EXPECT_EQ(a.status, n.status) << what << " p=" << (double)p << " q=" << (double)q;
    EXPECT_EQ(a.depth, n.depth) << what << " p=" << (double)p << " q=" << (double)q;
    for (size_t i = 0; i < watch.size(); ++i)
      EXPECT_TRUE(SameBits(a.slots[i], n.slots[i]))
          << what << " slot " << i << " p=" << (double)p << " q=" << (double)q;
  }
}

class NativeCodeTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAllSettings(); }
  void TearDown() override {
    ResetAllSettings();
    cancelEvaluation = false;
  }
};

// Every relation, as a value and fused with both conditional jumps, on
// ordered, equal, signed-zero and not-a-number operands.
TEST_F(NativeCodeTest, RelationsAndConditions) {
  for (PrimitiveId rel : {kPrimLt, kPrimGt, kPrimEq, kPrimLe, kPrimGe, kPrimNe}) {
    ProgramBuilder value;
    value.Main().Load(P()).Load(Q()).Op(rel).Store(Z()).Op(kPrimDrop).End();
    ExpectSame(value, {}, kPrimitiveInfo[rel].listing);
    for (PrimitiveId jump : {kPrimJumpIfTrue, kPrimJumpIfFalse}) {
      ProgramBuilder fused;
      SlotRef one = fused.Slot(1);
      fused.Main().Load(P()).Load(Q()).Op(rel);
      Cell at = fused.Here();
      fused.Jump(jump, 0).Load(one).Store(Z()).Op(kPrimDrop);
      fused.Patch(at + 1, fused.Here());
      fused.End();
      ExpectSame(fused, {}, kPrimitiveInfo[jump].listing);
    }
  }
}

// The truth test on bare values: -0 and not-a-number are true, +0 false.
TEST_F(NativeCodeTest, TruthOfBareValues) {
  ProgramBuilder b;
  SlotRef one = b.Slot(1);
  b.Main().Load(P()).Load(Q()).Op(kPrimSub);
  Cell at = b.Here();
  b.Jump(kPrimJumpIfFalse, 0).Load(one).Store(Z()).Op(kPrimDrop);
  b.Patch(at + 1, b.Here());
  b.End();
  ExpectSame(b, {}, "p - q");
}

// Register arithmetic and the helper-called primitives, with values below
// the operands that must survive every call; in both syntax modes.
TEST_F(NativeCodeTest, ArithmeticAndFunctions) {
  const PrimitiveId binary[] = {kPrimAdd, kPrimSub, kPrimMul, kPrimDiv, kPrimMod, kPrimPow,
                                kPrimShl, kPrimShr, kPrimAnd, kPrimOr};
  const PrimitiveId unary[] = {kPrimNeg, kPrimAbs, kPrimSin, kPrimCos, kPrimAtan, kPrimLog,
                               kPrimLn,  kPrimLg,  kPrimSqrt, kPrimFrac, kPrimExp};
  for (uint8_t friendly : {0, 1}) {
    configBlock.flags[0] = friendly;
    for (PrimitiveId op : binary) {
      ProgramBuilder b;
      SlotRef k = b.Slot(0.75L);
      b.Main().Load(k).Load(P()).Load(Q()).Op(op).Op(kPrimAdd).Store(k).Op(kPrimDrop).End();
      ExpectSame(b, {k}, kPrimitiveInfo[op].listing);
    }
    for (PrimitiveId op : unary) {
      ProgramBuilder b;
      SlotRef k = b.Slot(0.75L);
      b.Main().Load(k).Load(Q()).Load(P()).Op(op).Op(kPrimMul).Op(kPrimAdd).Store(Z()).Op(kPrimDrop);
      b.End();
      ExpectSame(b, {k}, kPrimitiveInfo[op].listing);
    }
  }
}

// The overflow check falls on the exact load the interpreter fails at.
TEST_F(NativeCodeTest, StackOverflowAtTheSameLoad) {
  for (uint32_t stackSize : {52u, 53u, 62u}) {
    ProgramBuilder b(stackSize);
    b.Main();
    for (int i = 0; i < 5; ++i) b.Load(P());
    for (int i = 0; i < 4; ++i) b.Op(kPrimAdd);
    b.Store(Z()).Op(kPrimDrop).End();
    ExpectSame(b, {}, "five loads");
  }
}

// A counting loop runs to its end; a cancellation request ends it at the
// backward jump with code 28, unless the translation leaves the test out.
TEST_F(NativeCodeTest, LoopsAndCancellation) {
  ProgramBuilder b;
  SlotRef k = b.Slot(0), one = b.Slot(1), ten = b.Slot(10), zero = b.Slot(0);
  b.Main().Load(zero).Store(k).Op(kPrimDrop);
  Cell loop = b.Here();
  b.Load(k).Load(one).Op(kPrimAdd).Store(k).Store(Z()).Op(kPrimDrop);
  b.Load(k).Load(ten).Op(kPrimLt).Jump(kPrimJumpIfTrue, loop).End();
  ExpectSame(b, {k}, "loop");
  cancelEvaluation = true;
  ExpectSame(b, {k}, "cancelled loop");
  NativeRun run;
  ASSERT_TRUE(TranslateRun(b.executor(), &run, false));
  Real80 p = formulaVariables.p, q = formulaVariables.q;
  SetEvaluationMode();
  EXPECT_EQ(RunNative(run, &b.executor(), &p, &q), kOk);
  ResetNumericMode();
  ReleaseNativeRun(&run);
}

// Code the compiler never emits is left to the interpreter.
TEST_F(NativeCodeTest, LeavesIrregularCodeToTheInterpreter) {
  NativeRun run;
  ProgramBuilder uneven;  // paths meet at depths 0 and 1
  SlotRef one = uneven.Slot(1);
  uneven.Main().Load(one).Jump(kPrimJumpIfTrue, 0);
  uneven.Patch(uneven.Here() - 1, uneven.Here() + 2);
  uneven.Load(one).End();
  EXPECT_FALSE(TranslateRun(uneven.executor(), &run));
  ProgramBuilder storesP;
  storesP.Main().Load(Q()).Store(P()).Op(kPrimDrop).End();
  EXPECT_FALSE(TranslateRun(storesP.executor(), &run));
  ProgramBuilder deep;  // six values at once: more than the registers hold
  deep.Main();
  for (int i = 0; i < 6; ++i) deep.Load(P());
  deep.End();
  EXPECT_FALSE(TranslateRun(deep.executor(), &run));
  EXPECT_EQ(run.memory, nullptr);
}

}  // namespace
}  // namespace qurve
