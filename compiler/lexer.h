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

// Operator codes with a meaning of their own to the compiler.
enum OperatorCode : uint32_t {
  kCodeSubtract = 2,
  kCodeNegate = 17,  // unary minus: a '-' where an operand is expected
  kCodeAssign = 28,  // '='; the compound assignments follow up to 36
  kCodeLastAssign = 36,
};

enum Keyword : uint32_t { kIf, kElse, kWhile, kDo, kFor, kBreak, kReturn, kMain, kKeywordCount };

inline bool IsAssignment(const Token& t) {
  return t.kind == kTokenOperator && t.value >= kCodeAssign && t.value <= kCodeLastAssign;
}

// The initial table: 66 entries, 570 bytes with the terminating zero.
constexpr uint32_t kInitialSymbolCount = 66;
constexpr uint32_t kInitialTableBytes = 570;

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
