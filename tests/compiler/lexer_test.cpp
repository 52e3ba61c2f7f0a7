#include "compiler/lexer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compile_helper.h"

namespace qurve::testing {
namespace {

using LexerTest = CompilerTest;

// A lexer over a text, with a fresh symbol table and Data buffer.
class Lexer {
 public:
  explicit Lexer(std::string text) : text_(std::move(text)) {
    text_.push_back('\0');
    state_.text = reinterpret_cast<const uint8_t*>(text_.data());
    state_.textEnd = static_cast<uint32_t>(text_.size());
    state_.operators = operators_.data();
    state_.operatorLimit = LimitOf(operators_.size());
    state_.tableEnd = WriteInitialSymbolTable(operators_.data());
    AllocateRunBlock(arena_.get(), 1024, 1024, 1024, &run_);
    state_.arena = arena_.get();
    state_.data = run_.data;
    state_.dataLimit = LimitOf(1024);
  }

  // The kinds of all tokens up to the end token or an error code.
  std::vector<int> Kinds() {
    std::vector<int> kinds;
    Token t;
    do {
      int e = NextToken(&state_, &t);
      if (e != kOk) {
        kinds.push_back(-100 - e);
        return kinds;
      }
      kinds.push_back(t.kind);
    } while (t.kind != kTokenEnd);
    return kinds;
  }
  CompilerState& state() { return state_; }
  Real80* At(uint32_t ref) { return SlotAt(arena_.get(), static_cast<SlotRef>(ref)); }

 private:
  std::string text_;
  std::vector<uint8_t> operators_ = std::vector<uint8_t>(1024);
  std::unique_ptr<SlotArena> arena_ = std::make_unique<SlotArena>(DefaultSettingsBlock());
  RunBlock run_{};
  CompilerState state_{};
};

TEST_F(LexerTest, InitialSymbolTableHasSixtySixEntriesIn570Bytes) {
  std::vector<uint8_t> table(1024, 0xEE);
  uint32_t end = WriteInitialSymbolTable(table.data());
  EXPECT_EQ(end + 1, kInitialTableBytes);
  EXPECT_EQ(table[end], 0);
  int entries = 0;
  for (uint32_t pos = 0; table[pos] != 0; pos += table[pos] + 6u) ++entries;
  EXPECT_EQ(entries, 66);
  // The first entry is '+' with code 1; the last is the setting tmax.
  EXPECT_EQ(table[0], 1);
  EXPECT_EQ(table[1], '+');
  EXPECT_EQ(table[2], kTokenOperator);
  EXPECT_EQ(table[3], 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&table[end - 9]), 4), "tmax");
  EXPECT_EQ(table[end - 5], kTokenSetting);
}

TEST_F(LexerTest, TokenKindsAndFlags) {
  Lexer lexer("while (x2 >= 1.5) { a.b <<= -pi; }, sin tmax break");
  std::vector<int> expected = {kTokenKeyword,    kTokenOpenParen,  kTokenVariable,  kTokenOperator,
                               kTokenNumber,     kTokenCloseParen, kTokenOpenBrace, kTokenVariable,
                               kTokenOperator,   kTokenOperator,   kTokenReadOnly,  kTokenSemicolon,
                               kTokenCloseBrace, kTokenComma,      kTokenFunction,  kTokenSetting,
                               kTokenKeyword,    kTokenEnd};
  EXPECT_EQ(lexer.Kinds(), expected);
  EXPECT_EQ(lexer.state().previousToken.kind, kTokenKeyword);
  EXPECT_EQ(lexer.state().currentToken.kind, kTokenEnd);
  EXPECT_EQ(lexer.state().currentToken.flags, kFlagCloses);
  // The end token comes again at every call.
  Token t;
  ASSERT_EQ(NextToken(&lexer.state(), &t), kOk);
  EXPECT_EQ(t.kind, kTokenEnd);
  EXPECT_EQ(kTokenFlags[kTokenVariable], kFlagCanWrite | kFlagCanRead);
  EXPECT_EQ(kTokenFlags[kTokenSetting], kFlagCanWrite);
  EXPECT_EQ(kTokenFlags[kTokenReadOnly], kFlagCanRead);
  EXPECT_EQ(kTokenFlags[kTokenFunction], kFlagOpens);
}

