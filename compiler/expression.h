// The expression compiler: formula text to postfix threaded code.
//
// Two passes over a flat list. The conversion pass reads tokens and writes
// every operand and operator, in source order, to the Conversion buffer as
// 6-byte entries (priority, token flags, value), each operator's priority
// already raised by the brackets around it. The emission pass walks the list
// once by precedence climbing and writes loads, primitives and stores.
#pragma once

#include <cstdint>

#include "compiler/workspace.h"

namespace qurve {

// Bytes of one conversion entry, and the priority that ends the list.
constexpr uint32_t kConversionEntryBytes = 6;
constexpr uint8_t kEndOfList = 255;

// Compiles the expression at textPos up to and including its closing token
// (')', '}', ';', ',' or the end of text where an operator could stand),
// whose kind goes to *closing. Unless s->noDrop is set, the code ends with a
// drop of the expression's value. Returns kOk or an error code.
int CompileExpression(CompilerState* s, uint8_t* closing);

}  // namespace qurve
