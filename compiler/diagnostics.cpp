#include "compiler/diagnostics.h"

#include <algorithm>
#include <memory>

#include "compiler/compiler.h"
#include "compiler/known_names.h"
#include "compiler/lexer.h"
#include "compiler/program_facts.h"
#include "config/settings.h"

namespace qurve {

TextPlace TextWalk::PlaceOf(uint32_t offset) {
  for (const size_t end = std::min<size_t>(offset, text_.size()); scanned_ < end; ++scanned_) {
    if (text_[scanned_] != '\n') continue;
    ++line_;
    lineStart_ = scanned_ + 1;
  }
  return {line_, static_cast<uint32_t>(offset - lineStart_ + 1)};
}

TextPlace PlaceOf(std::string_view text, uint32_t offset) { return TextWalk(text).PlaceOf(offset); }

Diagnostic Warning(DiagnosticKind kind, uint32_t offset, uint32_t length, std::string message) {
  return {Severity::kWarning, kind, offset, length, 0, 0, std::move(message)};
}

namespace {

uint32_t ClampSize(uint32_t size) { return std::clamp(size, kMinBufferSize, kMaxBufferSize); }

// The room a check works in, kept by each thread from one check to the
// next: a check runs at every keystroke, and fresh pages for the buffers
// would cost more than the compilation.
struct CheckRoom {
  std::unique_ptr<SlotArena> arena = std::make_unique<SlotArena>(DefaultSettingsBlock());
  std::vector<uint8_t> table = std::vector<uint8_t>(kMaxBufferSize);
  std::vector<uint8_t> workspace;
};

CheckRoom* Room() {
  thread_local CheckRoom room;
  return &room;
}

// Every token of the text as the lexer reads it, up to the end or to a
// table that is full. A run the lexer refuses is kept as a token of kind
// kTokenNone; lexing goes on after it. The number literals give their slots
// back, so that any count of them can be read.
std::vector<SourceToken> ReadTokens(const std::string& bytes, CheckRoom* room) {
  SlotArena* arena = room->arena.get();
  uint8_t* table = room->table.data();
  RunBlock run{};
  AllocateRunBlock(arena, kMaxBufferSize, kMaxBufferSize, kMaxBufferSize, &run);
  CompilerState s{};
  s.text = reinterpret_cast<const uint8_t*>(bytes.data());
  s.textEnd = static_cast<uint32_t>(bytes.size());
  s.operators = table;
  s.operatorLimit = LimitOf(kMaxBufferSize);
  s.tableEnd = WriteInitialSymbolTable(table);
  s.arena = arena;
  s.data = run.data;
  s.dataLimit = LimitOf(run.dataSize);
  std::vector<SourceToken> tokens;
  for (;;) {
    Token t{};
    const int e = NextToken(&s, &t);
    if (e == kDataOverflow) break;
    if (e == kOk && t.kind == kTokenEnd) break;
    if (e == kOk && t.kind == kTokenNumber) s.dataPos -= kValueBytes;
    const uint8_t kind = e == kOk ? t.kind : static_cast<uint8_t>(kTokenNone);
    tokens.push_back({kind, t.value, s.tokenStart, s.textPos - s.tokenStart});
  }
  return tokens;
}

// The text compiled as a rebuild compiles it, with the places of its cells.
void Compile(const std::string& bytes, const BufferSizes& given, CheckRoom* room,
             CompiledFacts* facts) {
  BufferSizes sizes{};
  for (auto field :
       {&BufferSizes::operatorSize, &BufferSizes::conversionSize, &BufferSizes::breakSize,
        &BufferSizes::executableSize, &BufferSizes::dataSize, &BufferSizes::stackSize})
    sizes.*field = ClampSize(given.*field);
  std::vector<uint8_t>& workspace = room->workspace;
  workspace.resize(size_t{sizes.operatorSize} + sizes.conversionSize + sizes.breakSize);
  CompilerBlock w{workspace.data(),
                  sizes.operatorSize,
                  workspace.data() + sizes.operatorSize,
                  sizes.conversionSize,
                  workspace.data() + sizes.operatorSize + sizes.conversionSize,
                  sizes.breakSize};
  facts->arena = room->arena.get();
  AllocateRunBlock(facts->arena, sizes.executableSize, sizes.dataSize, sizes.stackSize,
                   &facts->run);
  Executor executor{};
  facts->result = CompileProgram(reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<uint32_t>(bytes.size()), w, facts->run, &executor,
                                 {&facts->names, &facts->cellSpans, &facts->errorToken});
  facts->mainLabel = executor.mainLabel;
}

// Marks the token that failed (an empty span at the end of the text).
Diagnostic ErrorDiagnostic(const CompiledFacts& facts) {
  TextSpan at = facts.errorToken;
  if (at.offset == kNone) at = {facts.result.errorPos, 0};
  return {Severity::kError,
          DiagnosticKind::kCompilationError,
          at.offset,
          at.length,
          0,
          0,
          ErrorMessage(facts.result.error)};
}

}  // namespace

ProgramCheck CheckProgram(std::string_view crlfText, const BufferSizes& sizes) {
  std::string bytes(crlfText);
  bytes.push_back('\0');  // the terminating zero the compiler reads as a blank
  CheckRoom* room = Room();
  ProgramCheck check;
  const std::vector<SourceToken> tokens = ReadTokens(bytes, room);
  CheckTokens(crlfText, tokens, &check.diagnostics);
  for (const SourceToken& t : tokens) {
    const std::string_view name = crlfText.substr(t.offset, t.length);
    if (t.kind == kTokenVariable && KnownNameKind(name) == kTokenNone &&
        std::find(check.variables.begin(), check.variables.end(), name) == check.variables.end())
      check.variables.emplace_back(name);
  }

  thread_local CompiledFacts facts;  // its vectors' room kept
  facts.names.clear();
  Compile(bytes, sizes, room, &facts);
  check.error = facts.result.error;
  check.errorPos = facts.result.errorPos;
  if (check.error != kOk)
    check.diagnostics.push_back(ErrorDiagnostic(facts));
  else
    CheckCode(crlfText, tokens, facts, &check.diagnostics);

  std::stable_sort(check.diagnostics.begin(), check.diagnostics.end(),
                   [](const Diagnostic& a, const Diagnostic& b) { return a.offset < b.offset; });
  // One pass over the text for all of them: they are in the order of the
  // text (a pasted page can hold thousands).
  TextWalk walk(crlfText);
  for (Diagnostic& d : check.diagnostics) {
    const TextPlace place = walk.PlaceOf(d.offset);
    d.line = place.line;
    d.column = place.column;
  }
  return check;
}

}  // namespace qurve
