// Statements and control flow.
//
// Every `if`, `while`, `do` and `for` pushes a BlockRecord onto the Break
// buffer (four 32-bit words: link, top, condPatch, exit), followed there by
// its pending forward jumps (one 32-bit cell index each), which CloseBlock
// fills with the position of the block's end. Jump operands hold cell
// indices into the Executable buffer. A braced block pushes no record.
#pragma once

#include <cstdint>

#include "compiler/workspace.h"

namespace qurve {

constexpr uint32_t kBlockRecordBytes = 16;
constexpr uint32_t kPendingJumpBytes = 4;

// Compiles statements up to a closing token other than ';' met where a
// statement could begin, or ending an expression statement; its kind goes to
// *closing. Returns kOk or an error code.
int CompileStatements(CompilerState* s, uint8_t* closing);

// The body of a control statement: a braced sequence (closing is then '}')
// or a single expression, whose closing token belongs to the body.
int CompileBody(CompilerState* s, uint8_t* closing);

}  // namespace qurve
