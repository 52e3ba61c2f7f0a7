/*
 * Maps each status code to its message, built from the same X-macro list that numbers the codes,
 * so the two stay aligned.
 */
#include "runtime/status.h"

namespace qurve {

namespace {

const char* const kMessages[kErrorCodeCount] = {
#define QURVE_ERROR_MESSAGE(name, message) message,
    QURVE_STATUS_CODES(QURVE_ERROR_MESSAGE)
#undef QURVE_ERROR_MESSAGE
};

}  // namespace

const char* ErrorMessage(int code) {
  if (code < 0 || code >= kErrorCodeCount) return "Unknown error";
  return kMessages[code];
}

}  // namespace qurve
