// The x86-64 encoder of the native translation: a bounded code buffer and
// one function per instruction form it uses, each named after its mnemonic.
// Nothing here knows about formulas; the emitter (emitter.cpp) strings these
// together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace qurve::native {

// The code being written. A write past the end sets `full` instead of
// writing, so the emitter can test once at the end.
struct CodeBuffer {
  uint8_t* base;
  size_t size;
  size_t at = 0;
  bool full = false;

  void Byte(uint8_t b) {
    if (at < size)
      base[at++] = b;
    else
      full = true;
  }
  void Bytes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Byte(b);
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void PadTo(size_t offset) {
    while (at < offset) Byte(0xCC);  // int3
  }
  // A rel32 field to be filled by Land (here, later) or PatchRel.
  size_t Hole() {
    size_t h = at;
    U32(0);
    return h;
  }
  void Land(size_t hole) { PatchRel(hole, at); }
  void PatchRel(size_t hole, size_t to) {
    if (hole + 4 > size) return;
    uint32_t rel = static_cast<uint32_t>(static_cast<int64_t>(to) - static_cast<int64_t>(hole + 4));
    std::memcpy(base + hole, &rel, 4);
  }
  // A rel8 field, for short forward jumps over a few bytes.
  size_t ShortHole() {
    Byte(0);
    return at - 1;
  }
  void LandShort(size_t hole) {
    if (hole < size) base[hole] = static_cast<uint8_t>(at - hole - 1);
  }
  // A disp32 that reaches `target` (an offset in the buffer) from the end of
  // the instruction, when the field is its last four bytes.
  void RipTo(size_t target) {
    U32(static_cast<uint32_t>(static_cast<int64_t>(target) - static_cast<int64_t>(at + 4)));
  }
};

// ---------------------------------------------------------------------------
// Operands.

enum Reg : uint8_t {
  kRax = 0,
  kRcx = 1,
  kRdx = 2,
  kRbx = 3,
  kRsp = 4,
  kRbp = 5,
  kRsi = 6,
  kRdi = 7,
  kR8 = 8,
  kR12 = 12,
  kR13 = 13,
  kR14 = 14,
  kR15 = 15,
};

// [base + disp]
struct Mem {
  Reg base;
  int32_t disp;
};

// Condition codes (the low nibble of Jcc and SETcc).
enum Cond : uint8_t {
  kBelow = 0x2,
  kEqual = 0x4,
  kNotEqual = 0x5,
  kBelowEqual = 0x6,
  kAbove = 0x7,
  kParity = 0xA,
  kNoParity = 0xB,
};
// The opposite condition: the low bit of the code flips it.
inline Cond Inverse(Cond cc) { return static_cast<Cond>(cc ^ 1); }

// ModRM (with SIB and displacement) of reg/opcode field `r` and a memory
// operand, after the opcode bytes; REX comes before them (RexB).
inline void ModRm(CodeBuffer* c, uint8_t r, Mem m) {
  const uint8_t rm = m.base & 7;
  const bool noDisp = m.disp == 0 && rm != kRbp;  // rbp and r13 need a displacement
  const bool disp8 = m.disp >= -128 && m.disp <= 127;
  const uint8_t mod = noDisp ? 0x00 : disp8 ? 0x40 : 0x80;
  c->Byte(static_cast<uint8_t>(mod | (r << 3) | rm));
  if (rm == kRsp) c->Byte(0x24);  // SIB: base only
  if (noDisp) return;
  if (disp8)
    c->Byte(static_cast<uint8_t>(m.disp));
  else
    c->U32(static_cast<uint32_t>(m.disp));
}

inline void RexB(CodeBuffer* c, Reg base, bool wide = false) {
  if (base >= 8 || wide) c->Byte(static_cast<uint8_t>(0x40 | (wide ? 8 : 0) | (base >= 8 ? 1 : 0)));
}

// REX with the reg field's register too, when any of the three needs it.
inline void RexRB(CodeBuffer* c, Reg reg, Reg base, bool wide = false) {
  if (reg >= 8 || base >= 8 || wide)
    c->Byte(static_cast<uint8_t>(0x40 | (wide ? 8 : 0) | (reg >= 8 ? 4 : 0) | (base >= 8 ? 1 : 0)));
}

