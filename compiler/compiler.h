// CompileProgram: the one entry of the formula compiler.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/workspace.h"
#include "runtime/disassembler.h"
#include "runtime/executor.h"
#include "runtime/run_block.h"

namespace qurve {

// The compiler workspace: three buffers that live for one compilation.
struct CompilerBlock {
  uint8_t* operatorBuffer;
  uint32_t operatorSize;
  uint8_t* conversionBuffer;
  uint32_t conversionSize;
  uint8_t* breakBuffer;
  uint32_t breakSize;
};

// The three buffers of `size` bytes each, one after another in `workspace`
// (3 x size bytes).
inline CompilerBlock EqualCompilerBlock(uint8_t* workspace, uint32_t size) {
  return {workspace, size, workspace + size, size, workspace + 2 * size, size};
}

struct CompileResult {
  int error;           // kOk, or a compilation error (IsCompilationError)
  uint32_t errorPos;   // byte offset into the text just after the faulty token
  uint32_t codeCells;  // cells written, the final end cell included
  uint32_t dataBytes;  // bytes of the Data buffer taken by slots
};

// What a compilation may report beside its result; each when given.
struct CompileNotes {
  // The name of every named slot the program's symbol table knew, for
  // listings.
  std::vector<SlotName>* names = nullptr;
  // One span per cell of the code (CompileResult::codeCells of them): the
  // text of the operation the cell belongs to (an operand cell has its
  // primitive's): the operand of a load, the operator or function name of
  // an operation, the assignment operator of a store, the keyword of a
  // statement's jumps; none for drops and end cells. The cells themselves
  // are the same with or without it.
  std::vector<TextSpan>* cellSpans = nullptr;
  // After an error: the token at which it was found (where the lexer failed:
  // the run it could not read; at the end of the text: an empty span there).
  TextSpan* errorToken = nullptr;
};

// Compiles text (length counts one terminating zero byte, which must be
// there) into run.executable, with literals and user variables in run.data.
// Sets executor's code, main label and value stack (over run.stack). The code
// always ends with an end cell, also after an error; a program whose
// compilation failed must never be run. When names is given it receives the
// name of every named slot the program's symbol table knew, for listings.
CompileResult CompileProgram(const uint8_t* text, uint32_t length, const CompilerBlock& workspace,
                             const RunBlock& run, Executor* executor,
                             std::vector<SlotName>* names = nullptr);
CompileResult CompileProgram(const uint8_t* text, uint32_t length, const CompilerBlock& workspace,
                             const RunBlock& run, Executor* executor, const CompileNotes& notes);

}  // namespace qurve
