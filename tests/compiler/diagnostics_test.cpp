// The check beside the compiler: the error where it is, and one warning for
// each trap of the language, at its line and column.
#include "compiler/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "compile_helper.h"
#include "compiler/known_names.h"
#include "compiler/lexer.h"

namespace qurve::testing {
namespace {

// Puts a CR before every LF, so cases written with \n are checked against CR LF text.
std::string Crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct WarningCase {
  const char* text;  // line ends as \n, checked as CR LF
  DiagnosticKind kind;
  uint32_t line, column, length;
  const char* says;  // a part of the message
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class Warnings : public ::testing::TestWithParam<WarningCase> {};

// Exponent and unknown-function cases are also compile errors, so they expect the warning plus an
// error. The warning comes first, which is why front() is checked.
TEST_P(Warnings, OneAtItsPlace) {
  const WarningCase& c = GetParam();
  const ProgramCheck check = CheckProgram(Crlf(c.text));
  ASSERT_EQ(check.diagnostics.size(), c.kind == DiagnosticKind::kExponentNotation ||
                                              c.kind == DiagnosticKind::kUnknownFunction
                                          ? 2u
                                          : 1u)
      << (check.diagnostics.empty() ? "" : check.diagnostics.back().message);
  const Diagnostic& d = check.diagnostics.front();
  EXPECT_EQ(d.severity, Severity::kWarning);
  EXPECT_EQ(d.kind, c.kind);
  EXPECT_EQ(d.line, c.line);
  EXPECT_EQ(d.column, c.column);
  EXPECT_EQ(d.length, c.length);
  EXPECT_NE(d.message.find(c.says), std::string::npos) << d.message;
}

using K = DiagnosticKind;
INSTANTIATE_TEST_SUITE_P(
    Traps, Warnings,
    ::testing::Values(
        WarningCase{"a = 1;\nz = -p + 5;", K::kMinusOverSum, 2, 5, 6, "write (-p) + 5"},
        WarningCase{"z = 2 * -p * q - 1;", K::kMinusOverSum, 1, 9, 10, "not only 'p * q'"},
        WarningCase{"if (-p < 0) z = 1;", K::kMinusOverSum, 1, 5, 6, "all of 'p < 0'"},
        WarningCase{"z = sin(-p - q);", K::kMinusOverSum, 1, 9, 6, "(-p) - q"},
        WarningCase{"Z = p;", K::kLetterCase, 1, 1, 1, "not the variable z"},
        WarningCase{"z = p;\nk = PI * q;", K::kLetterCase, 2, 5, 2, "not the constant pi"},
        WarningCase{"r = 1; z = p;\nz = R;", K::kLetterCase, 2, 5, 1, "not 'r' of line 1"},
        WarningCase{"z = a * p;", K::kReadBeforeAssign, 1, 5, 1, "'a' may be read"},
        WarningCase{"n = n + 1; z = n;", K::kReadBeforeAssign, 1, 5, 1, "'n'"},
        WarningCase{"if (p > 0) b = 1;\nz = b;", K::kReadBeforeAssign, 2, 5, 1, "'b'"},
        WarningCase{"x = p; y = q;", K::kNeverAssigned, 1, 1, 1, "never assigns z"},
        WarningCase{"a = p;", K::kNeverAssigned, 1, 1, 1, "never assigns z"},
        WarningCase{"x = cos(p); z = q;", K::kNeverAssigned, 1, 1, 1, "never assigns y"},
        WarningCase{"z = 1;\nmain\na = p;", K::kNeverAssigned, 1, 1, 1, "z is assigned only"},
        WarningCase{"z = 1e-3 * p;", K::kExponentNotation, 1, 5, 4, "write 0.001 for 1e-3"},
        WarningCase{"z = 2.5E3;", K::kExponentNotation, 1, 5, 5, "write 2500 for 2.5E3"},
        WarningCase{"z = 1e-12;", K::kExponentNotation, 1, 5, 5, "(1 / 10 ^ 12)"},
        WarningCase{"z = pow(p, 2);", K::kUnknownFunction, 1, 5, 3,
                    "abs, sin, cos, atan, log, ln, lg, sqrt, frac and exp; for a power"}));

// Exponents and unknown functions are also compilation errors: the check
// reports the error where the compiler stops, beside the warning.
TEST(Check, ErrorsAreMarkedWhereTheCompilerStops) {
  const ProgramCheck check = CheckProgram(Crlf("a = 1;\nz = (p;"));
  EXPECT_EQ(check.error, kCloseParenExpected);
  EXPECT_EQ(check.errorPos, 15u);
  ASSERT_EQ(check.diagnostics.size(), 1u);
  const Diagnostic& d = check.diagnostics[0];
  EXPECT_EQ(d.severity, Severity::kError);
  EXPECT_EQ(d.message, "')' expected");
  EXPECT_EQ(d.line, 2u);
  EXPECT_EQ(d.column, 7u);  // the ';' that came where ')' should be
  EXPECT_EQ(d.length, 1u);

  // pow is not a known function, so it reads as a variable; the '(' at column 8 then comes where
  // an operator is expected.
  const ProgramCheck pow = CheckProgram("z = pow(p, 2);");
  ASSERT_EQ(pow.diagnostics.size(), 2u);
  EXPECT_EQ(pow.diagnostics[1].severity, Severity::kError);
  EXPECT_EQ(pow.diagnostics[1].message, "Operator expected");
  EXPECT_EQ(pow.diagnostics[1].column, 8u);
}

TEST(Check, CleanProgramsGetNone) {
  // Each text covers a feature that must raise nothing: comments, a bracketed or parenthesised
  // minus, settings, a main section, loops and the constants e and pi.
  const char* clean[] = {
      "",
      "# nothing yet\n",
      "z = sin(p) * cos(q);",
      "z = -(p) + 5; y = (-q) - 1; x = 5 - p;",
      "xmid = -2.5; pgran = 50;\nz = p - q;",
      "r = 3;\nmain\nx = r * cos(p); y = r * sin(p); z = q;",
      "for (i = 0, i < 3, i += 1) { s = i; };\nz = s + p;",
      "s = 0; k = 0;\nwhile (k < 3) { s = s + k; k += 1; }\nz = s * p;",
      "z = e * p + pi;",
      "do { a = 1; } while (a < 0)\nz = a;",
  };
  for (const char* text : clean) {
    const ProgramCheck check = CheckProgram(Crlf(text));
    EXPECT_EQ(check.error, kOk) << text;
    EXPECT_TRUE(check.diagnostics.empty()) << text << ": " << check.diagnostics.front().message;
  }
}

// The check compiles in its own buffers: the code a rebuild compiles is the
// same with or without it.
TEST(Check, LeavesTheCompiledProgramAlone) {
  // The text holds a minus-over-sum, a letter-case trap and an unknown name. Two fresh
  // compilations must list the same code whether or not a check ran in between.
  const char* text = "a = 1;\nmain\nz = -p + 5 * a; Z = pow;";
  const std::string before = Compiled(Crlf(text)).Listing();
  EXPECT_FALSE(CheckProgram(Crlf(text)).diagnostics.empty());
  EXPECT_EQ(Compiled(Crlf(text)).Listing(), before);
}

TEST(Check, PlacesCountLinesByLineFeedsAndColumnsFromOne) {
  const std::string text = "ab\r\ncd\r\n";
  EXPECT_EQ(PlaceOf(text, 0).line, 1u);
  EXPECT_EQ(PlaceOf(text, 0).column, 1u);
  EXPECT_EQ(PlaceOf(text, 5).line, 2u);
  EXPECT_EQ(PlaceOf(text, 5).column, 2u);
  EXPECT_EQ(PlaceOf(text, 8).line, 3u);
}

}  // namespace
}  // namespace qurve::testing

namespace qurve::testing {
namespace {

// Hover help and completion read the compiler's own list: every function,
// setting and keyword has its one-line help there, the functions and
// settings also their range.
TEST(KnownNames, CarryTheirHelp) {
  int functions = 0, settings = 0;
  // Operators are skipped. Every other name needs a meaning, and only functions and settings need
  // a range and are counted.
  for (const KnownName& known : KnownNames()) {
    if (known.kind == kTokenOperator) continue;
    EXPECT_FALSE(known.meaning.empty()) << known.name;
    if (known.kind != kTokenFunction && known.kind != kTokenSetting) continue;
    EXPECT_FALSE(known.range.empty()) << known.name;
    (known.kind == kTokenFunction ? functions : settings) += 1;
  }
  EXPECT_EQ(functions, 10);
  EXPECT_EQ(settings, 11);
  ASSERT_NE(FindKnownName("sqrt"), nullptr);
  EXPECT_EQ(FindKnownName("sqrt")->meaning, "square root");
  // Lookup is case-sensitive, as the language is.
  EXPECT_EQ(FindKnownName("Sqrt"), nullptr);
}

TEST(Check, ListsTheProgramsOwnVariablesOnce) {
  // Names appear in order of first assignment, each once. The fixed z and p and the constant pi
  // are not the program's own, so they are left out.
  const ProgramCheck check = CheckProgram("r = 2; k = r * p;\r\nz = k + r + pi;");
  EXPECT_EQ(check.variables, (std::vector<std::string>{"r", "k"}));
}

}  // namespace
}  // namespace qurve::testing
