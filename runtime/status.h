// The status codes of the formula system and their messages: one table for
// the runtime, which owns it, and the compiler, which reports through it.
// The compilation errors come first, then the run errors; the code alone
// tells them apart (IsCompilationError).
#pragma once

namespace qurve {

// Success is not a code of the table (code 0 is kUnknownSign).
constexpr int kOk = -1;

// X(name, message) for every code, in the order that numbers them from 0.
// What compiling reports:
#define QURVE_COMPILATION_ERRORS(X)                    \
  X(kUnknownSign, "Unknown sign")                      \
  X(kUnknownOperator, "Unknown operator/operand")      \
  X(kInvalidNumber, "Invalid number format")           \
  X(kTooManyBrackets, "Too many brackets")             \
  X(kDataOverflow, "Data buffer overflow")             \
  X(kTooManyBreaks, "Too many breaks")                 \
  X(kTooManyBlocks, "Too many block instructions")     \
  X(kConversionOverflow, "Conversion buffer overflow") \
  X(kExecutableOverflow, "Executable buffer overflow") \
  X(kOperandExpected, "Operand expected")              \
  X(kOperatorExpected, "Operator expected")            \
  X(kWritableExpected, "Writable variable expected")   \
  X(kExpressionExpected, "Expression expected")        \
  X(kNumberExpected, "Number expected")                \
  X(kOpenParenExpected, "'(' expected")                \
  X(kCloseParenExpected, "')' expected")               \
  X(kSemicolonExpected, "';' expected")                \
  X(kAssignExpected, "'=' expected")                   \
  X(kCloseBraceExpected, "'}' expected")               \
  X(kCommaExpected, "',' expected")                    \
  X(kWhileExpected, "'while' expected")                \
  X(kWrongBreak, "Wrong break placement")              \
  X(kWrongMain, "Wrong main placement")                \
  X(kDuplicateMain, "Duplicate main label")
// What a run of the program returns (Execute, the native code):
#define QURVE_RUN_ERRORS(X)              \
  X(kNegativeValue, "Negative value")    \
  X(kDivisionByZero, "Division by zero") \
  X(kNonInteger, "Non-integer value")    \
  X(kStackOverflow, "Stack overflow")    \
  X(kEvaluationCancelled, "Evaluation cancelled")
// What making a chart adds (a chart buffer could not be allocated):
#define QURVE_CHART_ERRORS(X) X(kNotEnoughMemory, "Not enough memory")

#define QURVE_STATUS_CODES(X) QURVE_COMPILATION_ERRORS(X) QURVE_RUN_ERRORS(X) QURVE_CHART_ERRORS(X)

enum ErrorCode : int {
#define QURVE_ERROR_ENUMERATOR(name, message) name,
  QURVE_STATUS_CODES(QURVE_ERROR_ENUMERATOR)
#undef QURVE_ERROR_ENUMERATOR
};

#define QURVE_ERROR_COUNT(name, message) +1
// The first run error, the first chart error, and how many codes there are.
constexpr int kFirstExecutionError = 0 QURVE_COMPILATION_ERRORS(QURVE_ERROR_COUNT);
constexpr int kFirstChartError = kFirstExecutionError QURVE_RUN_ERRORS(QURVE_ERROR_COUNT);
constexpr int kErrorCodeCount = 0 QURVE_STATUS_CODES(QURVE_ERROR_COUNT);
#undef QURVE_ERROR_COUNT
static_assert(kFirstExecutionError == kNegativeValue && kFirstChartError == kNotEnoughMemory);

inline bool IsCompilationError(int code) { return code >= 0 && code < kFirstExecutionError; }
// A code a run of the program may return (kNegativeValue .. kEvaluationCancelled).
inline bool IsRunError(int code) { return code >= kFirstExecutionError && code < kFirstChartError; }

// The message of a code; an unknown code gives "Unknown error".
const char* ErrorMessage(int code);

}  // namespace qurve
