// The native translation against the interpreter: same status, same stack
// depth, same bits in every slot, for hand-laid programs that reach every
// kind of translation (registers, fused conditions, helper calls, exits).
#include "runtime/native/native_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "config/settings.h"
#include "program_builder.h"
#include "runtime/fpu.h"
#include "runtime/status.h"

namespace qurve {
namespace {

using testing::ProgramBuilder;

SlotRef P() { return kSlotP; }
SlotRef Q() { return kSlotQ; }
SlotRef X() { return kSlotX; }
SlotRef Y() { return kSlotY; }
SlotRef Z() { return kSlotZ; }

struct Outcome {
  int status;
  size_t depth;
  std::vector<Real80> slots;
  int32_t vertex[3];
};

// The walk's conversion of one axis from the slots, in the evaluation's mode.
int32_t Fixed(const Real80& v, const Real80& mid) {
  return fpu::Fistp32((ToLongDouble(v) - ToLongDouble(mid)) * 128);
}

// One vertex the way the grid walk runs it: the interpreter after the walk's
// five slot writes and the conversion from the slots, or the translation
// (which must make those writes itself: the slots start as garbage), in the
// evaluation's numeric mode. Watched slots start from the same bits each time.
// writeFixed false is the grid's run of every vertex but the last.
Outcome Run(ProgramBuilder& b, const std::vector<SlotRef>& watch, long double p, long double q,
            bool native, bool writeFixed = true) {
  std::vector<Real80> start;
  for (SlotRef s : watch) start.push_back(*b.At(s));
  FormulaVariables& v = b.arena().variables;
  Real80 pCopy = FromLongDouble(p), qCopy = FromLongDouble(q);
  for (Real80* s : {&v.p, &v.q, &v.x, &v.y, &v.z}) *s = FromLongDouble(native ? 42 : 0);
  if (!native) v.p = v.x = pCopy, v.q = v.y = qCopy, v.z = FromLongDouble(0);
  NativeRun run;
  if (native) {
    EXPECT_TRUE(TranslateRun(b.executor(), &run));
  }
  Outcome o{};
  std::fill(o.vertex, o.vertex + 3, 0x5A5A5A5A);
  SetEvaluationMode();
  if (native && run.entry) {
    o.status = RunNative(run, &b.executor(), &pCopy, &qCopy, o.vertex, writeFixed);
  } else {
    o.status = Execute(&b.executor(), false);
    if (o.status == kOk)
      for (int axis = 0; axis < 3; ++axis) o.vertex[axis] = Fixed((&v.x)[axis], (&v.xmid)[axis]);
  }
  ResetNumericMode();
  ReleaseNativeRun(&run);
  o.depth = b.depth();
  for (size_t i = 0; i < watch.size(); ++i) {
    o.slots.push_back(*b.At(watch[i]));
    *b.At(watch[i]) = start[i];
  }
  return o;
}

// Also the run that need not write p, q, x, y and z on success: everything
// else must match, and after an error those five as well.
void ExpectSameQuiet(const Outcome& a, const Outcome& n, size_t fixedFrom, const char* what,
                     long double p) {
  EXPECT_EQ(a.status, n.status) << what << " quiet p=" << (double)p;
  EXPECT_EQ(a.depth, n.depth) << what << " quiet p=" << (double)p;
  for (size_t i = 0; i < a.slots.size(); ++i)
    if (i < fixedFrom || a.status != kOk) {
      EXPECT_TRUE(SameBits(a.slots[i], n.slots[i]))
          << what << " quiet slot " << i << " p=" << (double)p;
    }
  for (int axis = 0; axis < 3; ++axis)
    EXPECT_EQ(a.vertex[axis], n.vertex[axis])
        << what << " quiet axis " << axis << " p=" << (double)p;
}

void ExpectSame(ProgramBuilder& b, std::vector<SlotRef> watch, const char* what) {
  const size_t fixedFrom = watch.size();
  for (SlotRef s : {P(), Q(), X(), Y(), Z()}) watch.push_back(s);
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const std::pair<long double, long double> inputs[] = {
      {1, 2},       {2, 1},           {3, 3},     {-0.0L, 0.0L}, {nan, 1}, {-2.5L, 0}, {1e300L, -7},
      {1.5L, -0.0L}, {-3, 1e-4000L},  // a zero divisor with its sign; one that is zero as a double
      {0.0L, 1e-4000L},               // the square root of +0 (the routine's way)
  };
  for (auto [p, q] : inputs) {
    Outcome a = Run(b, watch, p, q, false), n = Run(b, watch, p, q, true);
    EXPECT_EQ(a.status, n.status) << what << " p=" << (double)p << " q=" << (double)q;
    EXPECT_EQ(a.depth, n.depth) << what << " p=" << (double)p << " q=" << (double)q;
    for (size_t i = 0; i < watch.size(); ++i)
      EXPECT_TRUE(SameBits(a.slots[i], n.slots[i]))
          << what << " slot " << i << " p=" << (double)p << " q=" << (double)q;
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_EQ(a.vertex[axis], n.vertex[axis]) << what << " axis " << axis << " p=" << (double)p;
    ExpectSameQuiet(a, Run(b, watch, p, q, true, false), fixedFrom, what, p);
  }
}

int CachedSlots(ProgramBuilder& b) {
  NativeRun run;
  EXPECT_TRUE(TranslateRun(b.executor(), &run));
  int n = run.cachedSlots;
  ReleaseNativeRun(&run);
  return n;
}

class NativeCodeTest : public ::testing::Test {};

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
  const PrimitiveId binary[] = {kPrimAdd, kPrimSub, kPrimMul, kPrimDiv, kPrimMod,
                                kPrimPow, kPrimShl, kPrimShr, kPrimAnd, kPrimOr};
  const PrimitiveId unary[] = {kPrimNeg, kPrimAbs, kPrimSin,  kPrimCos,  kPrimAtan, kPrimLog,
                               kPrimLn,  kPrimLg,  kPrimSqrt, kPrimFrac, kPrimExp};
  for (uint8_t friendly : {0, 1}) {
    for (PrimitiveId op : binary) {
      ProgramBuilder b(1024, friendly);
      SlotRef k = b.Slot(0.75L);
      b.Main().Load(k).Load(P()).Load(Q()).Op(op).Op(kPrimAdd).Store(k).Op(kPrimDrop).End();
      ExpectSame(b, {k}, kPrimitiveInfo[op].listing);
    }
    for (PrimitiveId op : unary) {
      ProgramBuilder b(1024, friendly);
      SlotRef k = b.Slot(0.75L);
      b.Main().Load(k).Load(Q()).Load(P()).Op(op).Op(kPrimMul).Op(kPrimAdd).Store(Z()).Op(
          kPrimDrop);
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
  EXPECT_GE(CachedSlots(b), 1);
  b.cancel() = true;
  ExpectSame(b, {k}, "cancelled loop");
  NativeRun run;
  ASSERT_TRUE(TranslateRun(b.executor(), &run, false));
  Real80 p = b.arena().variables.p, q = b.arena().variables.q;
  int32_t vertex[3];
  SetEvaluationMode();
  EXPECT_EQ(RunNative(run, &b.executor(), &p, &q, vertex), kOk);
  ResetNumericMode();
  ReleaseNativeRun(&run);
}

// A loop over two user variables, as `for (i = 0; s = 0, i < n, i += 1)
// s += p * i - q;` compiles: both live in registers for the run. Between
// the builder's pieces, `body` may put in a failing or cancelled step; the
// slots must hold the interpreter's bits at every exit.
void BuildLoop(ProgramBuilder& b, SlotRef s, SlotRef i, const std::function<void()>& body) {
  SlotRef zero = b.Slot(0), one = b.Slot(1), fifty = b.Slot(50);
  b.Main().Load(zero).Store(i).Store(s).Op(kPrimDrop);
  Cell loop = b.Here();
  b.Load(s).Load(P()).Load(i).Op(kPrimMul).Load(Q()).Op(kPrimSub).Op(kPrimAdd).Store(s);
  b.Op(kPrimDrop);
  body();
  b.Load(i).Load(one).Op(kPrimAdd).Store(i).Op(kPrimDrop);
  b.Load(i).Load(fifty).Op(kPrimLt).Jump(kPrimJumpIfTrue, loop);
  b.Load(s).Store(Z()).Op(kPrimDrop).End();
}

TEST_F(NativeCodeTest, CachedVariablesAcrossLoops) {
  ProgramBuilder b;
  SlotRef s = b.Slot(7), i = b.Slot(7);
  BuildLoop(b, s, i, [] {});
  EXPECT_GE(CachedSlots(b), 2);
  ExpectSame(b, {s, i}, "loop");
}

// Errors inside the loop, while s and i are only in registers: division by
// zero and a negative square root at i = 3 (slow paths of the register
// code), routine calls (ln, %) failing, and the same with Friendly syntax,
// where they go on.
TEST_F(NativeCodeTest, ErrorsMidLoopWriteBackCachedSlots) {
  for (PrimitiveId op : {kPrimDiv, kPrimSqrt, kPrimLn, kPrimMod}) {
    for (uint8_t friendly : {0, 1}) {
      ProgramBuilder b(1024, friendly);
      SlotRef s = b.Slot(7), i = b.Slot(7), three = b.Slot(3), out = b.Slot(0);
      BuildLoop(b, s, i, [&] {
        if (kPrimitiveInfo[op].kind == kBinary) b.Load(s);
        b.Load(three).Load(i).Op(kPrimSub).Op(op);  // s op (3 - i), or op(3 - i)
        b.Store(out).Op(kPrimDrop);
      });
      ExpectSame(b, {s, i, out}, kPrimitiveInfo[op].listing);
    }
  }
}

// Overflow with dirty registers: the store to k is in a register when the
// second load fails.
TEST_F(NativeCodeTest, OverflowWritesBackCachedSlots) {
  ProgramBuilder b(22);
  SlotRef k = b.Slot(5), one = b.Slot(1);
  b.Main().Load(one).Store(k).Store(Z()).Op(kPrimDrop).Load(k).Load(one).Op(kPrimAdd);
  b.Store(k).Op(kPrimDrop).End();
  ExpectSame(b, {k}, "overflow");
}

// Stores to x, y, z and to the setting slots (pmin is the working settings' own
// field, xmid and zmid the formula's): more stored slots than registers, so
// some are cached and some are not, and the vertex is converted from both.
TEST_F(NativeCodeTest, OutputsAndSettingSlots) {
  SlotRef pmin = kSlotPmin, xmid = kSlotXmid, zmid = kSlotZmid;
  ProgramBuilder b;
  SlotRef a = b.Slot(0.5L), c = b.Slot(3);
  b.Main().Load(P()).Load(a).Op(kPrimMul).Store(xmid).Op(kPrimDrop);
  b.Load(Q()).Load(c).Op(kPrimAdd).Store(pmin).Store(Y()).Op(kPrimDrop);
  b.Load(pmin).Load(xmid).Op(kPrimSub).Store(X()).Store(a).Op(kPrimDrop);
  b.Load(X()).Load(Y()).Op(kPrimMul).Store(Z()).Store(zmid).Op(kPrimDrop);
  b.Load(zmid).Load(a).Op(kPrimAdd).Store(c).Op(kPrimDrop).End();
  ExpectSame(b, {a, c, pmin, xmid, zmid}, "outputs and settings");
}

// x, y and z read but never stored hold p, q and +0 without being in memory;
// a failing routine call (ln, sqrt of a negative) and a stack overflow must
// still leave all five fixed slots as the interpreter does.
TEST_F(NativeCodeTest, UnstoredOutputsAndFixedSlotsAtErrors) {
  for (uint32_t stackSize : {200u, 42u}) {
    ProgramBuilder b(stackSize);
    SlotRef k = b.Slot(2);
    b.Main().Load(X()).Load(Y()).Op(kPrimMul).Load(Z()).Op(kPrimAdd).Store(k).Op(kPrimDrop);
    b.Load(k).Load(X()).Op(kPrimLn).Op(kPrimAdd).Load(Q()).Load(Z()).Op(kPrimSub).Op(kPrimMul);
    b.Store(k).Op(kPrimDrop).Load(Y()).Op(kPrimSqrt).Load(k).Op(kPrimSub).Store(k).Op(kPrimDrop);
    b.End();
    ExpectSame(b, {k}, stackSize > 100 ? "unstored outputs" : "unstored outputs, overflow");
  }
}

// A slot sharing bytes with x keeps every fixed slot in memory: the load of
// the overlapping slot sees the walk's writes and the run's stores to x.
TEST_F(NativeCodeTest, SlotOverlappingAFixedSlot) {
  ProgramBuilder b;
  SlotRef k = b.Slot(0);
  const SlotRef half = X() + 5;
  b.Main().Load(half).Store(k).Op(kPrimDrop).Load(Q()).Store(X()).Op(kPrimDrop);
  b.Load(half).Load(k).Op(kPrimAdd).Store(Z()).Op(kPrimDrop).End();
  ExpectSame(b, {k, half}, "overlaps x");
  // a store into bytes of y (and of z or x), none of which the run stores
  // by name, changes what the vertex is converted from
  for (SlotRef into : {Y() + 5, Y() - 5}) {
    ProgramBuilder c;
    c.Main().Load(P()).Store(into).Op(kPrimDrop).Load(P()).Store(Z()).Op(kPrimDrop).End();
    ExpectSame(c, {into}, "a store into y's bytes");
  }
}

// Slots the run never stores are loaded as doubles only when that is exact:
// every ten bytes must arrive unchanged, whether the value is a double (signed
// zero, infinity, the largest), needs the 64-bit mantissa (0.1, pi), is a
// subnormal double, beyond double's range, or not a number with a payload.
TEST_F(NativeCodeTest, UnstoredSlotsKeepEveryBit) {
  Real80 payloadNaN = FromLongDouble(std::numeric_limits<long double>::quiet_NaN());
  payloadNaN.bytes[0] = 0x5A;
  const Real80 values[] = {FromLongDouble(-0.0L),
                           FromLongDouble(std::numeric_limits<long double>::infinity()),
                           FromLongDouble(1.7976931348623157e308L),
                           FromLongDouble(0.1L),
                           constantTable[kPi],
                           FromLongDouble(4.9e-324L),
                           FromLongDouble(1e-320L),
                           FromLongDouble(1e4000L),
                           FromLongDouble(2.5L),
                           payloadNaN,
                           FromLongDouble(std::numeric_limits<long double>::signaling_NaN())};
  ProgramBuilder b;
  std::vector<SlotRef> copies;
  b.Main();
  for (const Real80& v : values) {
    SlotRef k = b.Slot(0), w = b.Slot(0);
    *b.At(k) = v;
    b.Load(k).Store(w).Op(kPrimDrop);
    copies.push_back(w);
  }
  b.Load(P()).Load(copies[8]).Op(kPrimMul).Store(Z()).Op(kPrimDrop).End();
  ExpectSame(b, copies, "unstored slots");
}

// A division by a power of two is done as a multiplication by its reciprocal:
// the bits must be those of the division for every dividend, including
// results rounded into the denormal range, overflow, signed zeros, infinities
// and not-a-numbers; other divisors (3, a reciprocal that is no normal
// double, zero) keep the division and its check.
TEST_F(NativeCodeTest, DivisionByPowersOfTwo) {
  const long double dividends[] = {1,
                                   -3,
                                   0.1L,
                                   -0.0L,
                                   1e-4940L,
                                   -3.7e-4945L,
                                   1.1e4932L,
                                   std::numeric_limits<long double>::infinity(),
                                   std::numeric_limits<long double>::quiet_NaN()};
  const long double divisors[] = {4, 0.5L, -2, 0x1p-1000L, 0x1p1023L, 3, 0};
  for (uint8_t friendly : {0, 1}) {
    ProgramBuilder b(1024, friendly);
    std::vector<SlotRef> quotients;
    b.Main();
    for (long double a : dividends) {
      SlotRef dividend = b.Slot(a);
      for (long double d : divisors) {
        if (d == 0 && !friendly) continue;  // the error is tested elsewhere
        SlotRef divisor = b.Slot(d), quotient = b.Slot(0);
        b.Load(dividend).Load(divisor).Op(kPrimDiv).Store(quotient).Op(kPrimDrop);
        quotients.push_back(quotient);
      }
    }
    SlotRef four = b.Slot(4);
    b.Load(P()).Load(four).Op(kPrimDiv).Store(Z()).Op(kPrimDrop).End();
    ExpectSame(b, quotients, friendly ? "divisions, friendly" : "divisions");
  }
}

// Slots that share bytes (never emitted by the compiler) stay in memory, so
// a store to one is seen by a load of the other.
TEST_F(NativeCodeTest, OverlappingSlotsStayInMemory) {
  ProgramBuilder b;
  SlotRef a = b.Slot(1);
  b.Slot(2);
  SlotRef half = a + 5;
  b.Main().Load(P()).Store(a).Op(kPrimDrop).Load(Q()).Store(half).Op(kPrimDrop);
  b.Load(a).Load(half).Op(kPrimAdd).Store(Z()).Op(kPrimDrop).End();
  EXPECT_EQ(CachedSlots(b), 1);  // z only
  ExpectSame(b, {a, half}, "overlap");
}

// A slot that one path reads before any store starts from memory; one every
// path stores first may start as anything.
TEST_F(NativeCodeTest, CachedSlotsReadBeforeStoredOnSomePath) {
  ProgramBuilder b;
  SlotRef k = b.Slot(11), w = b.Slot(13);
  b.Main().Load(P()).Load(Q()).Op(kPrimLt);
  Cell branch = b.Here();
  b.Jump(kPrimJumpIfFalse, 0).Load(Q()).Store(k).Op(kPrimDrop);
  b.Patch(branch + 1, b.Here());
  b.Load(P()).Store(w).Op(kPrimDrop).Load(k).Load(w).Op(kPrimAdd).Store(k).Store(Z());
  b.Op(kPrimDrop).End();
  EXPECT_EQ(CachedSlots(b), 3);
  ExpectSame(b, {k, w}, "read first on one path");
}

// A row of vertices in one call, against the interpreter run vertex by
// vertex over the same p values (each the one before plus the step, in the
// evaluation's mode, as the walk accumulates them): the records, the
// vertices done, the status, the depth and every watched slot. The row stops
// at the first failing vertex with the records before it written and the
// rest untouched.
struct RowOutcome {
  int status;
  uint32_t done;
  size_t depth;
  std::vector<Real80> slots;
  std::vector<int32_t> records;
  int hoisted;
  int copiedStores;
  uint32_t storesLeftOut;
  bool declined = false;  // the native row left to the interpreter
};

struct Row {
  long double p0, pStep, q;
  uint32_t count;
};
// 3, 1.5, -0 (3 - 1.5 - 1.5 rounded down), -1.5, -3
constexpr Row kRow{3, -1.5L, 0.75L, 5};

RowOutcome RunRow(ProgramBuilder& b, std::vector<SlotRef> watch, const Row& row, bool native) {
  for (SlotRef s : {P(), Q(), X(), Y(), Z()}) watch.push_back(s);
  // Every run starts from the same slots and buffers (copied past the
  // sanitizer's fences between the buffers).
  auto start = std::make_unique<SlotArena>(DefaultSettingsBlock());
  CopySlots(b.arena(), b.arena().buffers, kArenaBufferSize, start.get());
  FormulaVariables& v = b.arena().variables;
  const NativeRowStart first{FromLongDouble(row.p0), FromLongDouble(row.pStep),
                             FromLongDouble(row.q)};
  const std::vector<int32_t> untouched(3 * row.count, 0x5A5A5A5A);
  RowOutcome o{kOk, 0, 0, {}, untouched, 0, 0, 0};
  NativeRun run;
  if (native) {
    EXPECT_TRUE(TranslateRun(b.executor(), &run));
  }
  o.hoisted = run.hoisted;
  o.copiedStores = run.copiedStores;
  o.storesLeftOut = run.storesLeftOut;
  SetEvaluationMode();
  if (native && run.entry) {
    // The entry itself, to see a row left to the interpreter (RunNativeRow
    // hands it over): it is declined before anything is written.
    const uint64_t r = run.entry(&first, o.records.data(), row.count, true, nullptr);
    o.declined = static_cast<int32_t>(r) == kRowLeftToInterpreter;
    if (o.declined) {
      EXPECT_EQ(o.records, untouched);
      o.status = InterpretRow(&b.executor(), first, o.records.data(), row.count, &o.done, nullptr);
    } else {
      o.status = static_cast<int32_t>(r);
      o.done = static_cast<uint32_t>(r >> 40);
      b.executor().stackTop = b.executor().stackBase + kValueBytes * ((r >> 32) & 0xFF);
    }
  } else {
    long double p = row.p0;
    for (; o.done < row.count; ++o.done, p += row.pStep) {
      v.p = v.x = FromLongDouble(p);
      v.q = v.y = first.q;
      v.z = FromLongDouble(0);
      o.status = Execute(&b.executor(), false);
      if (o.status != kOk) break;
      for (int axis = 0; axis < 3; ++axis)
        o.records[3 * o.done + axis] = Fixed((&v.x)[axis], (&v.xmid)[axis]);
    }
  }
  ResetNumericMode();
  ReleaseNativeRun(&run);
  o.depth = b.depth();
  for (SlotRef slot : watch) o.slots.push_back(*b.At(slot));
  CopySlots(*start, start->buffers, kArenaBufferSize, &b.arena());
  return o;
}

// The interpreter's row (a) and the native one (n) agree in everything, and
// the row stopped after `stopsAt` vertices.
void ExpectSameRow(const RowOutcome& a, const RowOutcome& n, uint32_t stopsAt) {
  EXPECT_EQ(a.status, n.status);
  EXPECT_EQ(a.done, n.done);
  EXPECT_EQ(a.done, stopsAt);
  EXPECT_EQ(a.depth, n.depth);
  EXPECT_EQ(a.records, n.records);
  for (size_t i = 0; i < a.slots.size(); ++i) EXPECT_TRUE(SameBits(a.slots[i], n.slots[i])) << i;
}

TEST_F(NativeCodeTest, RowsMatchTheInterpreterVertexByVertex) {
  struct Case {
    const char* name;
    std::function<void(ProgramBuilder&, SlotRef s)> build;
    bool cancel;
    uint32_t stopsAt;       // without Friendly syntax
    int hoisted = 0;        // expressions of q, t and literals computed once per row
    bool declined = false;  // a row value's check fails: the row is the interpreter's
  };
  const Case cases[] = {
      // s carried from vertex to vertex in a register; x and y stored
      {"sum across vertices",
       [](ProgramBuilder& b, SlotRef s) {
         b.Load(s).Load(P()).Load(Q()).Op(kPrimMul).Op(kPrimAdd).Store(s).Store(Z()).Op(kPrimDrop);
         b.Load(Q()).Store(X()).Op(kPrimDrop).Load(P()).Store(Y()).Op(kPrimDrop).End();
       },
       false, 5},
      // fails at the third vertex through the state: sqrt(3.5 - s), s = 2, 3, 4
      {"state fails mid-row",
       [](ProgramBuilder& b, SlotRef s) {
         SlotRef one = b.Slot(1), limit = b.Slot(3.5L);
         b.Load(s).Load(one).Op(kPrimAdd).Store(s).Op(kPrimDrop);
         b.Load(limit).Load(s).Op(kPrimSub).Op(kPrimSqrt).Store(Z()).Op(kPrimDrop).End();
       },
       false, 2},
      // p = -0 at the third vertex: a failing division and a failing routine
      {"division by p",
       [](ProgramBuilder& b, SlotRef s) {
         b.Load(s).Load(P()).Op(kPrimDiv).Store(s).Store(Z()).Op(kPrimDrop).End();
       },
       false, 2},
      {"ln of p",
       [](ProgramBuilder& b, SlotRef s) {
         b.Load(P()).Op(kPrimLn).Load(s).Op(kPrimAdd).Store(s).Store(Z()).Op(kPrimDrop).End();
       },
       false, 2},
      // a loop whose backward jump sees the request at the second vertex (the
      // first, p = 3, leaves it without jumping back)
      {"cancelled loop",
       [](ProgramBuilder& b, SlotRef s) {
         SlotRef one = b.Slot(1), three = b.Slot(3);
         b.Load(P()).Store(s).Op(kPrimDrop);
         Cell loop = b.Here();
         b.Load(s).Load(one).Op(kPrimAdd).Store(s).Store(Z()).Op(kPrimDrop);
         b.Load(s).Load(three).Op(kPrimLt).Jump(kPrimJumpIfTrue, loop).End();
       },
       true, 1},
      // sin(q * t), cos(t) + 0.5 and t * t / 3 once per row; s * p per vertex
      {"hoisted, with t",
       [](ProgramBuilder& b, SlotRef s) {
         SlotRef half = b.Slot(0.5L), three = b.Slot(3);
         b.Load(P()).Load(Q()).Load(kSlotT).Op(kPrimMul).Op(kPrimSin).Op(kPrimMul);
         b.Load(kSlotT).Op(kPrimCos).Load(half).Op(kPrimAdd).Load(s).Op(kPrimMul).Op(kPrimAdd);
         b.Load(kSlotT).Load(kSlotT).Op(kPrimMul).Load(three).Op(kPrimDiv).Op(kPrimSub);
         b.Store(Z()).Op(kPrimDrop).Load(s).Load(P()).Op(kPrimMul).Store(s).Op(kPrimDrop).End();
       },
       false, 5, 3},
      // cos(k) is not hoisted: k changes from vertex to vertex (k = q + s,
      // s = s * p), though only its store shows it; sin(q) is, up to the store
      {"blocked by stores",
       [](ProgramBuilder& b, SlotRef s) {
         SlotRef k = b.Slot(2);
         b.Load(P()).Load(k).Op(kPrimCos).Op(kPrimAdd).Store(Z()).Op(kPrimDrop);
         b.Load(Q()).Op(kPrimSin).Store(k).Load(s).Op(kPrimAdd).Store(k).Op(kPrimDrop);
         b.Load(s).Load(P()).Op(kPrimMul).Store(s).Op(kPrimDrop).End();
       },
       false, 5, 1},
      // 1 / (q - 0.75) fails its check at the start of the row, which goes to
      // the interpreter: it fails at the first vertex with p < 0 (p = -0 is
      // not below 0)
      {"hoisted division fails",
       [](ProgramBuilder& b, SlotRef s) {
         SlotRef zero = b.Slot(0), one = b.Slot(1), c = b.Slot(0.75L);
         b.Load(P()).Load(zero).Op(kPrimLt);
         Cell branch = b.Here();
         b.Jump(kPrimJumpIfFalse, 0);
         b.Load(one).Load(Q()).Load(c).Op(kPrimSub).Op(kPrimDiv).Store(Z()).Op(kPrimDrop);
         b.Patch(branch + 1, b.Here());
         b.Load(s).Load(P()).Op(kPrimAdd).Store(s).Op(kPrimDrop).End();
       },
       false, 3, 1, true},
      // sqrt(0.5 - q) likewise, at the first vertex; sqrt(q + 1) succeeds
      {"hoisted square roots",
       [](ProgramBuilder& b, SlotRef s) {
         SlotRef half = b.Slot(0.5L), one = b.Slot(1);
         b.Load(P()).Load(Q()).Load(one).Op(kPrimAdd).Op(kPrimSqrt).Op(kPrimMul).Store(s);
         b.Load(half).Load(Q()).Op(kPrimSub).Op(kPrimSqrt).Op(kPrimAdd).Store(Z()).Op(kPrimDrop);
         b.End();
       },
       false, 0, 2, true},
      // z never stored (its record is that of +0 throughout) while ymid moves
      // from vertex to vertex (y's record with it); s = s * q
      {"unstored z, moving ymid",
       [](ProgramBuilder& b, SlotRef s) {
         b.Load(kSlotYmid).Load(P()).Op(kPrimAdd).Store(kSlotYmid).Op(kPrimDrop);
         b.Load(s).Load(Q()).Op(kPrimMul).Store(s).Op(kPrimDrop).End();
       },
       false, 5},
      // s += s; s *= s + p; z = s: compound assignments whose right side
      // reads the slot itself (the first was once doubled twice)
      {"compound assignments of the slot itself",
       [](ProgramBuilder& b, SlotRef s) {
         b.Load(s).Load(s).Op(kPrimAdd).Store(s).Op(kPrimDrop);
         b.Load(s).Load(s).Load(P()).Op(kPrimAdd).Op(kPrimMul).Store(s).Op(kPrimDrop);
         b.Load(s).Store(Z()).Op(kPrimDrop).End();
       },
       false, 5},
  };
  for (const Case& c : cases) {
    for (uint8_t friendly : {0, 1}) {
      ProgramBuilder b(1024, friendly);
      SlotRef s = b.Slot(1);
      *b.At(kSlotT) = FromLongDouble(1.25L);
      b.Main();
      c.build(b, s);
      b.cancel() = c.cancel;
      RowOutcome a = RunRow(b, {s}, kRow, false), n = RunRow(b, {s}, kRow, true);
      SCOPED_TRACE(std::string(c.name) + (friendly ? ", friendly" : ""));
      ExpectSameRow(a, n, friendly ? n.done : c.stopsAt);
      EXPECT_EQ(n.hoisted, c.hoisted);
      EXPECT_EQ(n.declined, c.declined);
    }
  }
}

// `count` slots and the start of a per-vertex part in which the last four,
// used more than any slot a case adds, take the registers of the whole run.
std::vector<SlotRef> SlotsAfterFourBusy(ProgramBuilder& b, int count) {
  std::vector<SlotRef> v;
  for (int i = 0; i < count; ++i) v.push_back(b.Slot(7));
  b.Main();
  for (int i = count - 4; i < count; ++i) {
    b.Load(P()).Store(v[i]).Op(kPrimDrop).Load(v[i]).Load(v[i]).Op(kPrimAdd).Load(v[i]);
    b.Op(kPrimAdd).Load(v[i]).Op(kPrimAdd).Store(v[i]).Op(kPrimDrop);
  }
  return v;
}

// a = p * q; b = a + p; if (p < 1) { c = a - q; b = b * 2 } else
// { b = a + 1; c = b - p }; z = c + b + a, with d = d + p first when
// `inTurn`.
void BothSides(ProgramBuilder& b, const std::vector<SlotRef>& v, bool inTurn) {
  SlotRef one = b.Slot(1), two = b.Slot(2);
  if (inTurn) b.Load(v[3]).Load(P()).Op(kPrimAdd).Store(v[3]).Op(kPrimDrop);
  b.Load(P()).Load(Q()).Op(kPrimMul).Store(v[0]).Op(kPrimDrop);
  b.Load(v[0]).Load(P()).Op(kPrimAdd).Store(v[1]).Op(kPrimDrop);
  b.Load(P()).Load(one).Op(kPrimLt);
  Cell branch = b.Here();
  b.Jump(kPrimJumpIfFalse, 0).Load(v[0]).Load(Q()).Op(kPrimSub).Store(v[2]).Op(kPrimDrop);
  b.Load(v[1]).Load(two).Op(kPrimMul).Store(v[1]).Op(kPrimDrop);
  Cell over = b.Here();
  b.Jump(kPrimJump, 0);
  b.Patch(branch + 1, b.Here());
  b.Load(v[0]).Load(one).Op(kPrimAdd).Store(v[1]).Op(kPrimDrop);
  b.Load(v[1]).Load(P()).Op(kPrimSub).Store(v[2]).Op(kPrimDrop);
  b.Patch(over + 1, b.Here());
  b.Load(v[2]).Load(v[1]).Op(kPrimAdd).Load(v[0]).Op(kPrimAdd).Store(Z()).Op(kPrimDrop).End();
}

// Stored values kept in registers for the loads after them: through a routine
// call (ln), a failing division and its routine, a store into a slot that has
// a copy, a conditional jump, a statement that needs every register (the
// copies make room), and an if whose two sides bring their copies to the
// code after it (with a failing division on one side; in different orders;
// with the vertices in and out of the quiet body).
TEST_F(NativeCodeTest, RegisterCopiesOfStoredSlots) {
  using Build = std::function<void(ProgramBuilder&, const std::vector<SlotRef>&)>;
  struct Case {
    const char* name;
    Build build;
    uint32_t stopsAt;  // without Friendly syntax
  };
  const Case cases[] = {
      // a = p * q; b = a + 1; c = ln(b) + a; z = c * (b * (a + p))  (ln(-0.125) at p = -1.5)
      {"routine call",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) {
         SlotRef one = b.Slot(1);
         b.Load(P()).Load(Q()).Op(kPrimMul).Store(v[0]).Op(kPrimDrop);
         b.Load(v[0]).Load(one).Op(kPrimAdd).Store(v[1]).Op(kPrimDrop);
         b.Load(v[1]).Op(kPrimLn).Load(v[0]).Op(kPrimAdd).Store(v[2]).Op(kPrimDrop);
         b.Load(v[2]).Load(v[1]).Load(v[0]).Load(P()).Op(kPrimAdd).Op(kPrimMul).Op(kPrimMul);
         b.Store(Z()).Op(kPrimDrop).End();
       },
       3},
      // a = p * q; b = a + 2; z = b / a + b  (a = 0 at p = 0)
      {"failing division",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) {
         SlotRef two = b.Slot(2);
         b.Load(P()).Load(Q()).Op(kPrimMul).Store(v[0]).Op(kPrimDrop);
         b.Load(v[0]).Load(two).Op(kPrimAdd).Store(v[1]).Op(kPrimDrop);
         b.Load(v[1]).Load(v[0]).Op(kPrimDiv).Load(v[1]).Op(kPrimAdd).Store(Z()).Op(kPrimDrop);
         b.End();
       },
       2},
      // a = p; b = (a = a * 2) + a; if (b < 1) c = b - a; z = c + a + b
      {"store into a copy, jump",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) {
         SlotRef two = b.Slot(2), one = b.Slot(1);
         b.Load(P()).Store(v[0]).Op(kPrimDrop);
         b.Load(v[0]).Load(two).Op(kPrimMul).Store(v[0]).Load(v[0]).Op(kPrimAdd).Store(v[1]);
         b.Op(kPrimDrop).Load(v[1]).Load(one).Op(kPrimLt);
         Cell branch = b.Here();
         b.Jump(kPrimJumpIfFalse, 0).Load(v[1]).Load(v[0]).Op(kPrimSub).Store(v[2]).Op(kPrimDrop);
         b.Patch(branch + 1, b.Here());
         b.Load(v[2]).Load(v[0]).Op(kPrimAdd).Load(v[1]).Op(kPrimAdd).Store(Z()).Op(kPrimDrop);
         b.End();
       },
       5},
      // four values, then z = a * (b * (c * (d * p)))
      {"register pressure",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) {
         SlotRef half = b.Slot(0.5L);
         b.Load(P()).Load(Q()).Op(kPrimAdd).Store(v[0]).Op(kPrimDrop);
         for (int i = 1; i < 4; ++i)
           b.Load(v[i - 1]).Load(half).Op(kPrimSub).Store(v[i]).Op(kPrimDrop);
         b.Load(v[0]).Load(v[1]).Load(v[2]).Load(v[3]).Load(P());
         b.Op(kPrimMul).Op(kPrimMul).Op(kPrimMul).Op(kPrimMul).Store(Z()).Op(kPrimDrop).End();
       },
       5},
      // a = p * q; b = p + q; if (p < 0) h = a + 1; else h = 1 / (p - 1.5);
      // z = h * a + b: h from both sides and b from before the if, read after
      // it (1 / 0 at p = 1.5)
      {"across an if and its join",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) {
         SlotRef zero = b.Slot(0), one = b.Slot(1), shift = b.Slot(1.5L);
         b.Load(P()).Load(Q()).Op(kPrimMul).Store(v[0]).Op(kPrimDrop);
         b.Load(P()).Load(Q()).Op(kPrimAdd).Store(v[1]).Op(kPrimDrop);
         b.Load(P()).Load(zero).Op(kPrimLt);
         Cell branch = b.Here();
         b.Jump(kPrimJumpIfFalse, 0).Load(v[0]).Load(one).Op(kPrimAdd).Store(v[2]).Op(kPrimDrop);
         Cell over = b.Here();
         b.Jump(kPrimJump, 0);
         b.Patch(branch + 1, b.Here());
         b.Load(one).Load(P()).Load(shift).Op(kPrimSub).Op(kPrimDiv).Store(v[2]).Op(kPrimDrop);
         b.Patch(over + 1, b.Here());
         b.Load(v[2]).Load(v[0]).Op(kPrimMul).Load(v[1]).Op(kPrimAdd).Store(Z()).Op(kPrimDrop);
         b.End();
       },
       1},
      // a = p * q; b = a + p; if (p < 1) { c = a - q; b = b * 2 } else
      // { b = a + 1; c = b - p }; z = c + b + a: the two sides end with their
      // copies in different orders
      {"sides in different orders",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) { BothSides(b, v, false); }, 5},
      // the same with d = d + p first: a vertex sees the one before, so no
      // store is left out
      {"sides in different orders, vertices in turn",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) { BothSides(b, v, true); }, 5},
  };
  for (const Case& c : cases) {
    for (uint8_t friendly : {0, 1}) {
      ProgramBuilder b(1024, friendly);
      const std::vector<SlotRef> v = SlotsAfterFourBusy(b, 8);
      c.build(b, v);
      RowOutcome a = RunRow(b, v, kRow, false), n = RunRow(b, v, kRow, true);
      SCOPED_TRACE(std::string(c.name) + (friendly ? ", friendly" : ""));
      EXPECT_GT(n.copiedStores, 0);
      ExpectSameRow(a, n, friendly ? n.done : c.stopsAt);
    }
  }
}

