#include "compiler/expression.h"

#include <cstring>

#include "compiler/lexer.h"
#include "runtime/status.h"

namespace qurve {

namespace {

// The bracket level moves in steps that exceed every binary priority, so
// anything inside a bracket binds tighter than anything outside it.
constexpr uint8_t kLevelStep = 7;
constexpr int kLevelCeiling = 140;      // no level may reach it
constexpr uint8_t kPrefixPriority = 7;  // functions and unary minus

// Priority and primitive by operator code, from the operator list.
constexpr uint8_t OperatorPriority[kOperatorCodeCount] = {
#define QURVE_OPERATOR_PRIORITY(name, symbol, kind, priority, ...) priority,
    QURVE_OPERATORS(QURVE_OPERATOR_PRIORITY)
#undef QURVE_OPERATOR_PRIORITY
};
constexpr PrimitiveId OperatorPrimitives[kOperatorCodeCount] = {
#define QURVE_OPERATOR_PRIMITIVE(name, symbol, kind, priority, primitive, ...) kPrim##primitive,
    QURVE_OPERATORS(QURVE_OPERATOR_PRIMITIVE)
#undef QURVE_OPERATOR_PRIMITIVE
};
static_assert(OperatorPriority[kCodeNegate] == kPrefixPriority);

// Every entry is made right after its token is read: that token is its text.
int AddEntry(CompilerState* s, uint8_t priority, uint8_t flags, uint32_t value) {
  if (s->convPos >= s->conversionLimit) return kConversionOverflow;
  if (s->entrySpans)
    s->entrySpans[s->convPos / kConversionEntryBytes] = {s->tokenStart, s->textPos - s->tokenStart};
  uint8_t* entry = s->conversion + s->convPos;
  entry[0] = priority;
  entry[1] = flags;
  std::memcpy(entry + 2, &value, 4);
  s->convPos += kConversionEntryBytes;
  return kOk;
}

// A raise without a save (after a unary minus or an assignment operator).
int RaiseLevel(CompilerState* s) {
  if (s->bracketLevel + kLevelStep >= kLevelCeiling) return kTooManyBrackets;
  s->bracketLevel += kLevelStep;
  return kOk;
}

// Saves a level for the ')' that will restore it.
int SaveLevel(CompilerState* s, uint8_t level) {
  if (level + kLevelStep >= kLevelCeiling || s->bracketDepth >= kMaxSavedLevels)
    return kTooManyBrackets;
  s->bracketStack[s->bracketDepth++] = level;
  return kOk;
}

int ConvertExpression(CompilerState* s, uint8_t* closing);

// The rest of a bracket whose level is already saved: a nested expression
// that must end with ')'.
int ConvertBracket(CompilerState* s) {
  uint8_t closing;
  if (int e = ConvertExpression(s, &closing); e != kOk) return e;
  return closing == kTokenCloseParen ? kOk : kCloseParenExpected;
}

// '(' where an operand is expected.
int OpenBracket(CompilerState* s) {
  if (int e = SaveLevel(s, s->bracketLevel); e != kOk) return e;
  s->bracketLevel += kLevelStep;
  return ConvertBracket(s);
}

int ReadOperand(CompilerState* s, const Token& t);

// A '-' where an operand is expected negates the whole rest of its bracket:
// it raises the level for everything after it. Directly followed by '(' it
// negates that bracket alone, which then restores the level from before it.
int ReadUnaryMinus(CompilerState* s, const Token& minus) {
  uint8_t before = s->bracketLevel;
  if (int e = AddEntry(s, before + kPrefixPriority, minus.flags, kCodeNegate); e != kOk) return e;
  if (int e = RaiseLevel(s); e != kOk) return e;
  Token next;
  if (int e = NextToken(s, &next); e != kOk) return e;
  if (next.kind != kTokenOpenParen) return ReadOperand(s, next);
  if (int e = SaveLevel(s, before); e != kOk) return e;
  return ConvertBracket(s);
}

// A function takes exactly one bracketed argument.
int ReadFunction(CompilerState* s, const Token& function) {
  uint8_t priority = s->bracketLevel + kPrefixPriority;
  if (int e = AddEntry(s, priority, function.flags, function.value); e != kOk) return e;
  Token open;
  if (int e = NextToken(s, &open); e != kOk) return e;
  if (open.kind != kTokenOpenParen) return kOpenParenExpected;
  return OpenBracket(s);
}

// A setting cannot be read: it may only stand left of an assignment. Look
// one token ahead; a token the lexer cannot read is no assignment either.
int ReadSetting(CompilerState* s, const Token& setting) {
  uint32_t after = s->textPos, start = s->tokenStart;
  TokenState current = s->currentToken, previous = s->previousToken;
  Token next;
  if (NextToken(s, &next) != kOk || !IsAssignment(next)) return kAssignExpected;
  s->textPos = after;
  s->tokenStart = start;
  s->currentToken = current;
  s->previousToken = previous;
  return AddEntry(s, 0, setting.flags, setting.value);
}

// State A, an operand is expected: t is the token read there.
int ReadOperand(CompilerState* s, const Token& t) {
  if (t.kind == kTokenOperator)
    return t.value == kCodeSubtract ? ReadUnaryMinus(s, t) : kOperandExpected;
  if (t.kind == kTokenOpenParen) return OpenBracket(s);
  if (t.kind == kTokenFunction) return ReadFunction(s, t);
  if (t.flags & kFlagCanRead) return AddEntry(s, 0, t.flags, t.value);
  if (t.kind == kTokenSetting) return ReadSetting(s, t);
  return kOperandExpected;  // '{', a keyword, a closer
}

// State B, an operator is expected: t is an operator token.
int ReadOperator(CompilerState* s, const Token& t) {
  if (!IsAssignment(t))
    return AddEntry(s, s->bracketLevel + OperatorPriority[t.value], t.flags, t.value);
  // The left side of an assignment is the one variable before it; the right
  // side is the rest of the bracket, so the level rises for all of it.
  if (!(s->previousToken.flags & kFlagCanWrite)) return kWritableExpected;
  if (int e = RaiseLevel(s); e != kOk) return e;
  return AddEntry(s, s->bracketLevel, t.flags, t.value);
}

// Converts operands and operators alternately up to a closing token, which
// goes to *closing. A ')' restores the level its bracket saved.
int ConvertExpression(CompilerState* s, uint8_t* closing) {
  for (;;) {
    Token t;
    if (int e = NextToken(s, &t); e != kOk) return e;
    if (int e = ReadOperand(s, t); e != kOk) return e;
    if (int e = NextToken(s, &t); e != kOk) return e;
    if (t.flags & kFlagCloses) {
      if (t.kind == kTokenCloseParen && s->bracketDepth > 0)
        s->bracketLevel = s->bracketStack[--s->bracketDepth];
      *closing = t.kind;
      return kOk;
    }
    if (t.kind != kTokenOperator) return kOperatorExpected;
    if (int e = ReadOperator(s, t); e != kOk) return e;
  }
}

uint8_t PriorityAt(const CompilerState* s, uint32_t index) {
  return s->conversion[index * kConversionEntryBytes];
}

uint32_t ValueAt(const CompilerState* s, uint32_t index) {
  uint32_t value;
  std::memcpy(&value, s->conversion + index * kConversionEntryBytes + 2, 4);
  return value;
}

TextSpan SpanAt(const CompilerState* s, uint32_t index) {
  return s->entrySpans ? s->entrySpans[index] : TextSpan{};
}

// Precedence climbing over the list from *cursor: compiles operands and
// every operator whose priority exceeds minimum. Equal priorities stop the
// climb, so binary operators associate to the left; assignments raised the
// level, so they associate to the right.
int EmitEntries(CompilerState* s, uint32_t* cursor, uint8_t minimum) {
  for (;;) {
    // One test, then up to three cells: the margin takes them.
    if (!CodeHasRoom(s)) return kExecutableOverflow;
    uint8_t priority = PriorityAt(s, *cursor);
    if (priority == kEndOfList) return kOk;
    if (priority == 0) {
      const TextSpan from = SpanAt(s, *cursor);
      PutCell(s, kPrimLoad, from);
      PutCell(s, ValueAt(s, (*cursor)++), from);
      continue;
    }
    if (priority <= minimum) return kOk;
    uint32_t code = ValueAt(s, *cursor);
    uint32_t at = (*cursor)++;
    // '=' does not need the old value: take back the load of its target.
    if (code == kCodeAssign) s->codePos -= 2;
    if (int e = EmitEntries(s, cursor, priority); e != kOk) return e;
    // An operation is its operator's or function's; a store, its variable's.
    if (code != kCodeAssign) PutCell(s, OperatorPrimitives[code], SpanAt(s, at));
    if (code >= kCodeAssign) {
      PutCell(s, kPrimStore, SpanAt(s, at - 1));
      PutCell(s, ValueAt(s, at - 1), SpanAt(s, at - 1));
    }
  }
}

}  // namespace

int CompileExpression(CompilerState* s, uint8_t* closing) {
  s->convPos = 0;
  s->bracketLevel = 0;
  s->bracketDepth = 0;
  s->currentToken = {0, 0};
  s->previousToken = {0, 0};
  if (int e = ConvertExpression(s, closing); e != kOk) return e;
  s->conversion[s->convPos] = kEndOfList;
  uint32_t cursor = 0;
  if (int e = EmitEntries(s, &cursor, 0); e != kOk) return e;
  if (s->noDrop) return kOk;
  if (!CodeHasRoom(s)) return kExecutableOverflow;
  PutCell(s, kPrimDrop);
  return kOk;
}

}  // namespace qurve
