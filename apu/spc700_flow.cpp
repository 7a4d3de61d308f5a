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
template <int N, BitValue V>
inline void bbit() { branch_if(((KelAPUGetByteZ(op1()) >> N) & 1) == V, 3, op2()); }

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

// TCALL n's vector is at $FFDE - 2n, offset $1E - 2n of the RAM from $FFC0.
template <int N>
inline void tcall() { call(1, vector_at(0x1E - 2 * N)); }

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

template <int N, BitValue V>
inline void bit_dp()
{
    uint8_t d = op1();
    uint8_t v = KelAPUGetByteZ(d);
    KelAPUSetByteZ(V == Set ? uint8_t(v | (1 << N)) : uint8_t(v & ~(1 << N)), d);
    advance(2);
}

// N and Z as CMP A with the byte; the carry is kept.
template <BitValue V>
inline void tbit()
{
    uint32_t a = opw();
    uint8_t v = KelAPUGetByte(a);
    KelAPUSetByte(V == Set ? uint8_t(v | A_) : uint8_t(v & ~A_), a);
    ZN_ = uint8_t(A_ - v);
    advance(3);
}

// mem.bit: 13-bit address, bit number in the top three bits.
inline uint32_t membit_addr() { return opw() & 0x1FFF; }
inline int membit_bit() { return op2() >> 5; }
inline uint8_t membit_read() { return (KelAPUGetByte(membit_addr()) >> membit_bit()) & 1; }

// The memory bit as it is, or its complement (the /mem.bit forms).
enum Sense { Direct = 0, Inverted = 1 };

// OR1 and AND1 read memory only when the carry can still change.
template <Sense S>
inline void or1()
{
    if (!IAPU.Carry)
        IAPU.Carry = membit_read() ^ S;
    advance(3);
}

template <Sense S>
inline void and1()
{
    if (IAPU.Carry)
        IAPU.Carry = membit_read() ^ S;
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

inline void set_page(BitValue v)
{
    PSW_ = uint8_t(v == Set ? (PSW_ | APU_DIRECT_PAGE) : (PSW_ & ~APU_DIRECT_PAGE));
    KelAPUSelectDirectPage();
    advance(1);
}

} // namespace

// This family's handlers, from the opcode map.
#define KEL_APU_FAMILY_FLOW KEL_APU_HANDLER
#include "apu/spc700_handlers.h"