struct TokenCase {
  const char* text;
  std::vector<int> kinds;  // a lexer error e shows as -100 - e
};

class Tokens : public CompilerTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(Tokens, SplitAsTheCharacterClassesSay) {
  EXPECT_EQ(Lexer(GetParam().text).Kinds(), GetParam().kinds);
}

constexpr int V = kTokenVariable, O = kTokenOperator, N = kTokenNumber, E = kTokenEnd;

INSTANTIATE_TEST_SUITE_P(
    Lexer, Tokens,
    ::testing::Values(TokenCase{"x = -1", {V, O, O, N, E}}, TokenCase{"x=-1", {V, -101}},
                      TokenCase{"a * -b", {V, O, O, V, E}}, TokenCase{"a*-b", {V, -101}},
                      TokenCase{"!", {-101}}, TokenCase{"&", {-101}}, TokenCase{"|", {-101}},
                      TokenCase{"<>", {-101}}, TokenCase{"!= && ||", {O, O, O, E}},
                      TokenCase{"x2 a.b x.1", {V, V, V, E}}, TokenCase{"2x", {N, V, E}},
                      TokenCase{"1.25 0.5 007", {N, N, N, E}}, TokenCase{".5", {-102}},
                      TokenCase{"5.", {-102}}, TokenCase{"1.2.3", {-102}},
                      TokenCase{"12345678901", {-102}}, TokenCase{"1.12345678901", {-102}},
                      TokenCase{"1234567890.1234567890", {N, E}},
                      // Comments run from '#' to just after the next CR; LF alone does not
                      // end them.
                      TokenCase{"a # b c\r\nd", {V, V, E}}, TokenCase{"a # b c\nd", {V, E}},
                      TokenCase{"a #", {V, E}}, TokenCase{"a#b\rc", {V, V, E}},
                      // Bytes 0x80..0xFF separate like blanks; 0x7F and '$' begin nothing.
                      TokenCase{"a\x80"
                                "b\xff"
                                "c",
                                {V, V, V, E}},
                      TokenCase{"a\x7f", {V, -100}}, TokenCase{"$", {-100}},
                      TokenCase{"   \t\r\n", {E}}));

TEST_F(LexerTest, UnknownIdentifiersBecomeVariablesWithOneSlotEach) {
  Lexer lexer("k k X x 2 2");
  Token t[6];
  for (Token& token : t) ASSERT_EQ(NextToken(&lexer.state(), &token), kOk);
  EXPECT_EQ(t[0].value, t[1].value);  // k twice: one entry, one slot
  EXPECT_NE(t[2].value, t[3].value);  // X is not x
  EXPECT_EQ(t[3].value, static_cast<uint32_t>(kSlotX));
  EXPECT_NE(t[4].value, t[5].value);  // every literal takes a slot of its own
  // Slots: k, X, 2, 2.
  EXPECT_EQ(lexer.state().dataPos, 40u);
  EXPECT_TRUE(SameBits(*lexer.At(t[0].value), UnassignedReal80()));
  EXPECT_EQ(ToLongDouble(*lexer.At(t[5].value)), 2);
}

TEST_F(LexerTest, NumberLiteralValues) {
  struct Case {
    const char* text;
    long double value;
  } cases[] = {{"1.25", 1.25L},
               {"0.5", 0.5L},
               {"007", 7},
               {"9999999999", 9999999999.0L},
               {"2.5", 2.5L},
               {"0.1", 0.1L},
               {"0000000000.0000000000", 0}};
  for (const Case& c : cases) {
    Lexer lexer(c.text);
    Token t;
    ASSERT_EQ(NextToken(&lexer.state(), &t), kOk) << c.text;
    EXPECT_EQ(ToLongDouble(*lexer.At(t.value)), c.value) << c.text;
  }
}

