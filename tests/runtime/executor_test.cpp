/*
 * These tests drive the interpreter through ProgramBuilder, which lays out cells, runs them and
 * reads back slots and stack depth. Run(true) is the setup run, which stops at Main, and
 * Run(false) is the per-vertex run, which starts after Main or at the first cell when there is
 * none. The tests cover how End ends a run, where stack overflow falls, how conditional jumps test
 * bits and how Store copies values. They also check the disassembler's listing, the error message
 * table and the cancel flag, which a backward jump checks.
 */
#include <gtest/gtest.h>

#include "program_builder.h"
#include "runtime/disassembler.h"
#include "runtime/status.h"

namespace qurve {
namespace {

using testing::ProgramBuilder;

TEST(Executor, SetupRunWithoutMainRunsNothing) {
  ProgramBuilder b;
  // z starts at 0, so it shows whether the setup run executed the store of 1.
  SlotRef z = b.Slot(0), one = b.Slot(1);
  b.Load(one).Store(z).Op(kPrimDrop).End();
  EXPECT_EQ(b.Run(true), kOk);
  EXPECT_EQ(b.Value(z), 0);
  EXPECT_EQ(b.Run(false), kOk);  // the per-vertex run is the whole program
  EXPECT_EQ(b.Value(z), 1);
}

TEST(Executor, MainSplitsSetupFromPerVertexPart) {
  ProgramBuilder b;
  // k starts at 7, so reading 0 after setup shows that the setup part ran.
  SlotRef k = b.Slot(7), z = b.Slot(0), one = b.Slot(1);
  // k = 0; main; k += 1; z = k;   (hand-laid)
  SlotRef zero = b.Slot(0);
  b.Load(zero).Store(k).Op(kPrimDrop).Main();
  b.Load(k).Load(one).Op(kPrimAdd).Store(k).Op(kPrimDrop);
  b.Load(k).Store(z).Op(kPrimDrop).End();
  ASSERT_EQ(b.Run(true), kOk);
  EXPECT_EQ(b.Value(k), 0);
  // Setup is not repeated and k keeps its value between per-vertex runs, so runs 1, 2 and 3 leave
  // z at 1, 2 and 3.
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(b.Run(false), kOk);
    EXPECT_EQ(b.Value(z), i);
  }
}

TEST(Executor, MainAsFirstStatementStopsSetupAtOnce) {
  ProgramBuilder b;
  SlotRef z = b.Slot(5), one = b.Slot(1);
  b.Main().Load(one).Store(z).Op(kPrimDrop).End();
  EXPECT_EQ(b.Run(true), kOk);
  // Setup stopped before the store, so z keeps its initial 5.
  EXPECT_EQ(b.Value(z), 5);
}

TEST(Executor, ReturnEndCellEndsTheRunInProgress) {
  ProgramBuilder b;
  SlotRef z = b.Slot(0), one = b.Slot(1), two = b.Slot(2);
  // z = 1; return; z = 2
  b.Load(one).Store(z).Op(kPrimDrop).End().Load(two).Store(z).Op(kPrimDrop).End();
  // The first End stops the run, so the store of 2 never runs.
  EXPECT_EQ(b.Run(false), kOk);
  EXPECT_EQ(b.Value(z), 1);
}

// With a 1024-byte Stack buffer the limit is 1012: 102 values fit and the
// load of the 103rd reports 27, with the stack left where the failing load
// found it.
TEST(Executor, StackOverflowAtTheHundredAndThirdValue) {
  for (int values : {102, 103}) {
    ProgramBuilder b(1024);
    SlotRef one = b.Slot(1);
    for (int i = 0; i < values; ++i) b.Load(one);
    b.End();
    int status = b.Run(false);
    if (values == 102) {
      EXPECT_EQ(status, kOk);
      EXPECT_EQ(b.depth(), 102u);
    } else {
      EXPECT_EQ(status, kStackOverflow);
      // The depth is 102 in both cases because the failing load pushes nothing.
      EXPECT_EQ(b.depth(), 102u);
    }
  }
}

TEST(Executor, EveryRunStartsWithAnEmptyStack) {
  ProgramBuilder b;
  SlotRef one = b.Slot(1);
  b.Load(one).Load(one).End();
  ASSERT_EQ(b.Run(false), kOk);
  ASSERT_EQ(b.Run(false), kOk);
  // The depth is 2, not 4, because the second run does not add to the first run's values.
  EXPECT_EQ(b.depth(), 2u);
}

// The truth test looks at bits: only all ten bytes zero is false.
TEST(Executor, ConditionalJumpsTestBitPatterns) {
  struct Case {
    const char* name;
    Real80 value;
    bool isTrue;
  };
  const Case cases[] = {
      {"+0", FromLongDouble(0.0L), false},
      {"-0", FromLongDouble(-0.0L), true},
      {"unassigned NaN", UnassignedReal80(), true},
      {"quiet NaN", FromLongDouble(__builtin_nanl("")), true},
      {"1", FromLongDouble(1.0L), true},
      {"-1e-4000", FromLongDouble(-1e-4000L), true},
  };
  for (const Case& c : cases) {
    for (PrimitiveId jump : {kPrimJumpIfTrue, kPrimJumpIfFalse}) {
      ProgramBuilder b;
      SlotRef v = b.SlotOf(c.value), z = b.Slot(0), one = b.Slot(1);
      b.Load(v);
      Cell operand = b.Here() + 1;
      b.Jump(jump, 0);
      b.Load(one).Store(z).Op(kPrimDrop);  // skipped when the jump is taken
      b.Patch(operand, b.Here());
      b.End();
      ASSERT_EQ(b.Run(false), kOk);
      // z stays 0 only when the jump skipped the store of 1.
      bool taken = b.Value(z) == 0;
      EXPECT_EQ(taken, jump == kPrimJumpIfTrue ? c.isTrue : !c.isTrue) << c.name;
      // The conditional jump pops its condition whether or not it is taken.
      EXPECT_EQ(b.depth(), 0u) << c.name;
    }
  }
}

TEST(Executor, BackwardJumpLoopsUntilConditionFails) {
  ProgramBuilder b;
  SlotRef k = b.Slot(0), one = b.Slot(1), five = b.Slot(5);
  // while (k < 5) k += 1
  Cell top = b.Here();
  b.Load(k).Load(five).Op(kPrimLt);
  Cell exitOperand = b.Here() + 1;
  b.Jump(kPrimJumpIfFalse, 0);
  b.Load(k).Load(one).Op(kPrimAdd).Store(k).Op(kPrimDrop);
  // The backward jump returns to top, where k < 5 is tested again; the exit jump fires once k
  // reaches 5.
  b.Jump(kPrimJump, top);
  b.Patch(exitOperand, b.Here());
  b.End();
  ASSERT_EQ(b.RunEvaluating(false), kOk);
  EXPECT_EQ(b.Value(k), 5);
}

TEST(Executor, StoreCopiesBitsAndKeepsTheValue) {
  ProgramBuilder b;
  SlotRef src = b.SlotOf(UnassignedReal80()), a = b.Slot(0), c = b.Slot(0);
  // Store leaves its value on the stack, so the second Store writes the same bits, and only the
  // Drop removes it.
  b.Load(src).Store(a).Store(c).Op(kPrimDrop).End();
  ASSERT_EQ(b.Run(false), kOk);
  EXPECT_TRUE(SameBits(*b.At(a), UnassignedReal80()));
  EXPECT_TRUE(SameBits(*b.At(c), UnassignedReal80()));
}

TEST(Disassembler, ListsNamesLiteralsAndTargets) {
  ProgramBuilder b;
  SlotRef a = b.Slot(0), two = b.Slot(2), z = b.Slot(0);
  // The jump's target is listed as the number 3, not as a slot.
  b.Load(a).Load(two).Op(kPrimMul).Store(z).Op(kPrimDrop).Jump(kPrimJumpIfFalse, 3).End();
  std::vector<SlotName> names = {{a, "a"}, {z, "z"}};
  // Slots with no entry in names, such as two, are listed by their value.
  EXPECT_EQ(Disassemble(b.arena(), b.code(), b.Here(), names),
            "load a; load 2; mul; store z; drop; jumpifnot 3; end");
}

TEST(ErrorTable, MessagesOfBothKinds) {
  EXPECT_STREQ(ErrorMessage(0), "Unknown sign");
  EXPECT_STREQ(ErrorMessage(11), "Writable variable expected");
  EXPECT_STREQ(ErrorMessage(16), "';' expected");
  EXPECT_STREQ(ErrorMessage(27), "Stack overflow");
  // Codes 23 and 24 fall on either side of the compilation-error boundary.
  EXPECT_TRUE(IsCompilationError(23));
  EXPECT_FALSE(IsCompilationError(24));
}

}  // namespace
}  // namespace qurve

namespace qurve {
namespace {

// A request to cancel ends an endless loop at its backward jump.
TEST(Executor, CancelStopsALoopAtItsBackwardJump) {
  testing::ProgramBuilder b;
  SlotRef k = b.Slot(0), one = b.Slot(1);
  Cell top = b.Here();
  // The loop has no exit. Since cancel is set before the run, the first backward jump stops it
  // after one store, so k is 1.
  b.Load(one).Store(k).Op(kPrimDrop).Jump(kPrimJump, top).End();  // while (1) k = 1
  b.cancel() = true;
  EXPECT_EQ(b.Run(false), kEvaluationCancelled);
  EXPECT_EQ(b.Value(k), 1);
  EXPECT_STREQ(ErrorMessage(kEvaluationCancelled), "Evaluation cancelled");
}

}  // namespace
}  // namespace qurve
