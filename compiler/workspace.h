// The compiler's state for one compilation, and the one limit rule that
// bounds every buffer it writes.
//
// All positions are byte offsets from the start of their buffer, except
// codePos, which counts cells (jump operands hold cell indices too). Text
// positions are byte offsets from the start of the text.
#pragma once

#include <cstdint>

#include "runtime/code.h"
#include "runtime/run_block.h"
#include "runtime/slots.h"

namespace qurve {

// A buffer's limit is its start plus its size minus kLimitMargin
// (run_block.h). A buffer smaller than the margin has a limit of 0: nothing ever fits.
inline uint32_t LimitOf(uint32_t size) { return size > kLimitMargin ? size - kLimitMargin : 0; }

// The Executable and Break buffers are written in 4-byte words, some of them
// after a single test (a 16-byte block record, up to three cells). Their
// sizes are rounded down to a multiple of 4 so that those writes end inside
// the buffer for every size.
inline uint32_t WordLimitOf(uint32_t size) { return LimitOf(size & ~3u); }

constexpr uint32_t kNone = 0xFFFFFFFFu;

// A stretch of the formula text: byte offset and length. An offset of kNone
// is no place (a cell the text has no operation for).
struct TextSpan {
  uint32_t offset = kNone;
  uint32_t length = 0;
};

// Kind and flags of a token, as kept for the last two tokens read.
struct TokenState {
  uint8_t kind;
  uint8_t flags;
};

// Brackets save levels 0, 7, ..., 126 at most: a save at 133 is refused.
constexpr int kMaxSavedLevels = 19;

// Keyword statements nest by recursion; most of them are bounded by the
// Break buffer, but the initial part of a `for` is compiled before its block
// record exists. This bound (the records a 64 KiB Break buffer can hold)
// keeps any text from exhausting the machine stack of a usual thread; a
// smaller stack ends the nesting earlier (stackFloor), with the same error.
constexpr uint32_t kMaxStatementDepth = 4096;

struct CompilerState {
  // The text, with its terminating zero inside [0, textEnd).
  const uint8_t* text;
  uint32_t textPos;
  uint32_t textEnd;

  // Operator buffer: the symbol table, ending with a zero byte at tableEnd.
  uint8_t* operators;
  uint32_t operatorLimit;
  uint32_t tableEnd;

  // Conversion buffer: the 6-byte entries of the expression being compiled.
  uint8_t* conversion;
  uint32_t conversionLimit;
  uint32_t convPos;

  // Break buffer: block records, each followed by its pending jumps.
  uint8_t* breaks;
  uint32_t breakLimit;
  uint32_t breakPos;
  uint32_t currentBlock;  // offset of the innermost open record, or kNone

  // Executable buffer.
  Cell* code;
  uint32_t codeLimit;  // bytes
  uint32_t codePos;    // cells

  // Data buffer: one ten-byte slot per literal and user variable, inside
  // the arena every SlotRef counts from.
  SlotArena* arena;
  uint8_t* data;
  uint32_t dataLimit;
  uint32_t dataPos;

  int32_t mainLabel;  // cell index after main's end cell, or kNoMainLabel
  bool noDrop;        // the expression is a condition: its value stays

  TokenState currentToken;
  TokenState previousToken;

  uint8_t bracketLevel;
  uint8_t bracketDepth;
  uint8_t bracketStack[kMaxSavedLevels];

  // Where the operations come from, kept only when asked for (null: not
  // kept). tokenStart is where the last token read begins; entrySpans holds
  // the text of each conversion entry, cellSpans that of each cell written
  // (an operand cell has its primitive's), statementSpan the keyword of the
  // innermost keyword statement, which its jumps point to.
  uint32_t tokenStart;
  TextSpan* entrySpans;
  TextSpan* cellSpans;
  TextSpan statementSpan;

  uint32_t statementDepth;
  // Nesting stops once the machine stack reaches this address: the end of
  // the thread's stack plus room for an expression and the lexer below it.
  uintptr_t stackFloor;
};

// The limit test of the Executable buffer for the next cell.
inline bool CodeHasRoom(const CompilerState* s) {
  return static_cast<uint64_t>(s->codePos) * sizeof(Cell) < s->codeLimit;
}

// Writes one cell after a test already made (or the margin's own cells),
// with the text it was compiled from when the places are kept.
inline void PutCell(CompilerState* s, Cell c, TextSpan from = {}) {
  if (s->cellSpans) s->cellSpans[s->codePos] = from;
  s->code[s->codePos++] = c;
}

}  // namespace qurve
