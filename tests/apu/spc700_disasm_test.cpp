// The disassembler: its lengths are the processor's for all 256 opcodes
// (the timing table's, and where the program counter ends after running
// each one), and a known program reads as written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "apu/memory.h"
#include "apu/reset.h"
#include "apu/spc700.h"
#include "apu/spc700_cycles.h"
#include "apu/spc700_disasm.h"
#include "marks_fixture.h"

namespace {

// Leaves the program counter anywhere, whatever the operands.
bool jumps(int op)
{
    return (op & 0x0F) == 0x01 /* TCALL */ || op == 0x0F /* BRK */ || op == 0x1F || op == 0x3F ||
           op == 0x4F || op == 0x5F || op == 0x6F || op == 0x7F;
}

TEST(Spc700Disasm, LengthsAreTheProcessors)
{
    clear_marks();
    ASSERT_TRUE(KelInitAPU());
    int ran = 0;
    for (int op = 0; op < 256; op++) {
        SCOPED_TRACE(op);
        EXPECT_EQ(KelDisasmLength(uint8_t(op)), KelApuLength[op]) << KelDisasmPattern(uint8_t(op));
        // SLEEP and STOP hold the program counter.
        if (jumps(op) || op == 0xEF || op == 0xFF)
            continue;
        KelResetAPU();
        std::memset(IAPU.RAM, 0, 0x10000);
        KelSetAPUControl(0x00);
        APURegisters.SP = 0xEF;
        // Zero operands: every relative branch, taken or not, lands on the
        // next instruction, and data goes to $0000.
        IAPU.RAM[0x0400] = uint8_t(op);
        IAPU.PCPtr = IAPU.RAM + 0x0400;
        KelApuOpcodes[op]();
        EXPECT_EQ(int(IAPU.PCPtr - IAPU.RAM) - 0x0400, KelDisasmLength(uint8_t(op)))
            << KelDisasmPattern(uint8_t(op));
        ran++;
    }
    EXPECT_EQ(ran, 256 - 16 - 7 - 2);
}

TEST(Spc700Disasm, KnownProgramReadsAsWritten)
{
    const std::vector<uint8_t> program = {
        0x8F, 0x6C, 0xF2,       // $0300
        0xE8, 0x20,             // $0303
        0xC4, 0xF3,             // $0305
        0xFA, 0x12, 0x34,       // $0307
        0x13, 0x05, 0xFD,       // $030A: back to $030A
        0x2F, 0xFE,             // $030D: to itself
        0x3F, 0x00, 0x04,       // $030F
        0xAA, 0x34, 0xA2,       // $0312
        0x4F, 0x20,             // $0315
        0xD7, 0x10,             // $0317
        0x1F, 0x00, 0x05,       // $0319
        0x01,                   // $031C
        0xDA, 0x40,             // $031D
        0x6E, 0x30, 0x02,       // $031F: ahead to $0324
        0xCF,                   // $0322
        0x00,                   // $0323
    };
    const char *want[] = {
        "MOV $F2,#$6C",   "MOV A,#$20",   "MOV $F3,A",      "MOV $34,$12",
        "BBC $05.0,$030A", "BRA $030D",   "CALL $0400",     "MOV1 C,$0234.5",
        "PCALL $FF20",    "MOV [$10]+Y,A", "JMP [$0500+X]", "TCALL 0",
        "MOVW $40,YA",    "DBNZ $30,$0324", "MUL YA",       "NOP",
    };
    static uint8_t ram[0x10000];
    std::memcpy(ram + 0x300, program.data(), program.size());
    uint16_t pc = 0x300;
    std::vector<uint16_t> starts;
    for (const char *w : want) {
        char line[64];
        starts.push_back(pc);
        pc = uint16_t(pc + KelDisassemble(ram, pc, line, sizeof line));
        EXPECT_STREQ(line, w);
    }
    EXPECT_EQ(pc, 0x300 + program.size());
    // Lines above an address: the walk back lands on instruction starts.
    EXPECT_EQ(KelDisasmBack(ram, starts[10], 3), starts[7]);
    EXPECT_EQ(KelDisasmBack(ram, starts[4], 1), starts[3]);
}

} // namespace