// An x87 memory instruction: opcode, /r, [base + disp].
inline void X87Mem(CodeBuffer* c, uint8_t opcode, uint8_t r, Mem m) {
  RexB(c, m.base);
  c->Byte(opcode);
  ModRm(c, r, m);
}

// An x87 memory instruction on [rip + target - end].
inline void X87Rip(CodeBuffer* c, uint8_t opcode, uint8_t r, size_t target) {
  c->Byte(opcode);
  c->Byte(static_cast<uint8_t>((r << 3) | 5));
  c->RipTo(target);
}

// ---------------------------------------------------------------------------
// x87 register forms.

inline void Fld(CodeBuffer* c, int i) { c->Bytes({0xD9, uint8_t(0xC0 + i)}); }   // fld st(i)
inline void Fst(CodeBuffer* c, int i) { c->Bytes({0xDD, uint8_t(0xD0 + i)}); }   // fst st(i)
inline void Fstp(CodeBuffer* c, int i) { c->Bytes({0xDD, uint8_t(0xD8 + i)}); }  // fstp st(i)
inline void Fxch(CodeBuffer* c, int i = 1) {
  c->Bytes({0xD9, uint8_t(0xC8 + i)});
}  // st(0) <-> st(i)
inline void Fldz(CodeBuffer* c) { c->Bytes({0xD9, 0xEE}); }
inline void Fld1(CodeBuffer* c) { c->Bytes({0xD9, 0xE8}); }
inline void Faddp(CodeBuffer* c) { c->Bytes({0xDE, 0xC1}); }  // st(1) += st(0), pop
inline void FaddpTo(CodeBuffer* c, int i) { c->Bytes({0xDE, uint8_t(0xC0 + i)}); }  // st(i) +=
inline void FmulpTo(CodeBuffer* c, int i) { c->Bytes({0xDE, uint8_t(0xC8 + i)}); }  // st(i) *=
inline void Fsubp(CodeBuffer* c) { c->Bytes({0xDE, 0xE9}); }  // st(1) -= st(0), pop
inline void Fmulp(CodeBuffer* c) { c->Bytes({0xDE, 0xC9}); }  // st(1) *= st(0), pop
inline void Fdivp(CodeBuffer* c) { c->Bytes({0xDE, 0xF9}); }  // st(1) /= st(0), pop
// st(0) = st(0) op st(i): the same operation as the popping form on st(1)
// and st(0) with st(0) and st(i) in their places (destination, source).
inline void FaddSt(CodeBuffer* c, int i) { c->Bytes({0xD8, uint8_t(0xC0 + i)}); }
inline void FmulSt(CodeBuffer* c, int i) { c->Bytes({0xD8, uint8_t(0xC8 + i)}); }
inline void FsubSt(CodeBuffer* c, int i) { c->Bytes({0xD8, uint8_t(0xE0 + i)}); }
inline void Fchs(CodeBuffer* c) { c->Bytes({0xD9, 0xE0}); }
inline void Fabs(CodeBuffer* c) { c->Bytes({0xD9, 0xE1}); }
inline void Fsin(CodeBuffer* c) { c->Bytes({0xD9, 0xFE}); }
inline void Fcos(CodeBuffer* c) { c->Bytes({0xD9, 0xFF}); }
inline void Fpatan(CodeBuffer* c) { c->Bytes({0xD9, 0xF3}); }  // st(1) = atan(st(1) / st(0)), pop
inline void Frndint(CodeBuffer* c) { c->Bytes({0xD9, 0xFC}); }
inline void Fsqrt(CodeBuffer* c) { c->Bytes({0xD9, 0xFA}); }
inline void Fxam(CodeBuffer* c) { c->Bytes({0xD9, 0xE5}); }
inline void FnstswAx(CodeBuffer* c) { c->Bytes({0xDF, 0xE0}); }
inline void Fucomi(CodeBuffer* c, int i) { c->Bytes({0xDB, uint8_t(0xE8 + i)}); }  // st(0) ? st(i)
inline void Fucomip(CodeBuffer* c, int i) {
  c->Bytes({0xDF, uint8_t(0xE8 + i)});
}  // st(0) ? st(i), pop
inline void Fcmove(CodeBuffer* c, int i) {
  c->Bytes({0xDA, uint8_t(0xC8 + i)});
}  // st(0) = st(i) if ZF

