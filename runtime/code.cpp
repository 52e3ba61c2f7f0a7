#include "runtime/code.h"

namespace qurve {

const PrimitiveInfo kPrimitiveInfo[kPrimitiveCount] = {
    {"end", kControl, 0, 0, kInline, 0},
#define QURVE_PRIMITIVE_INFO(name, kind, listing, needs, leaves, native, scratch) \
  {listing, kind, needs, leaves, native, scratch},
    QURVE_PRIMITIVES(QURVE_PRIMITIVE_INFO)
#undef QURVE_PRIMITIVE_INFO
};

const PrimitiveId OperatorPrimitives[kOperatorCodeCount] = {
    kPrimNop,                                             // 0: no symbol
    kPrimAdd, kPrimSub, kPrimMul, kPrimDiv, kPrimMod,     // 1..5  + - * / %
    kPrimPow, kPrimShl, kPrimShr,                         // 6..8  ^ << >>
    kPrimLt, kPrimGt, kPrimEq, kPrimLe, kPrimGe, kPrimNe,  // 9..14
    kPrimAnd, kPrimOr,                                    // 15, 16 && ||
    kPrimNeg,                                             // 17 unary minus
    kPrimAbs, kPrimSin, kPrimCos, kPrimAtan, kPrimLog,    // 18..22
    kPrimLn, kPrimLg, kPrimSqrt, kPrimFrac, kPrimExp,     // 23..27
    kPrimNop,                                             // 28 =
    kPrimAdd, kPrimSub, kPrimMul, kPrimDiv, kPrimMod,     // 29..33 += -= *= /= %=
    kPrimPow, kPrimShl, kPrimShr,                         // 34..36 ^= <<= >>=
};

}  // namespace qurve
