// YA word instructions, MUL, DIV, the decimal adjusts, SLEEP and STOP.
#include "apu/spc700_ops.h"

using namespace spc;

namespace {

#define YA_ APURegisters.YA.W

// The word at d and d + 1 of the direct page; the pair wraps in the page.
inline uint16_t read_word(uint8_t d)
{
    uint8_t lo = KelAPUGetByteZ(d);
    return uint16_t(lo | (KelAPUGetByteZ(uint8_t(d + 1)) << 8));
}

inline void write_word(uint16_t w, uint8_t d)
{
    KelAPUSetByteZ(uint8_t(w), d);
    KelAPUSetByteZ(uint8_t(w >> 8), uint8_t(d + 1));
}

typedef uint16_t (*Op16)(uint16_t ya, uint16_t w);

inline uint16_t op_addw(uint16_t ya, uint16_t w)
{
    uint32_t s = uint32_t(ya) + w;
    uint16_t res = uint16_t(s);
    IAPU.Carry = s > 0xFFFF;
    // V as in the 8-bit add, at bit 15; H is the carry out of bit 11, the
    // low digit of the high byte.
    IAPU.Overflow = ((~(ya ^ w) & (w ^ res)) >> 15) & 1;
    set_half((ya & 0x0FFF) + (w & 0x0FFF) > 0x0FFF);
    return res;
}

inline uint16_t op_subw(uint16_t ya, uint16_t w)
{
    uint16_t res = uint16_t(ya - w);
    IAPU.Carry = ya >= w;
    // V: the operands differ in sign and the result's sign is not ya's. H
    // means no borrow out of bit 11.
    IAPU.Overflow = (((ya ^ w) & (ya ^ res)) >> 15) & 1;
    set_half((ya & 0x0FFF) >= (w & 0x0FFF));
    return res;
}

inline uint16_t op_cmpw(uint16_t ya, uint16_t w)
{
    IAPU.Carry = ya >= w;
    return uint16_t(ya - w);
}

template <Op16 Op, Result Res = Store>
inline void word_op()
{
    uint16_t res = Op(YA_, read_word(op1()));
    ZN_ = zn16(res);
    if (Res == Store)
        YA_ = res;
    advance(2);
}

inline void compare_w() { word_op<op_cmpw, FlagsOnly>(); }

inline void movw_load()
{
    YA_ = read_word(op1());
    ZN_ = zn16(YA_);
    advance(2);
}

inline void movw_store()
{
    write_word(YA_, op1());
    advance(2);
}

template <int Delta>
inline void step_word()
{
    uint8_t d = op1();
    uint16_t w = uint16_t(read_word(d) + Delta);
    write_word(w, d);
    ZN_ = zn16(w);
    advance(2);
}

// N and Z follow Y, the high byte of the product.
inline void mul()
{
    YA_ = uint16_t(Y_ * A_);
    ZN_ = Y_;
    advance(1);
}

inline void div()
{
    op_div_ya_x();
    advance(1);
}

inline bool half() { return (PSW_ & APU_HALF_CARRY) != 0; }

// Decimal adjust after ADC of two packed-BCD bytes. A carry out or a value
// above $99 means the high digit passed 9: adding $60 takes 10 off it
// (mod 16) and the carry keeps the hundred. Then a half carry or a low
// digit above 9 does the same for the low digit with 6. The high test looks
// at A before the low fix, as the hardware does: $9A gives $00, carry set.
inline void daa()
{
    if (IAPU.Carry || A_ > 0x99) {
        A_ += 0x60;
        IAPU.Carry = 1;
    }
    if (half() || (A_ & 0x0F) > 9)
        A_ += 6;
    ZN_ = A_;
    advance(1);
}

// Decimal adjust after SBC, the mirror of DAA: a clear carry is a borrow
// from the high digit, a clear H one from the low digit, and taking 6 off
// that digit skips the six codes $A-$F that the binary borrow went through.
inline void das()
{
    if (!IAPU.Carry || A_ > 0x99) {
        A_ -= 0x60;
        IAPU.Carry = 0;
    }
    if (!half() || (A_ & 0x0F) > 9)
        A_ -= 6;
    ZN_ = A_;
    advance(1);
}

} // namespace

// This family's handlers, from the opcode map.
#define KEL_APU_FAMILY_WORD KEL_APU_HANDLER
#include "apu/spc700_handlers.h"