// ---------------------------------------------------------------------------
// x87 memory forms.

inline void FldTbyte(CodeBuffer* c, Mem m) { X87Mem(c, 0xDB, 5, m); }   // fld tbyte [m]
inline void FstpTbyte(CodeBuffer* c, Mem m) { X87Mem(c, 0xDB, 7, m); }  // fstp tbyte [m]
inline void FistpDword(CodeBuffer* c, Mem m) { X87Mem(c, 0xDB, 3, m); }
inline void FstQword(CodeBuffer* c, Mem m) { X87Mem(c, 0xDD, 2, m); }   // fst qword [m]
inline void FstpQword(CodeBuffer* c, Mem m) { X87Mem(c, 0xDD, 3, m); }  // fstp qword [m]
inline void FldQwordRip(CodeBuffer* c, size_t target) { X87Rip(c, 0xDD, 0, target); }
inline void FaddQwordRip(CodeBuffer* c, size_t target) { X87Rip(c, 0xDC, 0, target); }
inline void FmulQwordRip(CodeBuffer* c, size_t target) { X87Rip(c, 0xDC, 1, target); }
inline void FsubQwordRip(CodeBuffer* c, size_t target) { X87Rip(c, 0xDC, 4, target); }
inline void FdivQwordRip(CodeBuffer* c, size_t target) { X87Rip(c, 0xDC, 6, target); }
inline void FmulDwordRip(CodeBuffer* c, size_t target) { X87Rip(c, 0xD8, 1, target); }

// ---------------------------------------------------------------------------
// Integer forms.

inline void Push(CodeBuffer* c, Reg r) {
  RexB(c, r);
  c->Byte(static_cast<uint8_t>(0x50 + (r & 7)));
}
inline void Pop(CodeBuffer* c, Reg r) {
  RexB(c, r);
  c->Byte(static_cast<uint8_t>(0x58 + (r & 7)));
}
inline void Ret(CodeBuffer* c) { c->Byte(0xC3); }

