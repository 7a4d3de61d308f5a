// Building blocks of the opcode handlers: instruction-stream fetches, the
// addressing modes, the stack, and the operations each written once. Every
// handler is one line of apu/spc700_map.def joining an operation to a mode.
// Private to the three handler files; their register shorthands below end
// with apu/spc700_handlers.h, the last include of each.
#pragma once

#include <cstdint>

#include "apu/apu.h"
#include "apu/memory.h"
#include "apu/spc700.h"
#include "apu/spc700_cycles.h"

namespace spc {

// ---- registers and instruction stream ----

// Register shorthands of the handler files.
#define A_ APURegisters.YA.B.A
#define Y_ APURegisters.YA.B.Y
#define X_ APURegisters.X
#define SP_ APURegisters.SP
#define PSW_ APURegisters.PSW
#define ZN_ IAPU.ZeroNegative

inline uint16_t pc16() { return uint16_t(IAPU.PCPtr - IAPU.RAM); }
// Operand bytes wrap with the program counter past $FFFF; the straight
// fetch is the common case and keeps the PC chain short.
template <int K>
inline uint8_t operand()
{
    if (__builtin_expect(IAPU.PCPtr < IAPU.RAM + (0x10000 - K), 1))
        return IAPU.PCPtr[K];
    return IAPU.RAM[uint16_t(pc16() + K)];
}
inline uint8_t op1() { return operand<1>(); }
inline uint8_t op2() { return operand<2>(); }
inline uint16_t opw() { return uint16_t(op1() | (op2() << 8)); }
inline void advance(int n)
{
    uint8_t *p = IAPU.PCPtr + n;
    if (__builtin_expect(p >= IAPU.RAM + 0x10000, 0))
        p -= 0x10000;
    IAPU.PCPtr = p;
}
inline void jump(uint16_t target) { IAPU.PCPtr = IAPU.RAM + target; }
// Relative branch of an instruction of len bytes with displacement e.
inline void branch_if(bool taken, int len, uint8_t e)
{
    KelApuBranchesTaken += taken; // the cycle-timed run charges taken branches
    IAPU.PCPtr = IAPU.RAM + uint16_t(pc16() + len + (taken ? int8_t(e) : 0));
}

// The value a bit instruction writes or tests for.
enum BitValue { Clear = 0, Set = 1 };

inline void set_half(bool h) { PSW_ = uint8_t((PSW_ & ~APU_HALF_CARRY) | (h ? APU_HALF_CARRY : 0)); }
// Z and N of a 16-bit result in one byte: the high byte carries N in bit 7,
// and OR-ing in 1 for any set bit keeps the byte zero exactly when w is.
inline uint8_t zn16(uint16_t w) { return uint8_t((w >> 8) | (w != 0)); }

// Register selectors for the templates.
struct RA { static uint8_t &r() { return A_; } };
struct RX { static uint8_t &r() { return X_; } };
struct RY { static uint8_t &r() { return Y_; } };
struct RSP { static uint8_t &r() { return SP_; } };

// ---- addressing modes: ea() from the stream, get/set through the map ----

// Pointer of [dp+X] and [dp]+Y: raw RAM, both bytes inside the direct page.
inline uint16_t dp_pointer(uint8_t q)
{
    // Either byte may be a counter: all of them count as read.
    KelApuReadCounter |= uint8_t(q >= 0xFC && IAPU.DirectPage == IAPU.RAM ? 7 : 0);
    return uint16_t(IAPU.DirectPage[q] | (IAPU.DirectPage[uint8_t(q + 1)] << 8));
}

struct DpKind {
    typedef uint8_t Ea;
    static uint8_t get(Ea e) { return KelAPUGetByteZ(e); }
    static void set(uint8_t v, Ea e) { KelAPUSetByteZ(v, e); }
};
struct AbsKind {
    typedef uint32_t Ea;
    static uint8_t get(Ea e) { return KelAPUGetByte(e); }
    static void set(uint8_t v, Ea e) { KelAPUSetByte(v, e); }
};
struct Imm {
    typedef uint8_t Ea;
    enum { len = 2 };
    static Ea ea() { return op1(); }
    static uint8_t get(Ea e) { return e; }
};
struct Dp : DpKind { enum { len = 2 }; static Ea ea() { return op1(); } };
struct DpX : DpKind { enum { len = 2 }; static Ea ea() { return uint8_t(op1() + X_); } };
struct DpY : DpKind { enum { len = 2 }; static Ea ea() { return uint8_t(op1() + Y_); } };
struct IndX : DpKind { enum { len = 1 }; static Ea ea() { return X_; } };
struct Abs : AbsKind { enum { len = 3 }; static Ea ea() { return opw(); } };
struct AbsX : AbsKind { enum { len = 3 }; static Ea ea() { return uint32_t(opw()) + X_; } };
struct AbsY : AbsKind { enum { len = 3 }; static Ea ea() { return uint32_t(opw()) + Y_; } };
struct IdxInd : AbsKind { enum { len = 2 }; static Ea ea() { return dp_pointer(uint8_t(op1() + X_)); } };
struct IndIdx : AbsKind { enum { len = 2 }; static Ea ea() { return uint32_t(dp_pointer(op1())) + Y_; } };

// Memory-destination shapes of the ALU group: fetch source m, destination r
// and the destination offset d, in the order the hardware reads them.
struct DpDp {
    enum { len = 3 };
    static void fetch(uint8_t &m, uint8_t &r, uint8_t &d)
    {
        uint8_t s = op1();
        d = op2();
        m = KelAPUGetByteZ(s);
        r = KelAPUGetByteZ(d);
    }
};
struct DpImm {
    enum { len = 3 };
    static void fetch(uint8_t &m, uint8_t &r, uint8_t &d)
    {
        m = op1();
        d = op2();
        r = KelAPUGetByteZ(d);
    }
};
struct XY {
    enum { len = 1 };
    static void fetch(uint8_t &m, uint8_t &r, uint8_t &d)
    {
        d = X_;
        r = KelAPUGetByteZ(X_);
        m = KelAPUGetByteZ(Y_);
    }
};

// ---- stack: page 1, raw RAM ----

inline void push8(uint8_t v)
{
    kel_log_store(uint16_t(0x100 + SP_), IAPU.RAM[0x100 + SP_], v);
    IAPU.RAM[0x100 + SP_] = v;
    SP_--;
}
inline uint8_t pop8() { SP_++; return IAPU.RAM[0x100 + SP_]; }
// High byte first, so both bytes stay in page 1 at any SP.
inline void push16(uint16_t w) { push8(uint8_t(w >> 8)); push8(uint8_t(w)); }
inline uint16_t pop16() { uint8_t lo = pop8(); return uint16_t(lo | (pop8() << 8)); }

// ---- 8-bit operations: return the result, set C/V/H themselves ----

typedef uint8_t (*Op2)(uint8_t r, uint8_t m);
typedef uint8_t (*Op1)(uint8_t v);

inline uint8_t op_or(uint8_t r, uint8_t m) { return r | m; }
inline uint8_t op_and(uint8_t r, uint8_t m) { return r & m; }
inline uint8_t op_eor(uint8_t r, uint8_t m) { return r ^ m; }
inline uint8_t op_cmp(uint8_t r, uint8_t m)
{
    IAPU.Carry = r >= m;
    return uint8_t(r - m);
}
inline uint8_t op_adc(uint8_t r, uint8_t m)
{
    unsigned s = unsigned(r) + m + IAPU.Carry;
    uint8_t res = uint8_t(s);
    set_half(((r & 0x0F) + (m & 0x0F) + IAPU.Carry) > 0x0F);
    IAPU.Carry = s > 0xFF;
    // V: the operands share a sign (~(r ^ m)) and the result has the other.
    IAPU.Overflow = ((~(r ^ m) & (m ^ res)) >> 7) & 1;
    return res;
}
// r - m - borrow is r + ~m + carry.
inline uint8_t op_sbc(uint8_t r, uint8_t m) { return op_adc(r, uint8_t(~m)); }

// DIV YA,X: A = quotient, Y = remainder, with H, V, N and Z. The divider
// gives the true quotient only while it fits in 9 bits; past that it
// produces the hardware's characteristic wrong values.
inline void op_div_ya_x()
{
    const unsigned ya = APURegisters.YA.W, x = X_, y = Y_;
    // H compares the low digits of Y and X. V: YA / X >= 256 exactly when
    // Y >= X, so V says the quotient does not fit in A.
    set_half((y & 0x0F) >= (x & 0x0F));
    IAPU.Overflow = y >= x;
    unsigned q, r;
    if (y < 2 * x) {
        // Quotient below 512: the shift-and-subtract steps get it right
        // (its ninth bit is lost in A).
        q = ya / x;
        r = ya % x;
    } else {
        // Y >= 2X (and always for X = 0): the steps run out of quotient
        // bits and count down from 255 instead, dividing what lies above
        // 512X by 256 - X. Y >= 2X makes ya >= 512x, so nothing wraps, and
        // 256 - x is never 0. Only the low bytes of q and r are kept.
        q = 255 - (ya - 512 * x) / (256 - x);
        r = x + (ya - 512 * x) % (256 - x);
    }
    A_ = uint8_t(q);
    Y_ = uint8_t(r);
    ZN_ = A_;
}

inline uint8_t op_inc(uint8_t v) { return uint8_t(v + 1); }
inline uint8_t op_dec(uint8_t v) { return uint8_t(v - 1); }
inline uint8_t op_asl(uint8_t v) { IAPU.Carry = v >> 7; return uint8_t(v << 1); }
inline uint8_t op_lsr(uint8_t v) { IAPU.Carry = v & 1; return uint8_t(v >> 1); }
inline uint8_t op_rol(uint8_t v)
{
    uint8_t res = uint8_t((v << 1) | IAPU.Carry);
    IAPU.Carry = v >> 7;
    return res;
}
inline uint8_t op_ror(uint8_t v)
{
    uint8_t res = uint8_t((IAPU.Carry << 7) | (v >> 1));
    IAPU.Carry = v & 1;
    return res;
}
inline uint8_t op_xcn(uint8_t v) { return uint8_t((v >> 4) | (v << 4)); }

// ---- shapes that join an operation to a mode ----

// What a shape does with its result: store it, or keep only the flags.
enum Result { Store, FlagsOnly };

// R = R op M.
template <Op2 Op, class R, class M, Result Res = Store>
inline void alu_r()
{
    uint8_t res = Op(R::r(), M::get(M::ea()));
    ZN_ = res;
    if (Res == Store)
        R::r() = res;
    advance(M::len);
}

// Memory destination: dp,dp / dp,#imm / (X),(Y).
template <Op2 Op, class S, Result Res = Store>
inline void alu_m()
{
    uint8_t m, r, d;
    S::fetch(m, r, d);
    uint8_t res = Op(r, m);
    ZN_ = res;
    if (Res == Store)
        KelAPUSetByteZ(res, d);
    advance(S::len);
}

// The compares: an ALU shape that only sets the flags.
template <class R, class M>
inline void compare_r() { alu_r<op_cmp, R, M, FlagsOnly>(); }
template <class S>
inline void compare_m() { alu_m<op_cmp, S, FlagsOnly>(); }

// Read-modify-write of memory: one read, one write to the same address.
template <Op1 Op, class M>
inline void rmw_m()
{
    typename M::Ea e = M::ea();
    uint8_t res = Op(M::get(e));
    M::set(res, e);
    ZN_ = res;
    advance(M::len);
}

template <Op1 Op, class R>
inline void rmw_r()
{
    R::r() = ZN_ = Op(R::r());
    advance(1);
}

template <class R, class M>
inline void load()
{
    R::r() = ZN_ = M::get(M::ea());
    advance(M::len);
}

template <class M, class R>
inline void store()
{
    M::set(R::r(), M::ea());
    advance(M::len);
}

// Register to register; MOV SP,X alone leaves the flags.
enum TransferFlags { SetFlags, NoFlags };

template <class D, class S, TransferFlags F = SetFlags>
inline void transfer()
{
    D::r() = S::r();
    if (F == SetFlags)
        ZN_ = S::r();
    advance(1);
}

} // namespace spc
