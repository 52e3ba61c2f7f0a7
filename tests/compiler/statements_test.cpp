#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "compile_helper.h"
#include "tests/support/listing_case.h"

namespace qurve::testing {
namespace {

using StatementsTest = CompilerTest;

using StatementListing = ListingTest;

TEST_P(StatementListing, LaysOutJumpsAndParts) { ExpectListing(); }

INSTANTIATE_TEST_SUITE_P(
    Statements, StatementListing,
    ::testing::Values(
        // The break leaves the if, landing on c = 1; the loop jumps back to 0.
        ListingCase{"while (a) { if (b) { break; }; c = 1; }",
                    "load a; jumpifnot 17; load b; jumpifnot 10; jump 10; load 1; store c; drop; "
                    "jump 0; end"},
        // Initial part; jump to the body; condition; jump if false to the
        // end; jump to the body; step part; jump to the condition; body;
        // jump to the step part.
        ListingCase{"for (i = 0, i < 3, i += 1) z = z + i;",
                    "load 0; store i; drop; jump 26; load i; load 3; lt; jumpifnot 36; jump 26; "
                    "load i; load 1; add; store i; drop; jump 7; "
                    "load z; load i; add; store z; drop; jump 16; end"},
        ListingCase{"if (a) b = 1; else b = 2;",
                    "load a; jumpifnot 11; load 1; store b; drop; jump 16; load 2; store b; drop; "
                    "end"},
        ListingCase{"do a = a + 1; while (a < 3)",
                    "load a; load 1; add; store a; drop; load a; load 3; lt; jumpif 0; end"},
        ListingCase{"x = 1; main z = x;", "load 1; store x; drop; end; load x; store z; drop; end"},
        ListingCase{"z = 1; return; z = 2",
                    "load 1; store z; drop; end; load 2; store z; drop; end"},
        // A settings statement acts while compiling and writes no code.
        ListingCase{"xmid = -2.5; z = 1;", "load 1; store z; drop; end"},
        ListingCase{"if (a) { b = 1; }; else { b = 2; }",
                    "load a; jumpifnot 11; load 1; store b; drop; jump 16; load 2; store b; drop; "
                    "end"},
        ListingCase{
            "for (, a, ) b = 1;",
            "jump 10; load a; jumpifnot 17; jump 10; jump 2; load 1; store b; drop; jump 8; "
            "end"},
        ListingCase{"for (i = 0; j = 0, i < 3, ) b = 1;",
                    "load 0; store i; drop; load 0; store j; drop; jump 23; load i; load 3; lt; "
                    "jumpifnot 30; jump 23; jump 12; load 1; store b; drop; jump 21; end"},
        ListingCase{"while (a) b = 1", "load a; jumpifnot 11; load 1; store b; drop; jump 0; end"},
        // The body of a control statement is any expression.
        ListingCase{"while (a) b", "load a; jumpifnot 9; load b; drop; jump 0; end"},
        ListingCase{"{ main } z = 1;", "end; load 1; store z; drop; end"},
        ListingCase{"while (c) x = x + 1 }",
                    "load c; jumpifnot 14; load x; load 1; add; store x; drop; jump 0; end"}));

// Runs a program: its setup part, then perVertex per-vertex runs.
struct RunCase {
  const char* text;
  int perVertex;
  const char* name;
  long double value;
};

class StatementRun : public CompilerTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(StatementRun, GivesTheStatedValue) {
  Compiled c(GetParam().text);
  ASSERT_EQ(c.error(), kOk) << ErrorMessage(c.error()) << " at " << c.errorPos();
  ASSERT_EQ(c.Run(GetParam().perVertex), kOk);
  EXPECT_EQ(c.Value(GetParam().name), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, StatementRun,
    ::testing::Values(
        // i = 0, 1, 2: the sum 3, and i ends at 3.
        RunCase{"for (i = 0, i < 3, i += 1) z = z + i;", 1, "z", 3},
        RunCase{"for (i = 0, i < 3, i += 1) z = z + i;", 1, "i", 3},
        // The body runs once before the first test.
        RunCase{"for (i = 5, i < 3, i += 1) z = i;", 1, "z", 5},
        RunCase{"a = 0; for (, a, ) b = 1;", 1, "b", 1},
        // The setup part runs once; the per-vertex part at every run.
        RunCase{"k = 0; main; k += 1; z = k;", 3, "z", 3}, RunCase{"x = 1; main z = x;", 1, "z", 1},
        RunCase{"z = 1; return; z = 2", 1, "z", 1},
        RunCase{"z = 1; return; z = 2; main y = z;", 1, "y", 1},
        // A break in an if inside a loop leaves the if, not the loop.
        RunCase{"a = 3; c = 0; while (a > 0) { a -= 1; if (a == 1) { break; }; c += 1; }", 1, "c",
                3},
        // A break directly in a loop leaves the loop.
        RunCase{"a = 0; do { a += 1; break; } while (a < 5)", 1, "a", 1},
        RunCase{"a = 0; do a = a + 1; while (a < 3)", 1, "a", 3},
        RunCase{"a = 0; if (a) b = 1; else b = 2;", 1, "b", 2},
        RunCase{"a = 1; if (a) b = 1; else b = 2;", 1, "b", 1},
        RunCase{"a = 1; if (a) { b = 1; break; b = 3; }; z = b;", 1, "z", 1},
        RunCase{"n = 0; i = 0; while (i < 4) { j = 0; while (j < 3) { n += 1; j += 1; } i += 1; }",
                1, "n", 12}));

TEST_F(StatementsTest, SettingsStatementsSetTheSettingsWhileCompiling) {
  Compiled c("xmid = -2.5; scale = 3; pmin = -3; pmax = 3; tmax = 0.5;");
  ASSERT_EQ(c.error(), kOk);
  EXPECT_EQ(ToLongDouble(c.variables().xmid), -2.5);
  EXPECT_EQ(ToLongDouble(c.variables().scale), 3);
  EXPECT_EQ(ToLongDouble(c.variables().tmax), 0.5);
  EXPECT_EQ(ToLongDouble(c.settings().pmin), -3);
  EXPECT_EQ(ToLongDouble(c.settings().pmax), 3);
  // The literals' slots were given back.
  EXPECT_EQ(c.result().dataBytes, 0u);
  EXPECT_EQ(c.result().codeCells, 1u);
}

class StatementError : public CompilerTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(StatementError, ReportsCodeAndPosition) {
  Compiled c(GetParam().text);
  EXPECT_EQ(c.error(), GetParam().code) << ErrorMessage(c.error());
  EXPECT_EQ(c.errorPos(), GetParam().pos);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, StatementError,
    ::testing::Values(
        // The then part of an if needs its ';', also after a '}'.
        ErrorCase{"if (a) { b = 1; } else { b = 2; }", 16, 22},
        ErrorCase{"if (a) b = 1", 16, 13},  // the end of text is no ';'
        ErrorCase{"if (a) b = 1)", 16, 13}, ErrorCase{"if a) z = 1;", 14, 4},
        ErrorCase{"if (a; z = 1;", 15, 6}, ErrorCase{"if (a) else", 9, 11},
        ErrorCase{"while a", 14, 7}, ErrorCase{"do { a = 1; } b = 2;", 20, 15},
        ErrorCase{"do z = 1; z = 2;", 20, 11}, ErrorCase{"do z = 1; while z", 14, 17},
        ErrorCase{"for i = 0", 14, 5}, ErrorCase{"for (i = 0) z = 1;", 19, 11},
        ErrorCase{"for (i = 0, i < 3) z = 1;", 19, 18},
        ErrorCase{"for (i = 0, i < 3, i += 1; z = 1", 15, 33}, ErrorCase{"break", 21, 5},
        ErrorCase{"z = 1; break;", 21, 12}, ErrorCase{"while (a) main", 9, 14},
        ErrorCase{"while (a) { main }", 22, 16}, ErrorCase{"x = 1; main; main", 23, 17},
        ErrorCase{"xmid = 2 * 3;", 16, 10}, ErrorCase{"xmid = y;", 13, 8},
        ErrorCase{"xmid = -y;", 13, 9}, ErrorCase{"xmid 5", 17, 6}, ErrorCase{"xmid += 5", 17, 7},
        ErrorCase{"xmid = 5 z = 1", 16, 10},
        ErrorCase{"{ xmid = 5 }", 18, 13},  // the '}' ended the settings statement
        ErrorCase{"{ z = 1;", 18, 9}, ErrorCase{"{ z = 1; )", 18, 10}, ErrorCase{"p = 1;", 12, 1},
        ErrorCase{"5;", 12, 1}, ErrorCase{"sin(x);", 12, 3}, ErrorCase{"(z = 1);", 12, 1},
        ErrorCase{"x;", 17, 2}, ErrorCase{"x + 1;", 17, 3}, ErrorCase{"else x = 1;", 12, 4},
        ErrorCase{"}", 16, 1}, ErrorCase{")", 16, 1}, ErrorCase{"z = 1, y = 2", 16, 6},
        // Lexer errors pass through with their own positions.
        ErrorCase{"x=-1", 1, 3}, ErrorCase{"z = .5;", 2, 6}, ErrorCase{"z = 1 @", 0, 7}));

// Nesting: with a 1024-byte Break buffer (limit 1012) 64 block records fit,
// each pending jump taking 4 bytes more.
TEST_F(StatementsTest, BreakBufferCapacity) {
  auto whiles = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "while (a) { ";
    text += "z = 1;";
    for (int i = 0; i < n; ++i) text += " }";
    return text;
  };
  Sizes sizes;
  sizes.executableSize = 8192;
  EXPECT_EQ(Compiled(whiles(64), sizes).error(), kOk);
  EXPECT_EQ(Compiled(whiles(65), sizes).error(), kTooManyBlocks);