inline void MovAbs(CodeBuffer* c, Reg r, uint64_t imm) {  // mov r64, imm64
  RexB(c, r, true);
  c->Byte(static_cast<uint8_t>(0xB8 + (r & 7)));
  c->U64(imm);
}
// mov to, from (both 64-bit registers)
inline void Mov64(CodeBuffer* c, Reg to, Reg from) {
  c->Byte(static_cast<uint8_t>(0x48 | (from >= 8 ? 4 : 0) | (to >= 8 ? 1 : 0)));
  c->Bytes({0x89, uint8_t(0xC0 | ((from & 7) << 3) | (to & 7))});
}
inline void MovEsi(CodeBuffer* c, uint32_t imm) {  // mov esi, imm32
  c->Byte(0xBE);
  c->U32(imm);
}
inline void MovZeroExtendEax(CodeBuffer* c) { c->Bytes({0x89, 0xC0}); }  // mov eax, eax
inline void OrRaxRdx(CodeBuffer* c) { c->Bytes({0x48, 0x09, 0xD0}); }
inline void Lea64(CodeBuffer* c, Reg to, Mem m) {
  c->Byte(static_cast<uint8_t>(0x48 | (to >= 8 ? 4 : 0) | (m.base >= 8 ? 1 : 0)));
  c->Byte(0x8D);
  ModRm(c, to & 7, m);
}
inline void SubRsp(CodeBuffer* c, int8_t n) { c->Bytes({0x48, 0x83, 0xEC, uint8_t(n)}); }
inline void AddRsp(CodeBuffer* c, int8_t n) { c->Bytes({0x48, 0x83, 0xC4, uint8_t(n)}); }
// mov byte [m], r8 (the low byte of rcx or r8..r15)
inline void MovByteTo(CodeBuffer* c, Mem m, Reg r) {
  RexRB(c, r, m.base);
  c->Byte(0x88);
  ModRm(c, r & 7, m);
}
// mov byte [m], imm8
inline void MovByteImm(CodeBuffer* c, Mem m, uint8_t imm) {
  RexB(c, m.base);
  c->Byte(0xC6);
  ModRm(c, 0, m);
  c->Byte(imm);
}
// mov dword [m], r32
inline void MovDwordTo(CodeBuffer* c, Mem m, Reg r) {
  RexRB(c, r, m.base);
  c->Byte(0x89);
  ModRm(c, r & 7, m);
}
// mov qword [m], r64
inline void MovQwordTo(CodeBuffer* c, Mem m, Reg r) {
  RexRB(c, r, m.base, true);
  c->Byte(0x89);
  ModRm(c, r & 7, m);
}
// mov r64, qword [m]
inline void MovQwordFrom(CodeBuffer* c, Reg r, Mem m) {
  RexRB(c, r, m.base, true);
  c->Byte(0x8B);
  ModRm(c, r & 7, m);
}
// mov r32, dword [m]
inline void MovDwordFrom(CodeBuffer* c, Reg r, Mem m) {
  RexRB(c, r, m.base);
  c->Byte(0x8B);
  ModRm(c, r & 7, m);
}
// cmp r32, dword [m]
inline void CmpDword(CodeBuffer* c, Reg r, Mem m) {
  RexRB(c, r, m.base);
  c->Byte(0x3B);
  ModRm(c, r & 7, m);
}
// add r64, imm8 (or r32 when not wide)
inline void AddImm8(CodeBuffer* c, Reg r, int8_t imm, bool wide = true) {
  RexB(c, r, wide);
  c->Bytes({0x83, uint8_t(0xC0 | (r & 7)), uint8_t(imm)});
}
// shl r64, imm8
inline void ShlImm8(CodeBuffer* c, Reg r, uint8_t imm) {
  RexB(c, r, true);
  c->Bytes({0xC1, uint8_t(0xE0 | (r & 7)), imm});
}
// xor r32, r32 (zeroes the whole register)
inline void Xor32(CodeBuffer* c, Reg to, Reg from) {
  RexRB(c, from, to);
  c->Bytes({0x31, uint8_t(0xC0 | ((from & 7) << 3) | (to & 7))});
}
// test r32, r32
inline void Test32(CodeBuffer* c, Reg r) {
  RexRB(c, r, r);
  c->Bytes({0x85, uint8_t(0xC0 | ((r & 7) << 3) | (r & 7))});
}
// cmp byte [m], imm8
inline void CmpByte(CodeBuffer* c, Mem m, uint8_t imm) {
  RexB(c, m.base);
  c->Byte(0x80);
  ModRm(c, 7, m);
  c->Byte(imm);
}
inline void CmpEax(CodeBuffer* c, int8_t imm) { c->Bytes({0x83, 0xF8, uint8_t(imm)}); }
inline void TestAlAl(CodeBuffer* c) { c->Bytes({0x84, 0xC0}); }
inline void AndAh(CodeBuffer* c, uint8_t imm) { c->Bytes({0x80, 0xE4, imm}); }
inline void CmpAh(CodeBuffer* c, uint8_t imm) { c->Bytes({0x80, 0xFC, imm}); }
inline void TestAh(CodeBuffer* c, uint8_t imm) { c->Bytes({0xF6, 0xC4, imm}); }
inline void AndAlCl(CodeBuffer* c) { c->Bytes({0x20, 0xC8}); }
inline void OrAlCl(CodeBuffer* c) { c->Bytes({0x08, 0xC8}); }
inline void SetAl(CodeBuffer* c, Cond cc) { c->Bytes({0x0F, uint8_t(0x90 | cc), 0xC0}); }
inline void SetCl(CodeBuffer* c, Cond cc) { c->Bytes({0x0F, uint8_t(0x90 | cc), 0xC1}); }
inline void CallRax(CodeBuffer* c) { c->Bytes({0xFF, 0xD0}); }

// Jumps return their rel32 (or rel8) field for Land, LandShort or PatchRel.
inline size_t Jmp(CodeBuffer* c) {
  c->Byte(0xE9);
  return c->Hole();
}
inline size_t Jcc(CodeBuffer* c, Cond cc) {
  c->Bytes({0x0F, uint8_t(0x80 | cc)});
  return c->Hole();
}
inline size_t JccShort(CodeBuffer* c, Cond cc) {
  c->Byte(static_cast<uint8_t>(0x70 | cc));
  return c->ShortHole();
}

}  // namespace qurve::native
