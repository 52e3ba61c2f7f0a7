// The status codes of the formula system and their messages: one table for
// the runtime, which owns it, and the compiler, which reports through it.
// Codes 0..23 arise while compiling, 24 and up while running; the code alone
// tells them apart.
#pragma once

namespace qurve {

// Success is not a code of the table (code 0 is "Unknown sign").
constexpr int kOk = -1;

enum ErrorCode : int {
  kUnknownSign = 0,
  kUnknownOperator = 1,
  kInvalidNumber = 2,
  kTooManyBrackets = 3,
  kDataOverflow = 4,
  kTooManyBreaks = 5,
  kTooManyBlocks = 6,
  kConversionOverflow = 7,
  kExecutableOverflow = 8,
  kOperandExpected = 9,
  kOperatorExpected = 10,
  kWritableExpected = 11,
  kExpressionExpected = 12,
  kNumberExpected = 13,
  kOpenParenExpected = 14,
  kCloseParenExpected = 15,
  kSemicolonExpected = 16,
  kAssignExpected = 17,
  kCloseBraceExpected = 18,
  kCommaExpected = 19,
  kWhileExpected = 20,
  kWrongBreak = 21,
  kWrongMain = 22,
  kDuplicateMain = 23,
  kNegativeValue = 24,
  kDivisionByZero = 25,
  kNonInteger = 26,
  kStackOverflow = 27,
  kEvaluationCancelled = 28,
  kNotEnoughMemory = 29,  // a chart buffer could not be allocated
};

constexpr int kFirstExecutionError = 24;
constexpr int kErrorCodeCount = 30;

inline bool IsCompilationError(int code) { return code >= 0 && code < kFirstExecutionError; }

// The message of a code; an unknown code gives "Unknown error".
const char* ErrorMessage(int code);

}  // namespace qurve
