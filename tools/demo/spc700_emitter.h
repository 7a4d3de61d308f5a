// A tiny SPC700 assembler: one call per instruction, named labels and
// fix-ups, writing straight into a 64 KiB sound-RAM image.
//
// Operands follow the assembly order: destination first. Address operands
// take either a number or a label, optionally with an offset ("song+1").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Emitter {
    // The sound-RAM image being filled; bytes never emitted stay 0.
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    // Per byte: 0 free, 1 emitted, 2 emitted twice (overlapping sections).
    std::vector<uint8_t> used = std::vector<uint8_t>(0x10000, 0);
    uint32_t pc = 0;
    std::map<std::string, uint16_t> labels;
    std::vector<std::string> errors;

    enum FixKind { FIX_REL, FIX_ABS, FIX_LO, FIX_HI };
    struct Fixup {
        uint32_t at;        // address of the byte (or low byte) to patch
        std::string target; // label, optionally "+N"
        FixKind kind;
        uint32_t line_pc;   // address of the instruction, for messages
    };
    std::vector<Fixup> fixups;

    // Sections and data.
    void org(uint32_t address);
    void align(uint32_t boundary);
    void label(const std::string &name);
    void db(uint8_t v);
    void db(const std::vector<uint8_t> &bytes);
    void dw(uint16_t v);
    void dw(const std::string &target);
    // Resolves every fix-up; false (with messages in errors) when a label
    // is missing, defined twice, or a branch cannot reach its target.
    bool finish();
    // Address of a label after finish() (or once it is defined).
    uint16_t address_of(const std::string &name) const;

    // Data movement.
    void mov_a_imm(uint8_t v);
    void mov_x_imm(uint8_t v);
    void mov_y_imm(uint8_t v);
    void mov_a_dp(uint8_t d);
    void mov_x_dp(uint8_t d);
    void mov_y_dp(uint8_t d);
    void mov_a_dpx(uint8_t d);
    void mov_a_abs(const std::string &t);
    void mov_a_absx(const std::string &t);
    void mov_a_absy(const std::string &t);
    void mov_a_dpind_y(uint8_t d); // mov a,[d]+y
    void mov_a_x();
    void mov_a_y();
    void mov_x_a();
    void mov_y_a();
    void mov_sp_x();
    void mov_dp_a(uint8_t d);
    void mov_dp_x(uint8_t d);
    void mov_dp_y(uint8_t d);
    void mov_dpx_a(uint8_t d);
    void mov_abs_a(const std::string &t);
    void mov_absx_a(const std::string &t);
    void mov_xinc_a(); // mov (x)+,a
    void mov_dp_imm(uint8_t d, uint8_t v);
    void mov_dp_imm_lo(uint8_t d, const std::string &t);
    void mov_dp_imm_hi(uint8_t d, const std::string &t);
    void mov_dp_dp(uint8_t dst, uint8_t src);
    void movw_ya_dp(uint8_t d);
    void movw_dp_ya(uint8_t d);
    void push_a();
    void pop_a();
    void push_x();
    void pop_x();

    // Arithmetic and logic.
    void or_a_imm(uint8_t v);
    void and_a_imm(uint8_t v);
    void eor_a_imm(uint8_t v);
    void cmp_a_imm(uint8_t v);
    void cmp_a_dp(uint8_t d);
    void cmp_x_imm(uint8_t v);
    void cmp_y_imm(uint8_t v);
    void adc_a_imm(uint8_t v);
    void adc_a_dp(uint8_t d);
    void adc_a_absx(const std::string &t);
    void sbc_a_imm(uint8_t v);
    void or_dp_dp(uint8_t dst, uint8_t src);
    void or_dp_imm(uint8_t d, uint8_t v);
    void inc_a();
    void dec_a();
    void inc_x();
    void inc_y();
    void dec_x();
    void inc_dp(uint8_t d);
    void dec_dp(uint8_t d);
    void asl_a();
    void lsr_a();
    void xcn_a();
    void addw_ya_dp(uint8_t d);
    void incw_dp(uint8_t d);
    void mul_ya();
    void clrc();
    void setc();
    void clrp();
    void nop();

    // Flow.
    void bra(const std::string &t);
    void beq(const std::string &t);
    void bne(const std::string &t);
    void bcs(const std::string &t);
    void bcc(const std::string &t);
    void bmi(const std::string &t);
    void bpl(const std::string &t);
    void bbs(uint8_t d, int bit, const std::string &t);
    void bbc(uint8_t d, int bit, const std::string &t);
    void cbne_dp(uint8_t d, const std::string &t);
    void dbnz_dp(uint8_t d, const std::string &t);
    void dbnz_y(const std::string &t);
    void jmp(const std::string &t);
    void call(const std::string &t);
    void ret();
    void set1(uint8_t d, int bit);
    void clr1(uint8_t d, int bit);

private:
    uint32_t insn_pc = 0;
    void put(uint8_t v);
    void op(uint8_t opcode);
    void rel(const std::string &t);
    void abs16(const std::string &t);
    void fix(FixKind kind, const std::string &t);
    bool resolve(const std::string &target, uint32_t &value) const;
};