TEST_F(LexerTest, UnassignedVariableReadsAsAllOnes) {
  Compiled c("z = k;");
  ASSERT_EQ(c.error(), kOk);
  ASSERT_EQ(c.Run(), kOk);
  EXPECT_TRUE(SameBits(c.variables().z, UnassignedReal80()));
}

// A name is at most 255 bytes (its length is one byte); a longer identifier
// is refused as unknown rather than cut short, so distinct names never meet.
TEST_F(LexerTest, NamesLongerThan255BytesAreRefused) {
  std::string name255(255, 'n'), name256(256, 'n');
  Compiled fits(name255 + " = 1; z = " + name255 + ";");
  EXPECT_EQ(fits.error(), kOk);
  Compiled tooLong(name256 + " = 1;");
  EXPECT_EQ(tooLong.error(), kUnknownOperator);
  EXPECT_EQ(tooLong.errorPos(), 256u);
  EXPECT_EQ(tooLong.result().dataBytes, 0u);
}

// The table and the Data buffer are bounded by the limit rule: a new entry
// needs the end of the table plus its length plus 6 below the limit.
TEST_F(LexerTest, OperatorBufferCapacity) {
  // Only 46 one-letter names are free (x y z p q t e are taken), so a
  // smaller buffer shows the one-letter edge: with 723 bytes (limit 711)
  // the table ends at 569 and each entry takes 7, so 20 fit.
  const std::string letters = "abcdfghijklmnorsuvwABCDEFGHIJKLMNOPQRSTUVWXYZ_";
  auto assignments = [&](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::string(1, letters[i]) + " = x;";
    return text;
  };
  Sizes small;
  small.operatorSize = 723;
  EXPECT_EQ(Compiled(assignments(20), small).error(), kOk);
  Compiled full(assignments(21), small);
  EXPECT_EQ(full.error(), kDataOverflow);
  EXPECT_EQ(full.errorPos(), 20 * 6 + 1u);
  EXPECT_EQ(full.result().dataBytes, 200u);  // no slot for the refused name

  // The default 1024 bytes hold 441 bytes of new entries, the room of 63
  // one-letter names: here 46 one-letter, 7 two-letter and 7 three-letter.
  std::string text = assignments(46);
  for (int i = 0; i < 7; ++i) text += "v" + std::to_string(i) + " = x;";
  for (int i = 0; i < 7; ++i) text += "w" + std::to_string(10 + i) + " = x;";
  Sizes big;
  big.executableSize = 8192;
  EXPECT_EQ(Compiled(text, big).error(), kOk);
  Compiled more(text + "Q1 = x;", big);
  EXPECT_EQ(more.error(), kDataOverflow);
}

// With a 1024-byte Data buffer, slots start below 1012: 102 fit.
TEST_F(LexerTest, DataBufferCapacity) {
  auto literals = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "z = 1;";
    return text;
  };
  Sizes sizes;
  sizes.executableSize = 8192;
  Compiled fits(literals(102), sizes);
  EXPECT_EQ(fits.error(), kOk);
  EXPECT_EQ(fits.result().dataBytes, 1020u);
  Compiled overflows(literals(103), sizes);
  EXPECT_EQ(overflows.error(), kDataOverflow);
  EXPECT_EQ(overflows.errorPos(), 102 * 6 + 5u);  // just after the 103rd literal
  // A new variable takes a slot as well.
  EXPECT_EQ(Compiled(literals(101) + "k = x;", sizes).error(), kOk);
  EXPECT_EQ(Compiled(literals(102) + "k = x;", sizes).error(), kDataOverflow);
}

}  // namespace
}  // namespace qurve::testing
