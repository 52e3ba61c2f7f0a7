#include <pthread.h>

#include <cstdint>

#include "compiler/compiler.h"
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
  CompilerState s;
  SetUp(&s, text, length, workspace, run);
  executor->code = run.executable;
  executor->mainLabel = kNoMainLabel;
  executor->arena = run.arena;
  SetValueStack(executor, run.stack, run.stackSize);
  // Not even the closing end cell fits.
  if (run.executableSize < sizeof(Cell)) return {kExecutableOverflow, 0, 0, 0};

  int error = CompileText(&s);
  // Success or not, the code ends with an end cell. It is written without a
  // test: the limit's margin holds it.
  s.code[s.codePos] = kEndCell;
  executor->mainLabel = s.mainLabel;
  if (names && s.tableEnd != 0) CollectSlotNames(&s, names);
  return {error, ErrorPosition(&s, error), s.codePos + 1, s.dataPos};
}

}  // namespace qurve