  // One record (16 bytes), then pending jumps at 16, 20, ..., 1008: 249 fit.
  auto breaks = [](int n) {
    std::string text = "if (a) { ";
    for (int i = 0; i < n; ++i) text += "break; ";
    return text + "};";
  };
  EXPECT_EQ(Compiled(breaks(249), sizes).error(), kOk);
  EXPECT_EQ(Compiled(breaks(250), sizes).error(), kTooManyBreaks);
}

// No text, however deeply nested, may exhaust the machine stack: braces nest
// without recursion, and the initial parts of for statements (compiled before
// their block record exists) are bounded.
TEST_F(StatementsTest, DeepNestingFailsCleanly) {
  std::string fors;
  for (int i = 0; i < 100000; ++i) fors += "for (";
  EXPECT_EQ(Compiled(fors).error(), kTooManyBlocks);

  std::string braces(1000000, '{');
  Compiled open(braces);
  EXPECT_EQ(open.error(), kCloseBraceExpected);
  EXPECT_EQ(open.errorPos(), braces.size() + 1);

  Compiled balanced(std::string(100000, '{') + "z = 1;" + std::string(100000, '}'));
  EXPECT_EQ(balanced.error(), kOk);
}

// The same on a thread with a small stack (512 KiB) and the largest
// buffers, which let the nesting go deepest: every text ends in an error.
TEST_F(StatementsTest, DeepNestingOnASmallStackFailsCleanly) {
  struct Job {
    std::vector<std::string> texts;
    std::vector<int> errors;
  } job;
  const struct {
    const char* head;
    int error;
  } cases[] = {
      {"for (", kTooManyBlocks},
      {"while (1) {", kTooManyBlocks},
      {"if (1) {", kTooManyBlocks},
      {"do {", kTooManyBlocks},
      {"for (i = 0, i < 9, i += 1) {", kExecutableOverflow},
      {"if (1) z = 1; else {", kExecutableOverflow},
  };
  for (const auto& c : cases) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += c.head;
    job.texts.push_back(text);
  }
  auto run = [](void* arg) -> void* {
    auto* job = static_cast<Job*>(arg);
    Sizes largest{65536, 65536, 65536, 65536, 65536, 65536};
    for (const std::string& text : job->texts)
      job->errors.push_back(Compiled(text, largest).error());
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(job.errors.size(), job.texts.size());
  // Where a build's frames are larger (the sanitizers'), the stack guard may
  // stop a text before its buffer fills: that is the other clean ending.
  for (size_t i = 0; i < job.errors.size(); ++i)
    EXPECT_THAT(job.errors[i], ::testing::AnyOf(cases[i].error, kTooManyBlocks)) << cases[i].head;
}

TEST_F(StatementsTest, ExecutableOverflowLeavesAnEndCell) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "z = x;";
  Compiled c(text);
  EXPECT_EQ(c.error(), kExecutableOverflow);
  ASSERT_LE(c.result().codeCells * sizeof(Cell), 1024u);
  EXPECT_EQ(c.run().executable[c.result().codeCells - 1], kEndCell);
}

}  // namespace
}  // namespace qurve::testing
