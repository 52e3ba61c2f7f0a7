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
//   X(Name, symbol, kind, priority, primitive)
// Binary priorities run from 2 (&& ||) to 6 (^); the functions and unary
// minus bind at 7, the prefix priority. The assignments have none: they
// raise the bracket level instead. A compound assignment compiles to its
// plain operator's primitive; '=' and code 0 to Nop, which is never emitted.
#define QURVE_OPERATORS(X)                          \
  X(None, "", kTokenNone, 0, Nop)                   \
  X(Add, "+", kTokenOperator, 4, Add)               \
  X(Subtract, "-", kTokenOperator, 4, Sub)          \
  X(Multiply, "*", kTokenOperator, 5, Mul)          \
  X(Divide, "/", kTokenOperator, 5, Div)            \
  X(Modulo, "%", kTokenOperator, 5, Mod)            \
  X(Power, "^", kTokenOperator, 6, Pow)             \
  X(ShiftLeft, "<<", kTokenOperator, 5, Shl)        \
  X(ShiftRight, ">>", kTokenOperator, 5, Shr)       \
  X(Less, "<", kTokenOperator, 3, Lt)               \
  X(Greater, ">", kTokenOperator, 3, Gt)            \
  X(Equal, "==", kTokenOperator, 3, Eq)             \
  X(LessEqual, "<=", kTokenOperator, 3, Le)         \
  X(GreaterEqual, ">=", kTokenOperator, 3, Ge)      \
  X(NotEqual, "!=", kTokenOperator, 3, Ne)          \
  X(And, "&&", kTokenOperator, 2, And)              \
  X(Or, "||", kTokenOperator, 2, Or)                \
  X(Negate, "", kTokenNone, 7, Neg)                 \
  X(Abs, "abs", kTokenFunction, 7, Abs)             \
  X(Sin, "sin", kTokenFunction, 7, Sin)             \
  X(Cos, "cos", kTokenFunction, 7, Cos)             \
  X(Atan, "atan", kTokenFunction, 7, Atan)          \
  X(Log, "log", kTokenFunction, 7, Log)             \
  X(Ln, "ln", kTokenFunction, 7, Ln)                \
  X(Lg, "lg", kTokenFunction, 7, Lg)                \
  X(Sqrt, "sqrt", kTokenFunction, 7, Sqrt)          \
  X(Frac, "frac", kTokenFunction, 7, Frac)          \
  X(Exp, "exp", kTokenFunction, 7, Exp)             \
  X(Assign, "=", kTokenOperator, 0, Nop)            \
  X(AddAssign, "+=", kTokenOperator, 0, Add)        \
  X(SubtractAssign, "-=", kTokenOperator, 0, Sub)   \
  X(MultiplyAssign, "*=", kTokenOperator, 0, Mul)   \
  X(DivideAssign, "/=", kTokenOperator, 0, Div)     \
  X(ModuloAssign, "%=", kTokenOperator, 0, Mod)     \
  X(PowerAssign, "^=", kTokenOperator, 0, Pow)      \
  X(ShiftLeftAssign, "<<=", kTokenOperator, 0, Shl) \
  X(ShiftRightAssign, ">>=", kTokenOperator, 0, Shr)

enum OperatorCode : uint32_t {
#define QURVE_OPERATOR_CODE(name, symbol, kind, priority, primitive) kCode##name,
  QURVE_OPERATORS(QURVE_OPERATOR_CODE)
#undef QURVE_OPERATOR_CODE
      kOperatorCodeCount,
  kCodeLastAssign = kCodeShiftRightAssign,  // the assignments are kCodeAssign..this
};

// The keywords in table order, after the operators; the value of a keyword
// token is its number here.
//   X(Name, symbol)
#define QURVE_KEYWORDS(X) \
  X(If, "if")             \
  X(Else, "else")         \
  X(While, "while")       \
  X(Do, "do")             \
  X(For, "for")           \
  X(Break, "break")       \
  X(Return, "return")     \
  X(Main, "main")

enum Keyword : uint32_t {
#define QURVE_KEYWORD(name, symbol) k##name,
  QURVE_KEYWORDS(QURVE_KEYWORD)
#undef QURVE_KEYWORD
      kKeywordCount
};

// The names that designate a slot, in table order after the keywords: x y z,
// p q t, the constants and the settings. pmin..qmax are the working
// settings' own fields; the other settings have slots of their own.
//   X(symbol, kind, slot)
#define QURVE_NAMED_SLOTS(X)                   \
  X("x", kTokenVariable, kSlotX)               \
  X("y", kTokenVariable, kSlotY)               \
  X("z", kTokenVariable, kSlotZ)               \
  X("p", kTokenReadOnly, kSlotP)               \
  X("q", kTokenReadOnly, kSlotQ)               \
  X("t", kTokenReadOnly, kSlotT)               \
  X("pi", kTokenReadOnly, ConstantSlot(kPi))   \
  X("e", kTokenReadOnly, ConstantSlot(kE))     \
  X("l2t", kTokenReadOnly, ConstantSlot(kL2t)) \
  X("l2e", kTokenReadOnly, ConstantSlot(kL2e)) \
  X("ln2", kTokenReadOnly, ConstantSlot(kLn2)) \
  X("lg2", kTokenReadOnly, ConstantSlot(kLg2)) \
  X("xmid", kTokenSetting, kSlotXmid)          \
  X("ymid", kTokenSetting, kSlotYmid)          \
  X("zmid", kTokenSetting, kSlotZmid)          \
  X("scale", kTokenSetting, kSlotScale)        \
  X("pmin", kTokenSetting, kSlotPmin)          \
  X("pmax", kTokenSetting, kSlotPmax)          \
  X("pgran", kTokenSetting, kSlotPgran)        \
  X("qmin", kTokenSetting, kSlotQmin)          \
  X("qmax", kTokenSetting, kSlotQmax)          \
  X("qgran", kTokenSetting, kSlotQgran)        \
  X("tmax", kTokenSetting, kSlotTmax)

inline bool IsAssignment(const Token& t) {
  return t.kind == kTokenOperator && t.value >= kCodeAssign && t.value <= kCodeLastAssign;
}

// Every name of the initial table in table order, from the three lists
// ("" where an operator code has no entry).
inline constexpr std::string_view kInitialSymbolNames[] = {
#define QURVE_OPERATOR_NAME(name, symbol, kind, priority, primitive) symbol,
#define QURVE_KEYWORD_NAME(name, symbol) symbol,
#define QURVE_SLOT_NAME(symbol, kind, slot) symbol,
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