// a = p * q; if (p REL bound) { i = 0; do i += 1 while (i < 3) } else
// i = a; then i + a on the stack: a loop at the vertices where p REL bound.
void LoopWhere(ProgramBuilder& b, const std::vector<SlotRef>& v, SlotRef bound,
               PrimitiveId relation) {
  SlotRef zero = b.Slot(0), one = b.Slot(1), three = b.Slot(3);
  b.Load(P()).Load(Q()).Op(kPrimMul).Store(v[0]).Op(kPrimDrop);
  b.Load(P()).Load(bound).Op(relation);
  Cell branch = b.Here();
  b.Jump(kPrimJumpIfFalse, 0).Load(zero).Store(v[1]).Op(kPrimDrop);
  Cell loop = b.Here();
  b.Load(v[1]).Load(one).Op(kPrimAdd).Store(v[1]).Op(kPrimDrop);
  b.Load(v[1]).Load(three).Op(kPrimLt).Jump(kPrimJumpIfTrue, loop);
  Cell skip = b.Here();
  b.Jump(kPrimJump, 0);
  b.Patch(branch + 1, b.Here());
  b.Load(v[0]).Store(v[1]).Op(kPrimDrop);
  b.Patch(skip + 1, b.Here());
  b.Load(v[1]).Load(v[0]).Op(kPrimAdd);
}

