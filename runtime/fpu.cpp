/*
 * Out-of-line definitions of the x87 FNINIT, FLDCW and FNSTCW instructions, each a single asm
 * statement.
 */
#include "runtime/fpu.h"

namespace qurve::fpu {

void Fninit() { asm volatile("fninit" ::: "memory"); }

void Fldcw(uint16_t controlWord) { asm volatile("fldcw %0" : : "m"(controlWord) : "memory"); }

uint16_t Fnstcw() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

}  // namespace qurve::fpu
