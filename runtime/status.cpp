#include "runtime/status.h"

namespace qurve {

namespace {

const char* const kMessages[kErrorCodeCount] = {
    "Unknown sign",                 // 0
    "Unknown operator/operand",     // 1
    "Invalid number format",        // 2
    "Too many brackets",            // 3
    "Data buffer overflow",         // 4
    "Too many breaks",              // 5
    "Too many block instructions",  // 6
    "Conversion buffer overflow",   // 7
    "Executable buffer overflow",   // 8
    "Operand expected",             // 9
    "Operator expected",            // 10
    "Writable variable expected",   // 11
    "Expression expected",          // 12
    "Number expected",              // 13
    "'(' expected",                 // 14
    "')' expected",                 // 15
    "';' expected",                 // 16
    "'=' expected",                 // 17
    "'}' expected",                 // 18
    "',' expected",                 // 19
    "'while' expected",             // 20
    "Wrong break placement",        // 21
    "Wrong main placement",         // 22
    "Duplicate main label",         // 23
    "Negative value",               // 24
    "Division by zero",             // 25
    "Non-integer value",            // 26
    "Stack overflow",               // 27
    "Evaluation cancelled",         // 28
    "Not enough memory",            // 29
};

}  // namespace

const char* ErrorMessage(int code) {
  if (code < 0 || code >= kErrorCodeCount) return "Unknown error";
  return kMessages[code];
}

}  // namespace qurve
