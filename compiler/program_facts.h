// What the checks of diagnostics.h look at: the text's tokens and the code
// it compiles to, with the place of every cell. Private to the checks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"

namespace qurve {

struct Diagnostic;
enum class DiagnosticKind : uint8_t;

// A token as the lexer read it; kind kTokenNone for a run it refused.
struct SourceToken {
  uint8_t kind;
  uint32_t value;  // as Token::value
  uint32_t offset;
  uint32_t length;
};

struct CompiledFacts {
  CompileResult result{};
  SlotArena* arena = nullptr;
  RunBlock run{};
  int32_t mainLabel = -1;
  std::vector<SlotName> names;
  std::vector<TextSpan> cellSpans;
  TextSpan errorToken{};
};

// The warnings that the tokens alone show: exponent notation, names that
// differ from known ones only in letter case, calls of unknown functions, a
// leading minus over a sum. Line and column are filled in later.
void CheckTokens(std::string_view text, const std::vector<SourceToken>& tokens,
                 std::vector<Diagnostic>* out);

// The warnings that need the compiled program: variables read before any
// assignment, outputs never assigned.
void CheckCode(std::string_view text, const std::vector<SourceToken>& tokens,
               const CompiledFacts& facts, std::vector<Diagnostic>* out);

// Whether a name the program made differs from a known name, or from
// another of the program's names, only in letter case. Such a name has its
// own warning, which the others leave to it.
bool HasLetterCaseTwin(std::string_view name, const std::vector<SlotName>& programNames);

// A warning of the given kind over [offset, offset + length).
Diagnostic Warning(DiagnosticKind kind, uint32_t offset, uint32_t length, std::string message);

}  // namespace qurve
