/*
 * Assembles SPC700 instructions and data directly into a RAM image. Instruction methods write an
 * opcode, which also records where the instruction starts, and then any operand bytes at the
 * advancing pc. An operand that names a label is written as zero and remembered as a fixup, so
 * code can refer to labels defined later. Once everything is emitted, finish() must run to patch
 * those operands, and its result must be checked because errors are collected along the way.
 */
#include "tools/demo/spc700_emitter.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string hex4(uint32_t v)
{
    char text[8];
    // The mask limits the text to five characters and a terminator, which fits the buffer.
    snprintf(text, sizeof text, "$%04X", unsigned(v & 0xFFFF));
    return text;
}

} // namespace

void Emitter::put(uint8_t v)
{
    const uint32_t a = pc & 0xFFFF;
    if (pc > 0xFFFF)
        errors.push_back("code runs past $FFFF");
    else if (used[a] && !(a > 0 && used[a - 1] == 2))
        errors.push_back("byte " + hex4(a) + " emitted twice");
    used[a] = used[a] ? 2 : 1;
    ram[a] = v;
    pc++;
}

void Emitter::op(uint8_t opcode)
{
    // Kept so that a message about an operand can give the address of its instruction.
    insn_pc = pc;
    put(opcode);
}

void Emitter::fix(FixKind kind, const std::string &t)
{
    // Records the current pc as the operand's address, so this must run before the placeholder is
    // written.
    fixups.push_back({pc, t, kind, insn_pc});
}

void Emitter::rel(const std::string &t)
{
    fix(FIX_REL, t);
    put(0);
}

void Emitter::abs16(const std::string &t)
{
    fix(FIX_ABS, t);
    put(0);
    put(0);
}

void Emitter::org(uint32_t address) { pc = address; }

void Emitter::align(uint32_t boundary)
{
    // Rounds up, leaving an aligned pc alone: with boundary $100, $0234 becomes $0300. The
    // boundary must not be zero, and skipped bytes are not marked as used.
    pc = (pc + boundary - 1) / boundary * boundary;
}

void Emitter::label(const std::string &name)
{
    if (labels.count(name))
        errors.push_back("label '" + name + "' defined twice");
    // A repeated name is an error, and the later address replaces the earlier one.
    labels[name] = uint16_t(pc);
}

void Emitter::db(uint8_t v) { put(v); }

void Emitter::db(const std::vector<uint8_t> &bytes)
{
    for (uint8_t b : bytes)
        put(b);
}

void Emitter::dw(uint16_t v)
{
    put(uint8_t(v));
    put(uint8_t(v >> 8));
}

void Emitter::dw(const std::string &target)
{
    // A data word has no opcode to set this, and without it an undefined label would be reported
    // at the previous instruction.
    insn_pc = pc;
    abs16(target);
}

bool Emitter::resolve(const std::string &target, uint32_t &value) const
{
    std::string name = target;
    long offset = 0;
    const size_t plus = target.find('+');
    if (plus != std::string::npos) {
        name = target.substr(0, plus);
        // Base 0 accepts decimal or 0x offsets, so "table+1" is the byte after the label. A label
        // name must not itself contain a plus sign.
        offset = strtol(target.c_str() + plus + 1, nullptr, 0);
    }
    auto it = labels.find(name);
    if (it == labels.end())
        return false;
    value = uint32_t(it->second + offset) & 0xFFFF;
    return true;
}

uint16_t Emitter::address_of(const std::string &name) const
{
    uint32_t v = 0;
    // An unknown name yields 0 without recording an error. A known label can be looked up before
    // finish() runs.
    resolve(name, v);
    return uint16_t(v);
}