// Every vertex of a row but the last leaves out the stores nothing reads
// back, when no vertex can see another's slots; a vertex that fails or is
// cancelled there runs the row again in full, so the slots end as the
// interpreter's walk leaves them: the failing vertex's stores so far, the
// vertex before it's for the rest. Over the row of kRow (its last vertex in
// full), with four other slots taking the registers first.
TEST_F(NativeCodeTest, QuietVerticesLeaveTheSlotsAsTheWalk) {
  using Build = std::function<void(ProgramBuilder&, const std::vector<SlotRef>&)>;
  struct Case {
    const char* name;
    Build build;
    bool cancel;
    uint32_t stopsAt;  // without Friendly syntax
    bool quiet;        // whether stores are left out
  };
  const Case cases[] = {
      // a = p * q; b = a + p; c = 1 / (p + 1.5); z = c + b * a: the division
      // fails at the fourth vertex, after a and b, before c; at the last, in
      // the full body after the quiet ones, with p + 3 and b (read by none)
      // after c
      {"division fails mid-row",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) {
         SlotRef one = b.Slot(1), shift = b.Slot(1.5L);
         b.Load(P()).Load(Q()).Op(kPrimMul).Store(v[0]).Op(kPrimDrop);
         b.Load(v[0]).Load(P()).Op(kPrimAdd).Store(v[1]).Op(kPrimDrop);
         b.Load(one).Load(P()).Load(shift).Op(kPrimAdd).Op(kPrimDiv).Store(v[2]).Op(kPrimDrop);
         b.Load(v[2]).Load(v[1]).Load(v[0]).Op(kPrimMul).Op(kPrimAdd).Store(Z()).Op(kPrimDrop);
         b.End();
       },
       false, 3, true},
      {"division fails at the last vertex",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) {
         SlotRef one = b.Slot(1), shift = b.Slot(3);
         b.Load(P()).Load(Q()).Op(kPrimMul).Store(v[0]).Op(kPrimDrop);
         b.Load(one).Load(P()).Load(shift).Op(kPrimAdd).Op(kPrimDiv).Store(v[2]).Op(kPrimDrop);
         b.Load(v[0]).Load(P()).Op(kPrimAdd).Store(v[1]).Op(kPrimDrop);  // read by none
         b.Load(v[2]).Load(v[0]).Op(kPrimMul).Store(Z()).Op(kPrimDrop).End();
       },
       false, 4, true},
      // a = p + q; b = a * a; c = sqrt(1 - p) + b; z = c: fails at the first
      // vertex, after b, which nothing reads but the failure shows
      {"square root fails at the first vertex",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) {
         SlotRef one = b.Slot(1);
         b.Load(P()).Load(Q()).Op(kPrimAdd).Store(v[0]).Op(kPrimDrop);
         b.Load(v[0]).Load(v[0]).Op(kPrimMul).Store(v[1]).Op(kPrimDrop);
         b.Load(one).Load(P()).Op(kPrimSub).Op(kPrimSqrt).Load(v[0]).Op(kPrimAdd).Store(v[2]);
         b.Op(kPrimDrop).Load(v[2]).Store(Z()).Op(kPrimDrop).End();
       },
       false, 0, true},
      // a = p - 1; b = a - q; c = ln(a) + p; y = c; z = a: ln(-1) fails in
      // the routine at the third vertex, after b, which nothing reads
      {"routine fails mid-row",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) {
         SlotRef one = b.Slot(1);
         b.Load(P()).Load(one).Op(kPrimSub).Store(v[0]).Op(kPrimDrop);
         b.Load(v[0]).Load(Q()).Op(kPrimSub).Store(v[1]).Op(kPrimDrop);
         b.Load(v[0]).Op(kPrimLn).Load(P()).Op(kPrimAdd).Store(v[2]).Op(kPrimDrop);
         b.Load(v[2]).Store(Y()).Op(kPrimDrop).Load(v[0]).Store(Z()).Op(kPrimDrop).End();
       },
       false, 2, true},
      // a = p * q; if (p == 0) { i = 0; do i += 1 while (i < 3) } else i = a;
      // z = i + a: the loop only at the third vertex, cancelled there
      {"cancelled in a loop mid-row",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) {
         LoopWhere(b, v, b.Slot(0), kPrimEq);
         b.Store(Z()).Op(kPrimDrop).End();
       },
       true, 2, true},
      // the same with p < -2, and c = z too: the loop only at the last
      // vertex, in full, whose c must be the quiet vertex's before it
      {"cancelled in a loop at the last vertex",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) {
         LoopWhere(b, v, b.Slot(-2), kPrimLt);
         b.Store(Z()).Store(v[2]).Op(kPrimDrop).End();
       },
       true, 4, true},
      // w = p * q only when p < 0, z = p + q: a later vertex that does not
      // store w leaves an earlier one's, so every store stays
      {"stored on one path",
       [](ProgramBuilder& b, const std::vector<SlotRef>& v) {
         SlotRef zero = b.Slot(0);
         b.Load(P()).Load(zero).Op(kPrimLt);
         Cell branch = b.Here();
         b.Jump(kPrimJumpIfFalse, 0).Load(P()).Load(Q()).Op(kPrimMul).Store(v[0]).Op(kPrimDrop);
         b.Patch(branch + 1, b.Here());
         b.Load(P()).Load(Q()).Op(kPrimAdd).Store(Z()).Op(kPrimDrop).End();
       },
       false, 5, false},
  };
  for (const Case& c : cases) {
    for (uint8_t friendly : {0, 1}) {
      ProgramBuilder b(1024, friendly);
      const std::vector<SlotRef> v = SlotsAfterFourBusy(b, 7);
      c.build(b, v);
      b.cancel() = c.cancel;
      RowOutcome a = RunRow(b, v, kRow, false), n = RunRow(b, v, kRow, true);
      SCOPED_TRACE(std::string(c.name) + (friendly ? ", friendly" : ""));
      EXPECT_EQ(n.storesLeftOut > 0, c.quiet);
      ExpectSameRow(a, n, friendly && !c.cancel ? n.done : c.stopsAt);
    }
  }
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
