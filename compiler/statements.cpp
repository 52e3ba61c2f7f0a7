#include "compiler/statements.h"

#include <cstring>

#include "compiler/expression.h"
#include "compiler/lexer.h"
#include "runtime/executor.h"
#include "runtime/status.h"

namespace qurve {

namespace {

// ---- Block records on the Break buffer ---------------------------------

enum RecordField : uint32_t { kLink = 0, kTop = 4, kCondPatch = 8, kExit = 12 };

uint32_t BreakWord(const CompilerState* s, uint32_t offset) {
  uint32_t word;
  std::memcpy(&word, s->breaks + offset, 4);
  return word;
}

void SetBreakWord(CompilerState* s, uint32_t offset, uint32_t word) {
  std::memcpy(s->breaks + offset, &word, 4);
}

uint32_t Field(const CompilerState* s, RecordField f) { return BreakWord(s, s->currentBlock + f); }
void SetField(CompilerState* s, RecordField f, uint32_t v) {
  SetBreakWord(s, s->currentBlock + f, v);
}

// Pushes a record; its top is the current code position, the target of the
// block's backward jumps. The 16 bytes follow a single test.
int OpenBlock(CompilerState* s) {
  if (s->breakPos >= s->breakLimit) return kTooManyBlocks;
  uint32_t record = s->breakPos;
  SetBreakWord(s, record + kLink, s->currentBlock);
  SetBreakWord(s, record + kTop, s->codePos);
  SetBreakWord(s, record + kCondPatch, kNone);
  SetBreakWord(s, record + kExit, kNone);
  s->currentBlock = record;
  s->breakPos = record + kBlockRecordBytes;
  return kOk;
}

// The conditional jump goes to exit, every pending jump to the block's end;
// then the record and its pending list leave the Break buffer.
void CloseBlock(CompilerState* s) {
  uint32_t condPatch = Field(s, kCondPatch);
  if (condPatch != kNone) s->code[condPatch] = Field(s, kExit);
  for (uint32_t p = s->currentBlock + kBlockRecordBytes; p < s->breakPos; p += kPendingJumpBytes)
    s->code[BreakWord(s, p)] = s->codePos;
  s->breakPos = s->currentBlock;
  s->currentBlock = Field(s, kLink);
}

// A jump whose target the caller fills in through *operand (a cell index).
int EmitJump(CompilerState* s, uint32_t* operand) {
  if (!CodeHasRoom(s)) return kExecutableOverflow;
  PutCell(s, kPrimJump, s->statementSpan);
  if (!CodeHasRoom(s)) return kExecutableOverflow;
  *operand = s->codePos;
  PutCell(s, 0, s->statementSpan);
  return kOk;
}

// The block's conditional jump; its target is the block's exit, written
// when the block closes.
int EmitConditionalJump(CompilerState* s, bool onTrue) {
  if (!CodeHasRoom(s)) return kExecutableOverflow;
  PutCell(s, onTrue ? kPrimJumpIfTrue : kPrimJumpIfFalse, s->statementSpan);
  SetField(s, kCondPatch, s->codePos);
  PutCell(s, 0, s->statementSpan);
  return kOk;
}

// A jump to the end of the innermost block (forward, filled in when the
// block closes) or to its top (backward, known now).
int BlockJump(CompilerState* s, bool forward) {
  if (s->currentBlock == kNone) return kWrongBreak;
  uint32_t operand;
  if (int e = EmitJump(s, &operand); e != kOk) return e;
  if (!forward) {
    s->code[operand] = Field(s, kTop);
    return kOk;
  }
  if (s->breakPos >= s->breakLimit) return kTooManyBreaks;
  SetBreakWord(s, s->breakPos, operand);
  s->breakPos += kPendingJumpBytes;
  return kOk;
}

bool IsKeyword(const Token& t, Keyword k) { return t.kind == kTokenKeyword && t.value == k; }

// condition -> '(' expr ')'    followed by a jump to the block's exit when
// the value is true (onTrue) or false. The value stays for the jump.
int CompileCondition(CompilerState* s, bool onTrue) {
  Token open;
  if (int e = NextToken(s, &open); e != kOk) return e;
  if (open.kind != kTokenOpenParen) return kOpenParenExpected;
  uint8_t closing;
  s->noDrop = true;
  int e = CompileExpression(s, &closing);
  s->noDrop = false;
  if (e != kOk) return e;
  if (closing != kTokenCloseParen) return kCloseParenExpected;
  return EmitConditionalJump(s, onTrue);
}

// ---- The keyword statements --------------------------------------------

// if_stat -> IF condition body ';' [ELSE body]
// With a braced then part the ';' follows its '}'.
int IfStatement(CompilerState* s) {
  if (int e = OpenBlock(s); e != kOk) return e;
  if (int e = CompileCondition(s, false); e != kOk) return e;
  uint8_t closing;
  if (int e = CompileBody(s, &closing); e != kOk) return e;
  Token t;
  if (closing == kTokenCloseBrace) {
    if (int e = NextToken(s, &t); e != kOk) return e;
    closing = t.kind;
  }
  if (closing != kTokenSemicolon) return kSemicolonExpected;
  uint32_t before = s->textPos;
  if (int e = NextToken(s, &t); e != kOk) return e;
  if (IsKeyword(t, kElse)) {
    if (int e = BlockJump(s, true); e != kOk) return e;  // over the else part
    SetField(s, kExit, s->codePos);
    if (int e = CompileBody(s, &closing); e != kOk) return e;
  } else {
    s->textPos = before;
    SetField(s, kExit, s->codePos);
  }
  CloseBlock(s);
  return kOk;
}

// while_stat -> WHILE condition body
// Layout: condition; jump if false to the end; body; jump to the condition.
int WhileStatement(CompilerState* s) {
  if (int e = OpenBlock(s); e != kOk) return e;
  if (int e = CompileCondition(s, false); e != kOk) return e;
  uint8_t closing;
  if (int e = CompileBody(s, &closing); e != kOk) return e;
  if (int e = BlockJump(s, false); e != kOk) return e;
  SetField(s, kExit, s->codePos);
  CloseBlock(s);
  return kOk;
}

// do_stat -> DO body WHILE condition
// Layout: body; condition; jump if true to the body. No ';' is needed.
int DoStatement(CompilerState* s) {
  if (int e = OpenBlock(s); e != kOk) return e;
  SetField(s, kExit, Field(s, kTop));
  uint8_t closing;
  if (int e = CompileBody(s, &closing); e != kOk) return e;
  Token t;
  if (int e = NextToken(s, &t); e != kOk) return e;
  if (!IsKeyword(t, kWhile)) return kWhileExpected;
  if (int e = CompileCondition(s, true); e != kOk) return e;
  CloseBlock(s);
  return kOk;
}

// for_stat -> FOR '(' statements ',' expr ',' statements ')' body
// Layout: initial part; jump to the body; condition; jump if false to the
// end; jump to the body; step part; jump to the condition; body; jump to the
// step part. The body therefore runs once before the first test.
int ForStatement(CompilerState* s) {
  Token open;
  if (int e = NextToken(s, &open); e != kOk) return e;
  if (open.kind != kTokenOpenParen) return kOpenParenExpected;
  uint8_t closing;
  if (int e = CompileStatements(s, &closing); e != kOk) return e;
  if (closing != kTokenComma) return kCommaExpected;
  uint32_t firstJump, secondJump, stepJump;
  if (int e = EmitJump(s, &firstJump); e != kOk) return e;
  if (int e = OpenBlock(s); e != kOk) return e;
  s->noDrop = true;
  int e = CompileExpression(s, &closing);
  s->noDrop = false;
  if (e != kOk) return e;
  if (closing != kTokenComma) return kCommaExpected;
  if (int e = EmitConditionalJump(s, false); e != kOk) return e;
  if (int e = EmitJump(s, &secondJump); e != kOk) return e;
  uint32_t step = s->codePos;
  if (int e = CompileStatements(s, &closing); e != kOk) return e;
  if (closing != kTokenCloseParen) return kCloseParenExpected;
  if (int e = BlockJump(s, false); e != kOk) return e;
  s->code[firstJump] = s->codePos;
  s->code[secondJump] = s->codePos;
  if (int e = CompileBody(s, &closing); e != kOk) return e;
  if (int e = EmitJump(s, &stepJump); e != kOk) return e;
  s->code[stepJump] = step;
  SetField(s, kExit, s->codePos);
  CloseBlock(s);
  return kOk;
}

// break_stat -> BREAK    leaves the innermost if, while, do or for.
int BreakStatement(CompilerState* s) { return BlockJump(s, true); }

// return_stat -> RETURN    ends the run in progress.
int ReturnStatement(CompilerState* s) {
  if (!CodeHasRoom(s)) return kExecutableOverflow;
  PutCell(s, kEndCell);
  return kOk;
}

// main_stat -> MAIN    ends the setup part; the per-vertex part follows.
// Only at the outermost level (a braced block alone does not count), once.
int MainStatement(CompilerState* s) {
  if (s->currentBlock != kNone) return kWrongMain;
  if (s->mainLabel != kNoMainLabel) return kDuplicateMain;
  if (!CodeHasRoom(s)) return kExecutableOverflow;
  PutCell(s, kEndCell);
  s->mainLabel = static_cast<int32_t>(s->codePos);
  return kOk;
}

// `else` without its `if` begins no statement.
int ElseStatement(CompilerState*) { return kExpressionExpected; }

using StatementCompiler = int (*)(CompilerState*);

// Keyword numbers select their statement compilers, <Name>Statement for
// each keyword of the list.
constexpr StatementCompiler kStatementCompilers[kKeywordCount] = {
#define QURVE_STATEMENT_COMPILER(name, ...) name##Statement,
    QURVE_KEYWORDS(QURVE_STATEMENT_COMPILER)
#undef QURVE_STATEMENT_COMPILER
};

int KeywordStatement(CompilerState* s, uint32_t keyword) {
  if (s->statementDepth >= kMaxStatementDepth) return kTooManyBlocks;
  if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < s->stackFloor)
    return kTooManyBlocks;
  ++s->statementDepth;
  // The statement's jumps are its keyword's: a loop cancelled at its jump
  // back is named by its `while`, `do` or `for`.
  const TextSpan outer = s->statementSpan;
  s->statementSpan = {s->tokenStart, s->textPos - s->tokenStart};
  int e = kStatementCompilers[keyword](s);
  s->statementSpan = outer;
  --s->statementDepth;
  return e;
}

// ---- Simple statements -------------------------------------------------

// settings_stat -> SETTING '=' ['-'] NUMBER closer
// Takes effect now, while compiling, and writes no code; the literal's slot
// is given back.
int SettingsStatement(CompilerState* s, const Token& setting) {
  Token t;
  if (int e = NextToken(s, &t); e != kOk) return e;
  if (t.kind != kTokenOperator || t.value != kCodeAssign) return kAssignExpected;
  if (int e = NextToken(s, &t); e != kOk) return e;
  bool negate = t.kind == kTokenOperator && t.value == kCodeSubtract;
  if (negate) {
    if (int e = NextToken(s, &t); e != kOk) return e;
  }
  if (t.kind != kTokenNumber) return kNumberExpected;
  Real80 value = *SlotAt(s->arena, static_cast<SlotRef>(t.value));
  Token closer;
  if (int e = NextToken(s, &closer); e != kOk) return e;
  if (!(closer.flags & kFlagCloses)) return kSemicolonExpected;
  s->dataPos -= kValueBytes;
  if (negate) value.bytes[9] ^= 0x80;  // the sign bit: -0 stays a negative zero
  *SlotAt(s->arena, static_cast<SlotRef>(setting.value)) = value;
  return kOk;
}

// expr_stat -> VARIABLE assignop expr closer
// Compiled as one whole expression from the variable on. *ended receives
// the closer unless it was ';'.
int ExpressionStatement(CompilerState* s, uint32_t start, uint8_t* ended) {
  Token op;
  if (int e = NextToken(s, &op); e != kOk) return e;
  if (!IsAssignment(op)) return kAssignExpected;
  s->textPos = start;
  uint8_t closing;
  if (int e = CompileExpression(s, &closing); e != kOk) return e;
  *ended = closing == kTokenSemicolon ? static_cast<uint8_t>(kTokenNone) : closing;
  return kOk;
}

// One statement starting with t. *ended receives a closer other than ';'
// that ended the statement, or kTokenNone; *braces counts the braced blocks
// opened in the sequence.
int Statement(CompilerState* s, const Token& t, uint32_t start, uint8_t* ended, uint32_t* braces) {
  *ended = kTokenNone;
  if (t.flags & kFlagCloses) {
    if (t.kind != kTokenSemicolon) *ended = t.kind;
    return kOk;
  }
  if (t.kind == kTokenSetting) return SettingsStatement(s, t);
  if (t.kind == kTokenVariable) return ExpressionStatement(s, start, ended);
  if (t.kind == kTokenKeyword) return KeywordStatement(s, t.value);
  if (t.kind == kTokenOpenBrace) {
    ++*braces;
    return kOk;
  }
  return kExpressionExpected;
}

}  // namespace