bool Emitter::finish()
{
    for (const Fixup &f : fixups) {
        uint32_t v = 0;
        if (!resolve(f.target, v)) {
            errors.push_back("undefined label '" + f.target + "' at " + hex4(f.line_pc));
            // The zero placeholder stays, and the loop goes on so that all undefined labels are
            // reported together.
            continue;
        }
        switch (f.kind) {
        case FIX_REL: {
            // The displacement is always the instruction's last byte.
            const long d = long(v) - long(f.at + 1);
            if (d < -128 || d > 127)
                errors.push_back("branch at " + hex4(f.line_pc) + " cannot reach '" + f.target +
                                 "'");
            ram[f.at & 0xFFFF] = uint8_t(d);
            break;
        }
        case FIX_ABS:
            ram[f.at & 0xFFFF] = uint8_t(v);
            ram[(f.at + 1) & 0xFFFF] = uint8_t(v >> 8);
            break;
        case FIX_LO: ram[f.at & 0xFFFF] = uint8_t(v); break;
        case FIX_HI: ram[f.at & 0xFFFF] = uint8_t(v >> 8); break;
        }
    }
    return errors.empty();
}

// Data movement.
void Emitter::mov_a_imm(uint8_t v) { op(0xE8); put(v); }
void Emitter::mov_x_imm(uint8_t v) { op(0xCD); put(v); }
void Emitter::mov_y_imm(uint8_t v) { op(0x8D); put(v); }
void Emitter::mov_a_dp(uint8_t d) { op(0xE4); put(d); }
void Emitter::mov_x_dp(uint8_t d) { op(0xF8); put(d); }
void Emitter::mov_y_dp(uint8_t d) { op(0xEB); put(d); }
void Emitter::mov_a_dpx(uint8_t d) { op(0xF4); put(d); }
void Emitter::mov_a_abs(const std::string &t) { op(0xE5); abs16(t); }
void Emitter::mov_a_absx(const std::string &t) { op(0xF5); abs16(t); }
void Emitter::mov_a_absy(const std::string &t) { op(0xF6); abs16(t); }
void Emitter::mov_a_dpind_y(uint8_t d) { op(0xF7); put(d); }
void Emitter::mov_a_x() { op(0x7D); }
void Emitter::mov_a_y() { op(0xDD); }
void Emitter::mov_x_a() { op(0x5D); }
void Emitter::mov_y_a() { op(0xFD); }
void Emitter::mov_sp_x() { op(0xBD); }
void Emitter::mov_dp_a(uint8_t d) { op(0xC4); put(d); }
void Emitter::mov_dp_x(uint8_t d) { op(0xD8); put(d); }
void Emitter::mov_dp_y(uint8_t d) { op(0xCB); put(d); }
void Emitter::mov_dpx_a(uint8_t d) { op(0xD4); put(d); }
void Emitter::mov_abs_a(const std::string &t) { op(0xC5); abs16(t); }
void Emitter::mov_absx_a(const std::string &t) { op(0xD5); abs16(t); }
void Emitter::mov_xinc_a() { op(0xAF); }
// The machine encoding puts the source before the destination, the reverse of the parameter order;
// the other two-operand direct-page forms do the same.
void Emitter::mov_dp_imm(uint8_t d, uint8_t v) { op(0x8F); put(v); put(d); }

void Emitter::mov_dp_imm_lo(uint8_t d, const std::string &t)
{
    op(0x8F);
    // The fixup belongs to the immediate byte, so it is recorded before that byte and the
    // direct-page address follows. Using this at d and the high form at d + 1 builds a pointer for
    // mov_a_dpind_y.
    fix(FIX_LO, t);
    put(0);
    put(d);
}

void Emitter::mov_dp_imm_hi(uint8_t d, const std::string &t)
{
    op(0x8F);
    fix(FIX_HI, t);
    put(0);
    put(d);
}

void Emitter::mov_dp_dp(uint8_t dst, uint8_t src) { op(0xFA); put(src); put(dst); }
// A pairs with the byte at d and Y with the one at d + 1, so A is the low half.
void Emitter::movw_ya_dp(uint8_t d) { op(0xBA); put(d); }
void Emitter::movw_dp_ya(uint8_t d) { op(0xDA); put(d); }
void Emitter::push_a() { op(0x2D); }
void Emitter::pop_a() { op(0xAE); }
void Emitter::push_x() { op(0x4D); }
void Emitter::pop_x() { op(0xCE); }

