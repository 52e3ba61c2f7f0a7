// The lexer and the symbol table of the formula language.
//
// NextToken reads one token at a time. Every name and operator is looked up
// in the symbol table, which lives in the Operator buffer as packed
// SymbolEntry records: nameLength (1 byte), name, kind (1 byte), value
// (4 bytes, little-endian), the table ending with a zero where the next
// nameLength would stand. Unknown identifiers become user variables with a
// fresh Data slot; every number literal takes a fresh slot of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/workspace.h"
#include "runtime/disassembler.h"
#include "runtime/slots.h"

namespace qurve {

enum TokenKind : uint8_t {
  kTokenNone = 0,
  kTokenVariable = 1,    // can write, can read; value: its slot
  kTokenOperator = 3,    // value: operator code
  kTokenOpenParen = 4,   // (
  kTokenCloseParen = 5,  // )
  kTokenOpenBrace = 6,   // {
  kTokenCloseBrace = 7,  // }
  kTokenSemicolon = 8,   // ;
  kTokenComma = 9,       // ,
  kTokenEnd = 10,        // end of text
  kTokenKeyword = 11,    // value: keyword number
  kTokenFunction = 12,   // value: operator code
  kTokenSetting = 13,    // can write only; value: its slot
  kTokenReadOnly = 14,   // p q t and the constants; value: its slot
  kTokenNumber = 17,     // value: a fresh slot holding the literal
  kTokenKindCount = 18,
};

enum TokenFlag : uint8_t {
  kFlagCanWrite = 1,  // may stand left of an assignment operator
  kFlagCanRead = 2,   // has a value an expression may use
  kFlagOperator = 4,  // a binary or assignment operator
  kFlagOpens = 8,     // (, {, a function name
  kFlagCloses = 16,   // ), }, ;, , and the end of text
};

// The flags of every kind (0 for kinds that do not exist).
extern const uint8_t kTokenFlags[kTokenKindCount];

struct Token {
  uint8_t kind;
  uint8_t flags;
  uint32_t value;
};

// The operator vocabulary, one row per operator code in code order: the code's
// name, its symbol ("" for the codes the table has no entry for), its token
// kind, its priority in expressions and the primitive it compiles to. It
// generates the operator codes, the operators' entries of the symbol table
// (lexer.cpp), OperatorPriority and OperatorPrimitives (expression.cpp).
//   X(Name, symbol, kind, priority, primitive, meaning, range)
// meaning and range are the one-line help on the name (hover help and
// completion read them through known_names.h): what it computes, and which
// operands it takes ("" where nothing is to be said).
// Binary priorities run from 2 (&& ||) to 6 (^); the functions and unary
// minus bind at 7, the prefix priority. The assignments have none: they
// raise the bracket level instead. A compound assignment compiles to its
// plain operator's primitive; '=' and code 0 to Nop, which is never emitted.
#define QURVE_OPERATORS(X)                                                                         \
  X(None, "", kTokenNone, 0, Nop, "", "")                                                          \
  X(Add, "+", kTokenOperator, 4, Add, "addition", "")                                              \
  X(Subtract, "-", kTokenOperator, 4, Sub,                                                         \
    "subtraction; where an operand is expected, the negation of the rest of its bracket", "")      \
  X(Multiply, "*", kTokenOperator, 5, Mul, "multiplication", "")                                   \
  X(Divide, "/", kTokenOperator, 5, Div, "division",                                               \
    "a divisor 0 stops the run with Division by zero (Friendly syntax: a / a)")                    \
  X(Modulo, "%", kTokenOperator, 5, Mod, "remainder of a / b, the quotient cut toward zero",       \
    "b a non-zero integer, else Division by zero or Non-integer value (Friendly syntax: any b)")   \
  X(Power, "^", kTokenOperator, 6, Pow, "power: |a| to the power b (the sign of a is dropped)",    \
    "a not 0 (0 gives not-a-number)")                                                              \
  X(ShiftLeft, "<<", kTokenOperator, 5, Shl, "a times 2 to the power b",                           \
    "b cut toward zero to an integer")                                                             \
  X(ShiftRight, ">>", kTokenOperator, 5, Shr, "a divided by 2 to the power b",                     \
    "b cut toward zero to an integer")                                                             \
  X(Less, "<", kTokenOperator, 3, Lt, "1 when a is less than b, else 0", "")                       \
  X(Greater, ">", kTokenOperator, 3, Gt, "1 when a is greater than b, else 0", "")                 \
  X(Equal, "==", kTokenOperator, 3, Eq, "1 when a equals b, else 0", "")                           \
  X(LessEqual, "<=", kTokenOperator, 3, Le, "1 when a is at most b, else 0", "")                   \
  X(GreaterEqual, ">=", kTokenOperator, 3, Ge, "1 when a is at least b, else 0", "")               \
  X(NotEqual, "!=", kTokenOperator, 3, Ne, "1 when a differs from b, else 0", "")                  \
  X(And, "&&", kTokenOperator, 2, And, "1 when both a and b are 1, else 0",                        \
    "a and b 0 or 1, as comparisons give them")                                                    \
  X(Or, "||", kTokenOperator, 2, Or, "0 when both a and b are 0, else 1", "")                      \
  X(Negate, "", kTokenNone, 7, Neg, "", "")                                                        \
  X(Abs, "abs", kTokenFunction, 7, Abs, "absolute value", "any x")                                 \
  X(Sin, "sin", kTokenFunction, 7, Sin, "sine of x in radians", "any x; from 2^63 on, x itself")   \
  X(Cos, "cos", kTokenFunction, 7, Cos, "cosine of x in radians", "any x; from 2^63 on, x itself") \
  X(Atan, "atan", kTokenFunction, 7, Atan, "arctangent, in radians",                               \
    "any x; the result lies between -pi/2 and pi/2")                                               \
  X(Log, "log", kTokenFunction, 7, Log, "logarithm to base 2",                                     \
    "x >= 0 (log(0) is minus infinity); a negative x stops the run with Negative value (Friendly " \
    "syntax: |x|)")                                                                                \
  X(Ln, "ln", kTokenFunction, 7, Ln, "natural logarithm (base e)",                                 \
    "x >= 0 (ln(0) is minus infinity); a negative x stops the run with Negative value (Friendly "  \
    "syntax: |x|)")                                                                                \
  X(Lg, "lg", kTokenFunction, 7, Lg, "logarithm to base 10",                                       \
    "x >= 0 (lg(0) is minus infinity); a negative x stops the run with Negative value (Friendly "  \
    "syntax: |x|)")                                                                                \
  X(Sqrt, "sqrt", kTokenFunction, 7, Sqrt, "square root",                                          \
    "x >= 0; a negative x, also -0, stops the run with Negative value (Friendly syntax: |x|)")     \
  X(Frac, "frac", kTokenFunction, 7, Frac,                                                         \
    "fractional part: x minus the largest integer not above x",                                    \
    "any finite x; the result lies from 0 up to 1")                                                \
  X(Exp, "exp", kTokenFunction, 7, Exp, "e to the power x", "any finite x")                        \
  X(Assign, "=", kTokenOperator, 0, Nop,                                                           \
    "assignment: the variable on the left takes the value of the rest of the bracket", "")         \
  X(AddAssign, "+=", kTokenOperator, 0, Add, "a += b is a = a + b", "")                            \
  X(SubtractAssign, "-=", kTokenOperator, 0, Sub, "a -= b is a = a - b", "")                       \
  X(MultiplyAssign, "*=", kTokenOperator, 0, Mul, "a *= b is a = a * b", "")                       \
  X(DivideAssign, "/=", kTokenOperator, 0, Div, "a /= b is a = a / b", "as /")                     \
  X(ModuloAssign, "%=", kTokenOperator, 0, Mod, "a %= b is a = a % b", "as %")                     \
  X(PowerAssign, "^=", kTokenOperator, 0, Pow, "a ^= b is a = a ^ b", "as ^")                      \
  X(ShiftLeftAssign, "<<=", kTokenOperator, 0, Shl, "a <<= b is a = a << b", "as <<")              \
  X(ShiftRightAssign, ">>=", kTokenOperator, 0, Shr, "a >>= b is a = a >> b", "as >>")

enum OperatorCode : uint32_t {
#define QURVE_OPERATOR_CODE(name, symbol, ...) kCode##name,
  QURVE_OPERATORS(QURVE_OPERATOR_CODE)
#undef QURVE_OPERATOR_CODE
      kOperatorCodeCount,
  kCodeLastAssign = kCodeShiftRightAssign,  // the assignments are kCodeAssign..this
};

// The keywords in table order, after the operators; the value of a keyword
// token is its number here; meaning: the keyword's one-line help.
//   X(Name, symbol, meaning)
#define QURVE_KEYWORDS(X)                                                                         \
  X(If, "if",                                                                                     \
    "if (c) body; else body: the first body when c is true (anything but +0), else the second")   \
  X(Else, "else", "the second body of an if, run when its condition is false (+0)")               \
  X(While, "while", "while (c) body: the body again and again while c is true (anything but +0)") \
  X(Do, "do", "do body while (c): the body, then again while c is true")                          \
  X(For, "for",                                                                                   \
    "for (start, c, step) body: start, then the body, the step and the test of c while c is "     \
    "true; the body runs once before the first test")                                             \
  X(Break, "break", "leaves the innermost if, while, do or for")                                  \
  X(Return, "return", "ends the run: the setup part, or the run of this vertex")                  \
  X(Main, "main", "ends the setup part, which runs once; what follows runs for every vertex")

enum Keyword : uint32_t {
#define QURVE_KEYWORD(name, ...) k##name,
  QURVE_KEYWORDS(QURVE_KEYWORD)
#undef QURVE_KEYWORD
      kKeywordCount
};

// The names that designate a slot, in table order after the keywords: x y z,
// p q t, the constants and the settings. pmin..qmax are the working
// settings' own fields; the other settings have slots of their own.
// meaning and range: the one-line help, as for the operators.
//   X(symbol, kind, slot, meaning, range)
#define QURVE_NAMED_SLOTS(X)                                                                      \
  X("x", kTokenVariable, kSlotX, "output: the x of the vertex; starts as p at every vertex", "")  \
  X("y", kTokenVariable, kSlotY, "output: the y of the vertex; starts as q at every vertex", "")  \
  X("z", kTokenVariable, kSlotZ, "output: the height of the vertex; starts as 0 at every vertex", \
    "")                                                                                           \
  X("p", kTokenReadOnly, kSlotP, "input: the first grid coordinate",                              \
    "pmin to pmax in pgran steps")                                                                \
  X("q", kTokenReadOnly, kSlotQ, "input: the second grid coordinate",                             \
    "qmin to qmax in qgran steps")                                                                \
  X("t", kTokenReadOnly, kSlotT, "input: the time step", "0 to tmax")                             \
  X("pi", kTokenReadOnly, ConstantSlot(kPi), "the constant pi = 3.14159265358979...", "")         \
  X("e", kTokenReadOnly, ConstantSlot(kE), "the constant e = 2.71828182845904...", "")            \
  X("l2t", kTokenReadOnly, ConstantSlot(kL2t), "the constant log2 10 = 3.32192809488736...", "")  \
  X("l2e", kTokenReadOnly, ConstantSlot(kL2e), "the constant log2 e = 1.44269504088896...", "")   \
  X("ln2", kTokenReadOnly, ConstantSlot(kLn2), "the constant ln 2 = 0.69314718055994...", "")     \
  X("lg2", kTokenReadOnly, ConstantSlot(kLg2), "the constant log10 2 = 0.30102999566398...", "")  \
  X("xmid", kTokenSetting, kSlotXmid, "setting: the x at the centre of the base grid",            \
    "any number, default 0")                                                                      \
  X("ymid", kTokenSetting, kSlotYmid, "setting: the y at the centre of the base grid",            \
    "any number, default 0")                                                                      \
  X("zmid", kTokenSetting, kSlotZmid, "setting: the z at the level of the base grid",             \
    "any number, default 0")                                                                      \
  X("scale", kTokenSetting, kSlotScale,                                                           \
    "setting: the data length one side of the base grid spans", "any number, default 20")         \
  X("pmin", kTokenSetting, kSlotPmin, "setting: the lower bound of p",                            \
    "any number, default -10; above pmax it reverses the grid")                                   \
  X("pmax", kTokenSetting, kSlotPmax, "setting: the upper bound of p", "any number, default 10")  \
  X("pgran", kTokenSetting, kSlotPgran, "setting: the number of grid points along p",             \
    "2 to 200, default 64")                                                                       \
  X("qmin", kTokenSetting, kSlotQmin, "setting: the lower bound of q",                            \
    "any number, default -10; above qmax it reverses the grid")                                   \
  X("qmax", kTokenSetting, kSlotQmax, "setting: the upper bound of q", "any number, default 10")  \
  X("qgran", kTokenSetting, kSlotQgran, "setting: the number of grid points along q",             \
    "2 to 200, default 64")                                                                       \
  X("tmax", kTokenSetting, kSlotTmax, "setting: the last time step (t runs from 0 to tmax)",      \
    "0 or more, default 0")

inline bool IsAssignment(const Token& t) {
  return t.kind == kTokenOperator && t.value >= kCodeAssign && t.value <= kCodeLastAssign;
}

// Every name of the initial table in table order, from the three lists
// ("" where an operator code has no entry).
inline constexpr std::string_view kInitialSymbolNames[] = {
#define QURVE_OPERATOR_NAME(name, symbol, ...) symbol,
#define QURVE_KEYWORD_NAME(name, symbol, ...) symbol,
#define QURVE_SLOT_NAME(symbol, ...) symbol,
    QURVE_OPERATORS(QURVE_OPERATOR_NAME) QURVE_KEYWORDS(QURVE_KEYWORD_NAME)
        QURVE_NAMED_SLOTS(QURVE_SLOT_NAME)
#undef QURVE_OPERATOR_NAME
#undef QURVE_KEYWORD_NAME
#undef QURVE_SLOT_NAME
};

// An entry's bytes besides its name: length, kind and the four value bytes.
constexpr uint32_t kSymbolEntryExtra = 6;

// The initial table's entries, or its bytes (one zero ends the table).
constexpr uint32_t CountInitialSymbols(bool bytes) {
  uint32_t n = bytes ? 1 : 0;
  for (std::string_view name : kInitialSymbolNames)
    if (!name.empty()) n += bytes ? static_cast<uint32_t>(name.size()) + kSymbolEntryExtra : 1;
  return n;
}
constexpr uint32_t kInitialSymbolCount = CountInitialSymbols(false);
constexpr uint32_t kInitialTableBytes = CountInitialSymbols(true);
static_assert(kInitialSymbolCount == 66 && kInitialTableBytes == 570,
              "the initial symbol table is 66 entries in 570 bytes");

// Writes the initial table to out (kInitialTableBytes bytes) and returns the
// offset of its terminating zero.
uint32_t WriteInitialSymbolTable(uint8_t* out);

// Reads the next token at textPos. Returns kOk, or 0, 1, 2 or 4 with textPos
// at the error position. At or past the end it returns the end token again
// and again.
int NextToken(CompilerState* s, Token* token);

// Takes the next ten bytes of the Data buffer, all set to 0xFF.
int NewSlot(CompilerState* s, SlotRef* slot);

// The name of every slot in the symbol table (variables, settings, fixed
// variables, constants), for listings.
void CollectSlotNames(const CompilerState* s, std::vector<SlotName>* names);

}  // namespace qurve
