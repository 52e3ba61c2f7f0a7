#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compile_helper.h"

namespace qurve::testing {
namespace {

using ProgramTest = CompilerTest;

TEST_F(ProgramTest, TextWithoutStatementsCompilesToOneEndCell) {
  for (const char* text : {"", "   \r\n\t", "# only a comment", ";;; ; # c\r\n;"}) {
    Compiled c(text);
    EXPECT_EQ(c.error(), kOk) << text;
    EXPECT_EQ(c.Listing(), "end") << text;
    EXPECT_EQ(c.result().codeCells, 1u);
    EXPECT_EQ(c.executor().mainLabel, kNoMainLabel);
  }
}

TEST_F(ProgramTest, ResultsDescribeTheCompiledProgram) {
  Compiled c("k = 0;\r\nmain\r\nz = k + 2;");
  ASSERT_EQ(c.error(), kOk);
  EXPECT_EQ(c.Listing(), "load 0; store k; drop; end; load k; load 2; add; store z; drop; end");
  EXPECT_EQ(c.executor().mainLabel, 6);
  EXPECT_EQ(c.executor().code, c.run().executable);
  EXPECT_EQ(c.executor().stackBase, c.run().stack);
  EXPECT_EQ(c.result().codeCells, 15u);
  EXPECT_EQ(c.result().dataBytes, 30u);  // k, 0, 2 in the order met
  EXPECT_EQ(c.Slot("k"), reinterpret_cast<Real80*>(c.run().data));
  EXPECT_EQ(ToLongDouble(*reinterpret_cast<Real80*>(c.run().data + 20)), 2);
}

TEST_F(ProgramTest, ErrorsKeepTheCellsWrittenAndEndThem) {
  Compiled c("z = 1;\r\nz = 2 x;");
  EXPECT_EQ(c.error(), kOperatorExpected);
  EXPECT_EQ(c.errorPos(), 15u);  // just after x on the second line
  EXPECT_EQ(c.Listing(), "load 1; store z; drop; end");
}

TEST_F(ProgramTest, CompilingTwiceGivesTheSameCodeAndData) {
  const char* text =
      "a = 1.5; main\r\nfor (i = 0, i < 3, i += 1) { b = a * i; if (b > 2) { break; }; };"
      " z = b + k;";
  auto snapshot = [](const Compiled& c) {
    const uint8_t* code = reinterpret_cast<const uint8_t*>(c.run().executable);
    return std::string(code, code + c.result().codeCells * sizeof(Cell)) +
           std::string(c.run().data, c.run().data + c.result().dataBytes);
  };
  std::string first = snapshot(Compiled(text));
  Compiled other("q1 = 7; q2 = 8; z = q1 + q2;");  // other variables in between
  Compiled again(text);
  ASSERT_EQ(again.error(), kOk);
  EXPECT_EQ(snapshot(again), first);
}

// Buffer sizes that are not a multiple of 4 are rounded down for the
// Executable and Break buffers, whose writers put several words after one
// test; no size lets a write pass the end of its buffer.
TEST_F(ProgramTest, OddBufferSizesNeverWritePastTheirEnd) {
  for (uint32_t size : {1021u, 1022u, 1023u}) {
    // 64 nested records need 1024 bytes: the last one must be refused.
    std::string text;
    for (int i = 0; i < 64; ++i) text += "while (a) { ";
    Sizes sizes;
    sizes.breakSize = size;
    sizes.executableSize = 8192;
    Compiled blocks(text, sizes);
    EXPECT_EQ(blocks.error(), kTooManyBlocks) << size;
    EXPECT_TRUE(blocks.GuardsIntact()) << size;

    // Fill the Executable buffer up to its end; the Data buffer after it must
    // stay untouched (with AddressSanitizer a fence between them catches it).
    // A compound assignment writes three cells after its last test; a
    // prefix of 0..6 five-cell statements before the seven-cell ones brings
    // that test to every position.
    for (int prefix = 0; prefix < 7; ++prefix) {
      std::string fill;
      for (int i = 0; i < prefix; ++i) fill += "z = x;";
      for (int i = 0; i < 200; ++i) fill += "z += x;";
      Sizes code;
      code.executableSize = size;
      Compiled overflow(fill, code, [](const RunBlock& r) { std::memset(r.data, 0xA5, 32); });
      EXPECT_EQ(overflow.error(), kExecutableOverflow) << size;
      EXPECT_LE(overflow.result().codeCells * sizeof(Cell), size);
      for (int i = 0; i < 32; ++i)
        ASSERT_EQ(overflow.run().data[i], 0xA5) << size << " " << prefix << " " << i;
    }
  }
}

// Sizes below what the settings allow must still fail cleanly.
TEST_F(ProgramTest, TinyBuffersFailWithoutWritingOutside) {
  struct Case {
    Sizes sizes;
    int code;
  } cases[] = {
      {{1024, 1024, 1024, 0, 1024, 1024}, kExecutableOverflow},
      {{1024, 1024, 1024, 12, 1024, 1024}, kExecutableOverflow},
      {{100, 1024, 1024, 1024, 1024, 1024}, kDataOverflow},
      {{1024, 0, 1024, 1024, 1024, 1024}, kConversionOverflow},
      {{1024, 1024, 1024, 1024, 0, 1024}, kDataOverflow},
      {{1024, 1024, 3, 1024, 1024, 1024}, kTooManyBlocks},
  };
  for (const Case& c : cases) {
    Compiled compiled("if (x) z = 1;", c.sizes);
    EXPECT_EQ(compiled.error(), c.code);
    EXPECT_TRUE(compiled.GuardsIntact());
  }
}

}  // namespace
}  // namespace qurve::testing