// Arithmetic and logic.
void Emitter::or_a_imm(uint8_t v) { op(0x08); put(v); }
void Emitter::and_a_imm(uint8_t v) { op(0x28); put(v); }
void Emitter::eor_a_imm(uint8_t v) { op(0x48); put(v); }
void Emitter::cmp_a_imm(uint8_t v) { op(0x68); put(v); }
void Emitter::cmp_a_dp(uint8_t d) { op(0x64); put(d); }
void Emitter::cmp_x_imm(uint8_t v) { op(0xC8); put(v); }
void Emitter::cmp_y_imm(uint8_t v) { op(0xAD); put(v); }
// Adds the carry as well, so a plain addition needs clrc first.
void Emitter::adc_a_imm(uint8_t v) { op(0x88); put(v); }
void Emitter::adc_a_dp(uint8_t d) { op(0x84); put(d); }
void Emitter::adc_a_absx(const std::string &t) { op(0x95); abs16(t); }
// A clear carry means a borrow, so a plain subtraction needs setc first.
void Emitter::sbc_a_imm(uint8_t v) { op(0xA8); put(v); }
void Emitter::or_dp_dp(uint8_t dst, uint8_t src) { op(0x09); put(src); put(dst); }
void Emitter::or_dp_imm(uint8_t d, uint8_t v) { op(0x18); put(v); put(d); }
void Emitter::inc_a() { op(0xBC); }
void Emitter::dec_a() { op(0x9C); }
void Emitter::inc_x() { op(0x3D); }
void Emitter::inc_y() { op(0xFC); }
void Emitter::dec_x() { op(0x1D); }
void Emitter::inc_dp(uint8_t d) { op(0xAB); put(d); }
void Emitter::dec_dp(uint8_t d) { op(0x8B); put(d); }
void Emitter::asl_a() { op(0x1C); }
void Emitter::lsr_a() { op(0x5C); }
void Emitter::xcn_a() { op(0x9F); }
void Emitter::addw_ya_dp(uint8_t d) { op(0x7A); put(d); }
void Emitter::incw_dp(uint8_t d) { op(0x3A); put(d); }
// The 16-bit product of Y and A replaces both, with the high byte in Y.
void Emitter::mul_ya() { op(0xCF); }
void Emitter::clrc() { op(0x60); }
void Emitter::setc() { op(0x80); }
void Emitter::clrp() { op(0x20); }
void Emitter::nop() { op(0x00); }

// Flow.
void Emitter::bra(const std::string &t) { op(0x2F); rel(t); }
void Emitter::beq(const std::string &t) { op(0xF0); rel(t); }
void Emitter::bne(const std::string &t) { op(0xD0); rel(t); }
void Emitter::bcs(const std::string &t) { op(0xB0); rel(t); }
void Emitter::bcc(const std::string &t) { op(0x90); rel(t); }
void Emitter::bmi(const std::string &t) { op(0x30); rel(t); }
void Emitter::bpl(const std::string &t) { op(0x10); rel(t); }
void Emitter::bbs(uint8_t d, int bit, const std::string &t)
{
    // The bit number sits in the opcode's top three bits: bit 3 gives $03 + $60 = $63. The
    // displacement must come last, since finish() measures from the byte after it.
    op(uint8_t(0x03 + 0x20 * (bit & 7)));
    put(d);
    rel(t);
}

void Emitter::bbc(uint8_t d, int bit, const std::string &t)
{
    op(uint8_t(0x13 + 0x20 * (bit & 7)));
    put(d);
    rel(t);
}

void Emitter::cbne_dp(uint8_t d, const std::string &t) { op(0x2E); put(d); rel(t); }
void Emitter::dbnz_dp(uint8_t d, const std::string &t) { op(0x6E); put(d); rel(t); }
void Emitter::dbnz_y(const std::string &t) { op(0xFE); rel(t); }
void Emitter::jmp(const std::string &t) { op(0x5F); abs16(t); }
void Emitter::call(const std::string &t) { op(0x3F); abs16(t); }
void Emitter::ret() { op(0x6F); }
// The bit number is encoded as in the bit branches: bit 2 gives $42 here and $52 for clr1.
void Emitter::set1(uint8_t d, int bit) { op(uint8_t(0x02 + 0x20 * (bit & 7))); put(d); }
void Emitter::clr1(uint8_t d, int bit) { op(uint8_t(0x12 + 0x20 * (bit & 7))); put(d); }