// statements -> { statement } closer
// A braced block '{' statements '}' nests a sequence; the nesting is kept
// as a count here rather than by recursion, so that no depth of braces can
// exhaust the machine stack.
int CompileStatements(CompilerState* s, uint8_t* closing) {
  uint32_t braces = 0;
  for (;;) {
    uint32_t start = s->textPos;
    Token t;
    if (int e = NextToken(s, &t); e != kOk) return e;
    uint8_t ended;
    if (int e = Statement(s, t, start, &ended, &braces); e != kOk) return e;
    if (ended == kTokenNone) continue;
    if (braces == 0) {
      *closing = ended;
      return kOk;
    }
    if (ended != kTokenCloseBrace) return kCloseBraceExpected;
    --braces;
  }
}

// body -> '{' statements '}' | expr closer
int CompileBody(CompilerState* s, uint8_t* closing) {
  uint32_t start = s->textPos;
  Token t;
  if (int e = NextToken(s, &t); e != kOk) return e;
  if (t.kind != kTokenOpenBrace) {
    s->textPos = start;
    return CompileExpression(s, closing);
  }
  uint8_t ended;
  if (int e = CompileStatements(s, &ended); e != kOk) return e;
  if (ended != kTokenCloseBrace) return kCloseBraceExpected;
  *closing = kTokenCloseBrace;
  return kOk;
}

}  // namespace qurve
