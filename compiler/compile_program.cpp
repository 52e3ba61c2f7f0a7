#include <pthread.h>

#include <cstdint>

#include "compiler/compiler.h"
#include "compiler/expression.h"
#include "compiler/lexer.h"
#include "compiler/statements.h"
#include "compiler/workspace.h"
#include "runtime/status.h"

namespace qurve {

namespace {

// Below the statements' recursion: an expression (its precedence climbing
// is at most 255 calls deep), the lexer, and the callers' own needs.
constexpr uintptr_t kStackReserve = 96 * 1024;

// The lowest address the statement compiler may recurse to on this thread;
// 0 (no bound but the depth) when the thread's stack is unknown. The stack
// of a thread does not move, so each thread asks once.
uintptr_t StackFloor() {
  thread_local const uintptr_t floor = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return uintptr_t{0};
    void* low = nullptr;
    size_t size = 0;
    int got = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    if (got != 0) return uintptr_t{0};
    uintptr_t reserve = size > 2 * kStackReserve ? kStackReserve : size / 2;
    return reinterpret_cast<uintptr_t>(low) + reserve;
  }();
  return floor;
}

// Every compilation starts afresh: the initial symbol table (user variables
// of an earlier compilation are forgotten), empty buffers, no open block, no
// main label.
void SetUp(CompilerState* s, const uint8_t* text, uint32_t length, const CompilerBlock& w,
           const RunBlock& run) {
  *s = CompilerState{};
  s->text = text;
  s->textEnd = text ? length : 0;
  s->operators = w.operatorBuffer;
  s->operatorLimit = LimitOf(w.operatorSize);
  s->conversion = w.conversionBuffer;
  s->conversionLimit = LimitOf(w.conversionSize);
  s->breaks = w.breakBuffer;
  s->breakLimit = WordLimitOf(w.breakSize);
  s->currentBlock = kNone;
  s->code = run.executable;
  s->codeLimit = WordLimitOf(run.executableSize);
  s->arena = run.arena;
  s->data = run.data;
  s->dataLimit = LimitOf(run.dataSize);
  s->mainLabel = kNoMainLabel;
  s->stackFloor = StackFloor();
}

// The position an error is reported at: just after the faulty token, one
// less for an assignment operator without a writable variable before it.
uint32_t ErrorPosition(const CompilerState* s, int error) {
  if (error == kOk) return 0;
  return error == kWritableExpected ? s->textPos - 1 : s->textPos;
}

int CompileText(CompilerState* s) {
  if (s->operators == nullptr || s->operatorLimit + kLimitMargin < kInitialTableBytes)
    return kDataOverflow;
  s->tableEnd = WriteInitialSymbolTable(s->operators);
  uint8_t closing;
  if (int e = CompileStatements(s, &closing); e != kOk) return e;
  // A ')', '}' or ',' at the outermost level ends nothing.
  return closing == kTokenEnd ? kOk : kSemicolonExpected;
}

}  // namespace

CompileResult CompileProgram(const uint8_t* text, uint32_t length, const CompilerBlock& workspace,
                             const RunBlock& run, Executor* executor,
                             std::vector<SlotName>* names) {
  return CompileProgram(text, length, workspace, run, executor, CompileNotes{.names = names});
}

CompileResult CompileProgram(const uint8_t* text, uint32_t length, const CompilerBlock& workspace,
                             const RunBlock& run, Executor* executor, const CompileNotes& notes) {
  CompilerState s;
  SetUp(&s, text, length, workspace, run);
  executor->code = run.executable;
  executor->mainLabel = kNoMainLabel;
  executor->arena = run.arena;
  SetValueStack(executor, run.stack, run.stackSize);
  if (notes.cellSpans) notes.cellSpans->clear();
  if (notes.errorToken) *notes.errorToken = {};
  // Not even the closing end cell fits.
  if (run.executableSize < sizeof(Cell)) return {kExecutableOverflow, 0, 0, 0};

  // The places, in room beside the buffers: an entry's for each conversion
  // entry, a cell's for each cell the Executable buffer can hold. Every cell
  // written gets its place, so the room needs no clearing; the entries' room
  // is kept by the thread from one compilation to the next.
  thread_local std::vector<TextSpan> entrySpans;
  if (notes.cellSpans) {
    const size_t entries = workspace.conversionSize / kConversionEntryBytes + 1;
    if (entrySpans.size() < entries) entrySpans.resize(entries);
    notes.cellSpans->resize(run.executableSize / sizeof(Cell));
    s.entrySpans = entrySpans.data();
    s.cellSpans = notes.cellSpans->data();
  }
  int error = CompileText(&s);
  // Success or not, the code ends with an end cell. It is written without a
  // test: the limit's margin holds it.
  s.code[s.codePos] = kEndCell;
  executor->mainLabel = s.mainLabel;
  if (notes.names && s.tableEnd != 0) CollectSlotNames(&s, notes.names);
  if (notes.cellSpans) {
    (*notes.cellSpans)[s.codePos] = {};
    notes.cellSpans->resize(s.codePos + 1);
  }
  if (notes.errorToken && error != kOk)
    *notes.errorToken = {s.tokenStart, s.textPos > s.tokenStart ? s.textPos - s.tokenStart : 0};
  return {error, ErrorPosition(&s, error), s.codePos + 1, s.dataPos};
}

}  // namespace qurve
