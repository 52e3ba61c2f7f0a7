// What the editor and `qurve-render --check` say about a formula text
// besides compiling it: the compilation error where it is, and warnings for
// the places where the language does something a reader would not expect.
// Nothing here changes what a text compiles to: the check compiles the text
// in buffers of its own and only reads the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/workspace.h"
#include "config/settings.h"
#include "runtime/status.h"

namespace qurve {

// A place in CR LF text: the line (counted by line feeds) and the column
// (bytes from the line's start), both from 1.
struct TextPlace {
  uint32_t line = 1;
  uint32_t column = 1;
};
TextPlace PlaceOf(std::string_view crlfText, uint32_t offset);

// Places offsets of one text given in increasing order, reading the text
// once for all of them.
class TextWalk {
 public:
  explicit TextWalk(std::string_view crlfText) : text_(crlfText) {}
  TextPlace PlaceOf(uint32_t offset);  // offset at least the last one's

 private:
  std::string_view text_;
  size_t scanned_ = 0, lineStart_ = 0;
  uint32_t line_ = 1;
};

enum class Severity : uint8_t { kError, kWarning };

// What a diagnostic is about, for callers that treat some of them apart
// (and for tests).
enum class DiagnosticKind : uint8_t {
  kCompilationError,
  kMinusOverSum,      // a leading minus that negates a whole sum or comparison
  kLetterCase,        // a new variable whose name differs from a known one only in case
  kReadBeforeAssign,  // a variable read where it may not have been assigned yet
  kNeverAssigned,     // the program never assigns z (nor x or y when it assigns the other)
  kExponentNotation,  // 1e-3 and the like
  kUnknownFunction,   // a name the program calls like a function
};

struct Diagnostic {
  Severity severity;
  DiagnosticKind kind;
  uint32_t offset;  // where the marked text starts: a byte offset into the CR LF text
  uint32_t length;  // bytes marked (0: a place at the end of the text)
  uint32_t line;    // the place of offset, from 1
  uint32_t column;
  std::string message;
};

struct ProgramCheck {
  int error = kOk;        // the compilation's result (a compilation error, or kOk)
  uint32_t errorPos = 0;  // its error position (just after the faulty token)
  // The error, if any, and the warnings, by offset.
  std::vector<Diagnostic> diagnostics;
  // The names the program made (its own variables), in the order they first
  // appear, for completion.
  std::vector<std::string> variables;
};

// Compiles crlfText (8-bit text with CR LF line ends, without a terminating
// zero) with buffers of the given sizes and looks at the text and the code.
// Warnings that need the code (reads before assignment, outputs never
// assigned) are given only when the text compiles; the others everywhere the
// lexer can read. A program with none of the traps gets no warning.
ProgramCheck CheckProgram(std::string_view crlfText,
                          const BufferSizes& sizes = kDefaultBufferSizes);

}  // namespace qurve
