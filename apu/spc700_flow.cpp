// Control flow, stack, bit and flag instructions: branches, bit branches,
// CBNE/DBNZ, jumps, calls, returns, PUSH/POP, SET1/CLR1, TSET1/TCLR1, the
// carry-bit instructions and the flag instructions.
#include "apu/spc700_ops.h"

using namespace spc;

namespace {

typedef bool (*Cond)();
inline bool c_always() { return true; }
inline bool c_pl() { return !(ZN_ & 0x80); }
inline bool c_mi() { return (ZN_ & 0x80) != 0; }
inline bool c_vc() { return !IAPU.Overflow; }
inline bool c_vs() { return IAPU.Overflow != 0; }
inline bool c_cc() { return !IAPU.Carry; }
inline bool c_cs() { return IAPU.Carry != 0; }
inline bool c_ne() { return ZN_ != 0; }
inline bool c_eq() { return ZN_ == 0; }

template <Cond C>
inline void branch() { branch_if(C(), 2, op1()); }

// The byte is read whether or not the branch is taken.
template <int N, bool Set>
inline void bbit() { branch_if(((KelAPUGetByteZ(op1()) >> N) & 1) == Set, 3, op2()); }

template <class M>
inline void cbne() { branch_if(M::get(M::ea()) != A_, 3, op2()); }

inline void dbnz_dp()
{
    uint8_t d = op1();
    uint8_t v = uint8_t(KelAPUGetByteZ(d) - 1);
    KelAPUSetByteZ(v, d);
    branch_if(v != 0, 3, op2());
}

inline void dbnz_y()
{
    Y_--;
    branch_if(Y_ != 0, 2, op1());
}

// Both table bytes go through the map.
inline void jmp_indexed()
{
    uint32_t t = uint32_t(opw()) + X_;
    uint8_t lo = KelAPUGetByte(t);
    jump(uint16_t(lo | (KelAPUGetByte(t + 1) << 8)));
}

inline void call(int len, uint16_t target)
{
    push16(uint16_t(pc16() + len));
    jump(target);
}

// Vectors come from the RAM under the ROM, shown or not.
inline uint16_t vector_at(int index)
{
    return uint16_t(APU.ExtraRAM[index] | (APU.ExtraRAM[index + 1] << 8));
}

template <int N>
inline void tcall() { call(1, vector_at(30 - 2 * N)); }

// BRK goes through the same vector as TCALL 0.
inline void brk()
{
    push16(uint16_t(pc16() + 1));
    KelAPUPackStatus();
    push8(PSW_);
    PSW_ = uint8_t((PSW_ | APU_BREAK) & ~APU_INTERRUPT);
    jump(vector_at(0x1E));
}

inline void ret()
{
    uint16_t w = pop16();
    APURegisters.PC = w;
    jump(w);
}

inline void restore_status(uint8_t psw)
{
    PSW_ = psw;
    KelAPUUnpackStatus();
    KelAPUSelectDirectPage();
}

inline void reti()
{
    restore_status(pop8());
    ret();
}

inline void push_psw()
{
    KelAPUPackStatus();
    push8(PSW_);
    advance(1);
}

inline void pop_psw()
{
    restore_status(pop8());
    advance(1);
}

template <class R>
inline void push_r() { push8(R::r()); advance(1); }

template <class R>
inline void pop_r() { R::r() = pop8(); advance(1); }

template <int N, bool Set>
inline void bit_dp()
{
    uint8_t d = op1();
    uint8_t v = KelAPUGetByteZ(d);
    KelAPUSetByteZ(Set ? uint8_t(v | (1 << N)) : uint8_t(v & ~(1 << N)), d);
    advance(2);
}

// N and Z as CMP A with the byte; the carry is kept.
template <bool Set>
inline void tbit()
{
    uint32_t a = opw();
    uint8_t v = KelAPUGetByte(a);
    KelAPUSetByte(Set ? uint8_t(v | A_) : uint8_t(v & ~A_), a);
    ZN_ = uint8_t(A_ - v);
    advance(3);
}

// mem.bit: 13-bit address, bit number in the top three bits.
inline uint32_t membit_addr() { return opw() & 0x1FFF; }
inline int membit_bit() { return op2() >> 5; }
inline uint8_t membit_read() { return (KelAPUGetByte(membit_addr()) >> membit_bit()) & 1; }

// OR1 and AND1 read memory only when the carry can still change.
template <bool Not>
inline void or1()
{
    if (!IAPU.Carry)
        IAPU.Carry = membit_read() ^ Not;
    advance(3);
}

template <bool Not>
inline void and1()
{
    if (IAPU.Carry)
        IAPU.Carry = membit_read() ^ Not;
    advance(3);
}

inline void eor1() { IAPU.Carry ^= membit_read(); advance(3); }
inline void mov1_c() { IAPU.Carry = membit_read(); advance(3); }

inline void mov1_mem()
{
    uint32_t a = membit_addr();
    int b = membit_bit();
    uint8_t v = KelAPUGetByte(a);
    KelAPUSetByte(uint8_t((v & ~(1 << b)) | (IAPU.Carry << b)), a);
    advance(3);
}

inline void not1()
{
    uint32_t a = membit_addr();
    KelAPUSetByte(uint8_t(KelAPUGetByte(a) ^ (1 << membit_bit())), a);
    advance(3);
}

inline void set_page(bool on)
{
    PSW_ = uint8_t(on ? (PSW_ | APU_DIRECT_PAGE) : (PSW_ & ~APU_DIRECT_PAGE));
    KelAPUSelectDirectPage();
    advance(1);
}

} // namespace

