/*
 * Fills the primitive table from the primitive list, with the end cell first so each entry's index
 * equals its PrimitiveId.
 */
#include "runtime/code.h"

namespace qurve {

const PrimitiveInfo kPrimitiveInfo[kPrimitiveCount] = {
    {"end", kControl, 0, 0, kInline, 0},
#define QURVE_PRIMITIVE_INFO(name, kind, listing, needs, leaves, native, scratch) \
  {listing, kind, needs, leaves, native, scratch},
    QURVE_PRIMITIVES(QURVE_PRIMITIVE_INFO)
#undef QURVE_PRIMITIVE_INFO
};

}  // namespace qurve
