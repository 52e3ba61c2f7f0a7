// The x86-64 encoder: the memory operand forms it picks for each base
// register and displacement, checked against the bytes an assembler gives.
#include "runtime/native/encoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace qurve::native {
namespace {

template <class Write>
std::vector<uint8_t> Encode(Write write) {
  uint8_t bytes[64];
  CodeBuffer c{bytes, sizeof bytes};
  write(&c);
  return std::vector<uint8_t>(bytes, bytes + c.at);
}

TEST(Encoder, MemoryOperandForms) {
  using V = std::vector<uint8_t>;
  // rbx: no displacement, disp8, disp32 (a negative one too)
  EXPECT_EQ(Encode([](CodeBuffer* c) { FldTbyte(c, {kRbx, 0}); }), (V{0xDB, 0x2B}));
  EXPECT_EQ(Encode([](CodeBuffer* c) { FldTbyte(c, {kRbx, 100}); }), (V{0xDB, 0x6B, 100}));
  EXPECT_EQ(Encode([](CodeBuffer* c) {
              FstpTbyte(c, {kRbx, 0x12345});
            }),
            (V{0xDB, 0xBB, 0x45, 0x23, 0x01, 0x00}));
  EXPECT_EQ(Encode([](CodeBuffer* c) {
              FstpTbyte(c, {kRbx, -200});
            }),
            (V{0xDB, 0xBB, 0x38, 0xFF, 0xFF, 0xFF}));
  // r12 and rsp need a SIB byte; r13 always a displacement
  EXPECT_EQ(Encode([](CodeBuffer* c) { FldTbyte(c, {kR12, 0}); }), (V{0x41, 0xDB, 0x2C, 0x24}));
  EXPECT_EQ(Encode([](CodeBuffer* c) {
              FstpTbyte(c, {kR12, 40});
            }),
            (V{0x41, 0xDB, 0x7C, 0x24, 40}));
  EXPECT_EQ(Encode([](CodeBuffer* c) { FldTbyte(c, {kRsp, 16}); }), (V{0xDB, 0x6C, 0x24, 0x10}));
  EXPECT_EQ(Encode([](CodeBuffer* c) { FistpDword(c, {kR13, 0}); }), (V{0x41, 0xDB, 0x5D, 0x00}));
  EXPECT_EQ(Encode([](CodeBuffer* c) {
              CmpByte(c, {kRsp, 28}, 0);
            }),
            (V{0x80, 0x7C, 0x24, 0x1C, 0x00}));
  EXPECT_EQ(Encode([](CodeBuffer* c) { CmpByte(c, {kRax, 0}, 0); }), (V{0x80, 0x38, 0x00}));
  EXPECT_EQ(Encode([](CodeBuffer* c) {
              Lea64(c, kRdi, {kR12, 30});
            }),
            (V{0x49, 0x8D, 0x7C, 0x24, 30}));
}

TEST(Encoder, RegisterFormsAndJumps) {
  using V = std::vector<uint8_t>;
  EXPECT_EQ(Encode([](CodeBuffer* c) { Mov64(c, kR13, kRdx); }), (V{0x49, 0x89, 0xD5}));
  EXPECT_EQ(Encode([](CodeBuffer* c) {
              Push(c, kR12);
              Pop(c, kRbx);
            }),
            (V{0x41, 0x54, 0x5B}));
  EXPECT_EQ(Encode([](CodeBuffer* c) { MovAbs(c, kR12, 0x1122334455667788ull); }),
            (V{0x49, 0xBC, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
  // The row loop's counters and frame fields, with the REX bits of r8..r15
  EXPECT_EQ(Encode([](CodeBuffer* c) {
              MovDwordTo(c, {kRsp, 24}, kRcx);
              MovByteTo(c, {kRsp, 28}, kR8);
              AddImm8(c, kR13, 12);
              AddImm8(c, kR15, 1, false);
              CmpDword(c, kR15, {kRsp, 24});
              ShlImm8(c, kRdx, 40);
              Xor32(c, kR15, kR15);
              MovDwordFrom(c, kRax, {kRsp, 28});
              MovDwordTo(c, {kR13, 4}, kRax);
            }),
            (V{0x89, 0x4C, 0x24, 0x18, 0x44, 0x88, 0x44, 0x24, 0x1C, 0x49, 0x83, 0xC5, 0x0C,
               0x41, 0x83, 0xC7, 0x01, 0x44, 0x3B, 0x7C, 0x24, 0x18, 0x48, 0xC1, 0xE2, 0x28,
               0x45, 0x31, 0xFF, 0x8B, 0x44, 0x24, 0x1C, 0x41, 0x89, 0x45, 0x04}));
  EXPECT_EQ(Encode([](CodeBuffer* c) { Test32(c, kR15); }), (V{0x45, 0x85, 0xFF}));
  // A jump lands where the code is when Land is called, relative to its end.
  EXPECT_EQ(Encode([](CodeBuffer* c) {
              size_t hole = Jcc(c, kEqual);
              Fldz(c);
              c->Land(hole);
              size_t near = JccShort(c, kParity);
              Fld1(c);
              c->LandShort(near);
            }),
            (V{0x0F, 0x84, 2, 0, 0, 0, 0xD9, 0xEE, 0x7A, 2, 0xD9, 0xE8}));
  // A full buffer is reported, never overrun.
  uint8_t two[2];
  CodeBuffer small{two, sizeof two};
  Fldz(&small);
  EXPECT_FALSE(small.full);
  Fld1(&small);
  EXPECT_TRUE(small.full);
}

}  // namespace
}  // namespace qurve::native