void Apu00() { advance(1); }
void Apu01() { tcall<0>(); }
void Apu02() { bit_dp<0, true>(); }
void Apu03() { bbit<0, true>(); }
void Apu0A() { or1<false>(); }
void Apu0D() { push_psw(); }
void Apu0E() { tbit<true>(); }
void Apu0F() { brk(); }
void Apu10() { branch<c_pl>(); }
void Apu11() { tcall<1>(); }
void Apu12() { bit_dp<0, false>(); }
void Apu13() { bbit<0, false>(); }
void Apu1F() { jmp_indexed(); }
void Apu20() { set_page(false); }
void Apu21() { tcall<2>(); }
void Apu22() { bit_dp<1, true>(); }
void Apu23() { bbit<1, true>(); }
void Apu2A() { or1<true>(); }
void Apu2D() { push_r<RA>(); }
void Apu2E() { cbne<Dp>(); }
void Apu2F() { branch<c_always>(); }
void Apu30() { branch<c_mi>(); }
void Apu31() { tcall<3>(); }
void Apu32() { bit_dp<1, false>(); }
void Apu33() { bbit<1, false>(); }
void Apu3F() { call(3, opw()); }
void Apu40() { set_page(true); }
void Apu41() { tcall<4>(); }
void Apu42() { bit_dp<2, true>(); }
void Apu43() { bbit<2, true>(); }
void Apu4A() { and1<false>(); }
void Apu4D() { push_r<RX>(); }
void Apu4E() { tbit<false>(); }
void Apu4F() { call(2, uint16_t(0xFF00 | op1())); }
void Apu50() { branch<c_vc>(); }
void Apu51() { tcall<5>(); }
void Apu52() { bit_dp<2, false>(); }
void Apu53() { bbit<2, false>(); }
void Apu5F() { jump(opw()); }
void Apu60() { IAPU.Carry = 0; advance(1); }
void Apu61() { tcall<6>(); }
void Apu62() { bit_dp<3, true>(); }
void Apu63() { bbit<3, true>(); }
void Apu6A() { and1<true>(); }
void Apu6D() { push_r<RY>(); }
void Apu6E() { dbnz_dp(); }
void Apu6F() { ret(); }
void Apu70() { branch<c_vs>(); }
void Apu71() { tcall<7>(); }
void Apu72() { bit_dp<3, false>(); }
void Apu73() { bbit<3, false>(); }
void Apu7F() { reti(); }
void Apu80() { IAPU.Carry = 1; advance(1); }
void Apu81() { tcall<8>(); }
void Apu82() { bit_dp<4, true>(); }
void Apu83() { bbit<4, true>(); }
void Apu8A() { eor1(); }
void Apu8E() { pop_psw(); }
void Apu90() { branch<c_cc>(); }
void Apu91() { tcall<9>(); }
void Apu92() { bit_dp<4, false>(); }
void Apu93() { bbit<4, false>(); }
void ApuA0() { PSW_ |= APU_INTERRUPT; advance(1); }
void ApuA1() { tcall<10>(); }
void ApuA2() { bit_dp<5, true>(); }
void ApuA3() { bbit<5, true>(); }
void ApuAA() { mov1_c(); }
void ApuAE() { pop_r<RA>(); }
void ApuB0() { branch<c_cs>(); }
void ApuB1() { tcall<11>(); }
void ApuB2() { bit_dp<5, false>(); }
void ApuB3() { bbit<5, false>(); }
void ApuC0() { PSW_ &= uint8_t(~APU_INTERRUPT); advance(1); }
void ApuC1() { tcall<12>(); }
void ApuC2() { bit_dp<6, true>(); }
void ApuC3() { bbit<6, true>(); }
void ApuCA() { mov1_mem(); }
void ApuCE() { pop_r<RX>(); }
void ApuD0() { branch<c_ne>(); }
void ApuD1() { tcall<13>(); }
void ApuD2() { bit_dp<6, false>(); }
void ApuD3() { bbit<6, false>(); }
void ApuDE() { cbne<DpX>(); }
void ApuE0() { IAPU.Overflow = 0; set_half(false); advance(1); }
void ApuE1() { tcall<14>(); }
void ApuE2() { bit_dp<7, true>(); }
void ApuE3() { bbit<7, true>(); }
void ApuEA() { not1(); }
void ApuED() { IAPU.Carry ^= 1; advance(1); }
void ApuEE() { pop_r<RY>(); }
void ApuF0() { branch<c_eq>(); }
void ApuF1() { tcall<15>(); }
void ApuF2() { bit_dp<7, false>(); }
void ApuF3() { bbit<7, false>(); }
void ApuFE() { dbnz_y(); }
