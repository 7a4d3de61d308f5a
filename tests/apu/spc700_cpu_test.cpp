// SPC700 behaviour the single-instruction vectors cannot see or rarely hit:
// status packing with Z and N in one byte, the mended flag rules, stack
// and pointer wrapping, program-counter wrap, I/O through instructions,
// access marks, and SLEEP/STOP.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "apu/apu.h"
#include "apu/memory.h"
#include "apu/reset.h"
#include "apu/spc700.h"
#include "marks_fixture.h"

namespace {

// Sets up CPU state by hand in RAM, registers and flags, runs a single opcode through its handler,
// then compares registers, status, RAM and access marks with expected values. The fixture supplies
// zeroed RAM, a hidden ROM and a stack pointer of $EF, while small helpers translate between the
// packed status byte and the split flags the handlers use. All state is global and carries over
// between runs inside a test, so status must be set before a run, and marks cleared before a run
// whose marks are counted. The channel numbers select the mark kind: red for execution, green for
// writes, blue for reads.
enum { RED = 0, GREEN = 1, BLUE = 2 };

uint8_t cell(uint16_t a, int channel)
{
    // The cell's place comes from memsurface_cell_offset, so never index the surface by the
    // address itself.
    return memsurface_data[memsurface_cell_offset(a) + channel];
}

int marked_cells(int channel)
{
    int n = 0;
    // The counter is 32 bits wide because a uint16_t could never reach 0x10000 and the loop would
    // not end. Scanning the whole address space also catches a mark at an address the test did not
    // expect.
    for (uint32_t a = 0; a < 0x10000; a++)
        n += cell(uint16_t(a), channel) != 0;
    return n;
}

// Reads the live pointer, not APURegisters.PC, which the return tests check separately. The cast
// reduces the distance modulo $10000.
uint16_t pc() { return uint16_t(IAPU.PCPtr - IAPU.RAM); }

// Places the instruction bytes at addr (wrapping) and runs one instruction.
void run(uint16_t addr, std::initializer_list<uint8_t> bytes)
{
    uint16_t a = addr;
    // Bytes go straight into RAM, past the memory map, so placing code neither triggers I/O
    // registers nor leaves marks.
    for (uint8_t b : bytes)
        IAPU.RAM[a++] = b;
    IAPU.PCPtr = IAPU.RAM + addr;
    exec_marks_check_epoch();
    // The handler is chosen by the byte PCPtr points at, so the pointer must be set first. The
    // handler itself moves the pointer past its operands.
    KelApuOpcodes[*IAPU.PCPtr]();
}

void set_psw(uint8_t psw)
{
    // Writing PSW alone is not enough: handlers work from the split Carry, Overflow and
    // ZeroNegative, and direct-page operands follow the selected page. Both calls are needed to
    // bring these in line with the new byte.
    APURegisters.PSW = psw;
    KelAPUUnpackStatus();
    KelAPUSelectDirectPage();
}

uint8_t packed_psw()
{
    // Until this call PSW may hold stale C, V, Z and N, since instructions update the split
    // copies. It rewrites PSW itself, so the helper is more than a read.
    KelAPUPackStatus();
    return APURegisters.PSW;
}

class Cpu : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_marks();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on an APU that
        // failed to initialise.
        ASSERT_TRUE(KelInitAPU());
        KelResetAPU();
        // Must follow the reset, so that nothing the reset leaves in RAM reaches a test.
        std::memset(IAPU.RAM, 0, 0x10000);
        KelSetAPUControl(0x00); // ROM hidden, timers stopped
        set_psw(0);
        APURegisters.SP = 0xEF;
        clear_marks();
    }
};

TEST_F(Cpu, UnpackKeepsZAndNInOneByte)
{
    // ZeroNegative behaves like a result byte: zero means Z, bit 7 means N. It is built from PSW
    // bit 7, plus 1 when Z is clear, so $80 gives $81 and $02 gives 0. With $82 it becomes $80,
    // which is not zero, so Z is lost.
    struct { uint8_t psw; uint8_t zn, c, v; } cases[] = {
        {0x00, 1, 0, 0}, {0x02, 0, 0, 0}, {0x80, 0x81, 0, 0},
        {0x82, 0x80, 0, 0}, {0x41, 1, 1, 1}, {0xFF, 0x80, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.psw);
        APURegisters.PSW = c.psw;
        KelAPUUnpackStatus();
        EXPECT_EQ(APURegisters.PSW, c.psw);
        EXPECT_EQ(IAPU.ZeroNegative, c.zn);
        EXPECT_EQ(IAPU.Carry, c.c);
        EXPECT_EQ(IAPU.Overflow, c.v);
    }

    // $82: N wins, so BEQ falls through, BNE branches, PUSH PSW stores N only.
    set_psw(0x82);
    run(0x0400, {0xF0, 0x10});
    EXPECT_EQ(pc(), 0x0402);
    // A taken branch counts from the next instruction: $0400 + 2 + $10 = $0412.
    run(0x0400, {0xD0, 0x10});
    EXPECT_EQ(pc(), 0x0412);
    run(0x0400, {0x0D});
    EXPECT_EQ(IAPU.RAM[0x01EF], 0x80);
}

TEST_F(Cpu, PackLeavesPBHIAndFoldsSixteenBitResults)
{
    // $3C sets just P, B, H and I. Packing must keep them and add V ($40), Z ($02) and C ($01),
    // giving $7F.
    APURegisters.PSW = 0x3C;
    IAPU.Carry = 1, IAPU.Overflow = 1, IAPU.ZeroNegative = 0;
    EXPECT_EQ(packed_psw(), 0x7F);

    // A 16-bit result has to fit the one-byte ZeroNegative. $0100 has a zero low byte but must not
    // set Z, N has to come from bit 15, and $0001 must set neither flag.
    struct { uint16_t w; uint8_t nz; } cases[] = {{0x0100, 0x00}, {0x8000, 0x80}, {0x0000, 0x02}, {0x0001, 0x00}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.w);
        APURegisters.PSW = 0;
        IAPU.RAM[0x20] = uint8_t(c.w), IAPU.RAM[0x21] = uint8_t(c.w >> 8);
        run(0x0400, {0xBA, 0x20}); // MOVW YA,$20
        EXPECT_EQ(APURegisters.YA.W, c.w);
        // Only N and Z are compared, because Carry and Overflow were set to 1 above and are not
        // reset in this loop.
        EXPECT_EQ(packed_psw() & 0x82, c.nz);
    }
}

struct FlagCase {
    const char *what;
    uint8_t opcode, operand; // immediate, or the byte at $0020
    uint8_t a, y, x, psw;
    uint8_t want_a, want_y, want_psw;
};

// One-byte and immediate forms whose results the parts of the hardware
// description got wrong (half carry, MUL and DIV flags, DIV results, the
// decimal adjusts).
TEST_F(Cpu, ArithmeticFlagRules)
{
    // MUL takes Z and N from Y alone: $10 * $01 = $0010 leaves Y zero, so Z is set. DIV is
    // ordinary while Y < 2X: $1234 / $10 = $123 remainder 4, so A keeps $23 and V records the lost
    // bit. Otherwise A = 255 - (YA - 512X) / (256 - X) and Y = X plus that remainder. For YA =
    // $AD70 and X = 2, 43376 / 254 is 170 remainder 196, giving A = $55 and Y = $C6.
    const FlagCase cases[] = {
        {"ADC nibble carry", 0x88, 0x01, 0x0F, 0, 0, 0x00, 0x10, 0, 0x08},
        {"ADC carry-in makes the nibble carry", 0x88, 0x01, 0x0E, 0, 0, 0x01, 0x10, 0, 0x08},
        {"ADC no nibble carry clears H", 0x88, 0x01, 0x10, 0, 0, 0x08, 0x11, 0, 0x00},
        {"ADC signed overflow", 0x88, 0x01, 0x7F, 0, 0, 0x00, 0x80, 0, 0xC8},
        {"SBC nibble borrow clears H", 0xA8, 0x01, 0x10, 0, 0, 0x09, 0x0F, 0, 0x01},
        {"SBC no nibble borrow sets H", 0xA8, 0x01, 0x1F, 0, 0, 0x01, 0x1E, 0, 0x09},
        {"SBC borrow-in", 0xA8, 0x00, 0x10, 0, 0, 0x08, 0x0F, 0, 0x01},
        {"SBC 0-1", 0xA8, 0x01, 0x00, 0, 0, 0x01, 0xFF, 0, 0x80},
        {"MUL N from Y", 0xCF, 0, 0xFF, 0xFF, 0, 0x00, 0x01, 0xFE, 0x80},
        {"MUL Z from Y, product non-zero", 0xCF, 0, 0x10, 0x01, 0, 0x00, 0x10, 0x00, 0x02},
        {"MUL $0100", 0xCF, 0, 0x10, 0x10, 0, 0x02, 0x00, 0x01, 0x00},
        {"DIV quotient cut to 8 bits", 0x9E, 0, 0x34, 0x12, 0x10, 0x00, 0x23, 0x04, 0x48},
        {"DIV fits", 0x9E, 0, 0x34, 0x02, 0x10, 0x40, 0x23, 0x04, 0x08},
        {"DIV by zero", 0x9E, 0, 0xF6, 0x3A, 0x00, 0xE6, 0xC5, 0xF6, 0xEC},
        {"DIV quotient past 8 bits", 0x9E, 0, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x4A},
        {"DIV Y >= 2X", 0x9E, 0, 0x70, 0xAD, 0x02, 0x8C, 0x55, 0xC6, 0x4C},
        {"DAA low digit", 0xDF, 0, 0x1A, 0, 0, 0x00, 0x20, 0, 0x00},
        {"DAA both digits", 0xDF, 0, 0x9A, 0, 0, 0x00, 0x00, 0, 0x03},
        {"DAA uses carry", 0xDF, 0, 0x00, 0, 0, 0x01, 0x60, 0, 0x01},
        {"DAA uses H", 0xDF, 0, 0x00, 0, 0, 0x08, 0x06, 0, 0x08},
        {"DAS after borrows", 0xBE, 0, 0x00, 0, 0, 0x00, 0x9A, 0, 0x80},
        {"DAS nothing to do", 0xBE, 0, 0x15, 0, 0, 0x09, 0x15, 0, 0x09},
        {"DAS low digit", 0xBE, 0, 0x1F, 0, 0, 0x09, 0x19, 0, 0x09},
        {"DAS high digit", 0xBE, 0, 0x9C, 0, 0, 0x51, 0x36, 0, 0x50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        APURegisters.YA.B.A = c.a, APURegisters.YA.B.Y = c.y, APURegisters.X = c.x;
        set_psw(c.psw);
        // Two bytes are placed even for one-byte opcodes such as MUL; there the second is never
        // executed.
        run(0x0400, {c.opcode, c.operand});
        EXPECT_EQ(APURegisters.YA.B.A, c.want_a);
        EXPECT_EQ(APURegisters.YA.B.Y, c.want_y);
        EXPECT_EQ(packed_psw(), c.want_psw);
    }
}

TEST_F(Cpu, WordArithmeticHalfCarryFromBit11)
{
    // H is the half carry of the high byte: $0FFF + 1 carries out of bit 11 and sets it, $1000 - 1
    // borrows and clears it. Carry-in is ignored, so $7FFF + 1 with C set is $8000, not $8001.
    // CMPW changes only N, Z and C, hence $48 becomes $4B.
    struct { const char *what; uint8_t opcode; uint16_t ya, w; uint8_t psw; uint16_t want; uint8_t want_psw; } cases[] = {
        {"ADDW bit-11 carry", 0x7A, 0x0FFF, 0x0001, 0x00, 0x1000, 0x08},
        {"ADDW signed overflow", 0x7A, 0x7FFF, 0x0001, 0x01, 0x8000, 0xC8},
        {"ADDW wraps to zero", 0x7A, 0xFFFF, 0x0001, 0x00, 0x0000, 0x0B},
        {"ADDW no half carry clears H", 0x7A, 0x0100, 0x0100, 0x08, 0x0200, 0x00},
        {"SUBW no bit-11 borrow", 0x9A, 0x0080, 0x0001, 0x00, 0x007F, 0x09},
        {"SUBW bit-11 borrow", 0x9A, 0x1000, 0x0001, 0x09, 0x0FFF, 0x01},
        {"SUBW below zero", 0x9A, 0x0000, 0x0001, 0x01, 0xFFFF, 0x80},
        {"CMPW equal keeps YA, V and H", 0x5A, 0x1234, 0x1234, 0x48, 0x1234, 0x4B},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        APURegisters.YA.W = c.ya;
        IAPU.RAM[0x20] = uint8_t(c.w), IAPU.RAM[0x21] = uint8_t(c.w >> 8);
        set_psw(c.psw);
        run(0x0400, {c.opcode, 0x20});
        EXPECT_EQ(APURegisters.YA.W, c.want);
        EXPECT_EQ(packed_psw(), c.want_psw);
    }
}

TEST_F(Cpu, TestAndSetBitsFlagAsCompare)
{
    // Z and N come from A minus the old memory byte, not from the byte stored. Clearing $0F in $FF
    // stores $F0, yet N stays clear because $0F - $FF = $10. C is left as it was, unlike in a real
    // compare.
    struct { uint8_t opcode, a, mem, psw; uint8_t want_mem, want_psw; } cases[] = {
        {0x0E, 0x0F, 0xF0, 0x00, 0xFF, 0x00}, // $0F - $F0 = $1F
        {0x0E, 0x80, 0x80, 0x01, 0x80, 0x03}, // equal: Z, carry kept
        {0x0E, 0x01, 0x02, 0x00, 0x03, 0x80}, // $01 - $02 = $FF
        {0x4E, 0x0F, 0xFF, 0x00, 0xF0, 0x00}, // $0F - $FF = $10
        {0x4E, 0x0F, 0x0F, 0x00, 0x00, 0x02},
        {0x4E, 0x40, 0xC0, 0x01, 0x80, 0x81},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opcode * 1000 + c.a);
        APURegisters.YA.B.A = c.a;
        IAPU.RAM[0x1234] = c.mem;
        set_psw(c.psw);
        run(0x0400, {c.opcode, 0x34, 0x12});
        EXPECT_EQ(IAPU.RAM[0x1234], c.want_mem);
        EXPECT_EQ(APURegisters.YA.B.A, c.a);
        EXPECT_EQ(packed_psw(), c.want_psw);
        EXPECT_EQ(pc(), 0x0403);
    }
}

TEST_F(Cpu, BrkAndTcallUseTheRamUnderTheRom)
{
    KelSetAPUControl(0x80); // ROM shown: RAM $FFC0-$FFFF holds the ROM
    // The ExtraRAM index is the address minus $FFC0, so $FFDE is $1E. The vector for TCALL n is at
    // $FFDE - 2n: TCALL 0 shares BRK's, and TCALL 15 uses $FFC0. Vectors are stored low byte
    // first.
    APU.ExtraRAM[0x1E] = 0x78, APU.ExtraRAM[0x1F] = 0x56; // $FFDE
    APU.ExtraRAM[0x20] = 0x11, APU.ExtraRAM[0x21] = 0x22; // $FFE0, not BRK's
    APU.ExtraRAM[0x00] = 0xCD, APU.ExtraRAM[0x01] = 0xAB; // $FFC0, TCALL 15

    set_psw(0x04 | 0x01);
    run(0x1234, {0x0F}); // BRK
    EXPECT_EQ(pc(), 0x5678);
    EXPECT_EQ(IAPU.RAM[0x01EF], 0x12);
    // The return address is $1235, just past the one-byte BRK, pushed high byte first.
    EXPECT_EQ(IAPU.RAM[0x01EE], 0x35);
    EXPECT_EQ(IAPU.RAM[0x01ED], 0x05); // packed before B and I change
    EXPECT_EQ(APURegisters.SP, 0xEC);
    EXPECT_EQ(APURegisters.PSW & 0x14, 0x10);

    APURegisters.SP = 0xEF;
    run(0x2000, {0x01}); // TCALL 0
    EXPECT_EQ(pc(), 0x5678);
    EXPECT_EQ(IAPU.RAM[0x01EF], 0x20);
    EXPECT_EQ(IAPU.RAM[0x01EE], 0x01);
    run(0x2000, {0xF1}); // TCALL 15
    EXPECT_EQ(pc(), 0xABCD);
    EXPECT_EQ(marked_cells(BLUE), 0); // vectors and stack are not marked
    EXPECT_EQ(marked_cells(GREEN), 0);
}

TEST_F(Cpu, WordPushAndPopStayInPageOne)
{
    // With SP at $00 the high byte goes to $0100, then SP wraps to $FF and the low byte goes to
    // $01FF. The return address is $1234 + 3 = $1237.
    APURegisters.SP = 0x00;
    run(0x1234, {0x3F, 0x00, 0x30}); // CALL $3000
    EXPECT_EQ(pc(), 0x3000);
    EXPECT_EQ(IAPU.RAM[0x0100], 0x12);
    EXPECT_EQ(IAPU.RAM[0x01FF], 0x37);
    EXPECT_EQ(IAPU.RAM[0x00FF], 0x00); // page 0 untouched
    EXPECT_EQ(APURegisters.SP, 0xFE);

    // Relies on the two bytes and the SP left by the CALL above, and pulls across the same wrap.
    run(0x3000, {0x6F}); // RET
    EXPECT_EQ(pc(), 0x1237);
    EXPECT_EQ(APURegisters.PC, 0x1237);
    EXPECT_EQ(APURegisters.SP, 0x00);

    APURegisters.SP = 0x01;
    // The operand is an offset into page $FF. The instruction has two bytes, so $4002 is pushed.
    run(0x4000, {0x4F, 0x80}); // PCALL $FF80
    EXPECT_EQ(pc(), 0xFF80);
    EXPECT_EQ(IAPU.RAM[0x0101], 0x40);
    EXPECT_EQ(IAPU.RAM[0x0100], 0x02);
    EXPECT_EQ(APURegisters.SP, 0xFF);

    APURegisters.SP = 0x00;
    APURegisters.YA.B.A = 0x99;
    run(0x0400, {0x2D}); // PUSH A
    EXPECT_EQ(IAPU.RAM[0x0100], 0x99);
    EXPECT_EQ(APURegisters.SP, 0xFF);
    run(0x0400, {0xCE}); // POP X
    EXPECT_EQ(APURegisters.X, 0x99);
    EXPECT_EQ(APURegisters.SP, 0x00);
}

TEST_F(Cpu, RetiRestoresStatusPageAndReturnAddress)
{
    // The second pass starts with page 1 still selected by the first, so it proves that RETI can
    // also switch back to page 0.
    for (uint8_t psw : {0x20, 0x00}) {
        SCOPED_TRACE(psw);
        APURegisters.SP = 0xEC;
        // Adds N and C, so the restored split flags can be checked. The layout matches what BRK
        // pushes: status lowest, then the low and high address bytes.
        IAPU.RAM[0x01ED] = uint8_t(psw | 0x81);
        IAPU.RAM[0x01EE] = 0x00, IAPU.RAM[0x01EF] = 0x05;
        run(0x3000, {0x7F});
        EXPECT_EQ(pc(), 0x0500);
        EXPECT_EQ(APURegisters.PC, 0x0500);
        EXPECT_EQ(APURegisters.SP, 0xEF);
        EXPECT_EQ(IAPU.Carry, 1);
        EXPECT_EQ(IAPU.ZeroNegative & 0x80, 0x80);
        IAPU.RAM[0x0010] = 0xAA, IAPU.RAM[0x0110] = 0xBB;
        // The same instruction reads $0110 or $0010 depending on P, which shows that RETI
        // reselects the direct page as well as loading PSW.
        run(0x0500, {0xE4, 0x10}); // MOV A,$10
        EXPECT_EQ(APURegisters.YA.B.A, psw ? 0xBB : 0xAA);
    }
}

TEST_F(Cpu, IndirectPointersWrapInsideTheDirectPage)
{
    struct { const char *what; uint8_t psw, opcode, operand, x, y; uint16_t lo, hi, target; } cases[] = {
        {"[dp+X] page 0", 0x00, 0xE7, 0xF0, 0x0F, 0, 0x00FF, 0x0000, 0x3456},
        {"[dp+X] page 1", 0x20, 0xE7, 0xFF, 0x00, 0, 0x01FF, 0x0100, 0x3456},
        {"[dp]+Y page 0", 0x00, 0xF7, 0xFF, 0, 0x02, 0x00FF, 0x0000, 0x3458},
        {"[dp]+Y wraps the sum", 0x20, 0xF7, 0xFF, 0, 0x03, 0x01FF, 0x0100, 0x0001},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous row's pointer bytes, so a row cannot pass on leftovers.
        std::memset(IAPU.RAM, 0, 0x400);
        set_psw(c.psw);
        APURegisters.X = c.x, APURegisters.YA.B.Y = c.y;
        // The last row needs a pointer near the top of memory: $FFFE + 3 = $10001, which wraps to
        // $0001.
        uint16_t p = c.target == 0x0001 ? 0xFFFE : 0x3456;
        IAPU.RAM[c.lo] = uint8_t(p), IAPU.RAM[c.hi] = uint8_t(p >> 8);
        IAPU.RAM[c.target] = 0x5C;
        clear_marks();
        run(0x0400, {c.opcode, c.operand});
        EXPECT_EQ(APURegisters.YA.B.A, 0x5C);
        // Only the operand is marked, not the pointer.
        EXPECT_EQ(cell(c.target, BLUE), 255);
        EXPECT_EQ(marked_cells(BLUE), 1);
    }
}

TEST_F(Cpu, AddressesWrapAtSixteenBits)
{
    IAPU.RAM[0x0000] = 0x42;
    run(0xFFFF, {0xE8}); // MOV A,#imm, operand at $0000
    EXPECT_EQ(APURegisters.YA.B.A, 0x42);
    EXPECT_EQ(pc(), 0x0001);

    // $FFF8 + 2 + $10 = $1000A, which wraps to $000A.
    run(0xFFF8, {0x2F, 0x10}); // BRA +$10
    EXPECT_EQ(pc(), 0x000A);
    run(0xFFFE, {0x2F, 0x04});
    EXPECT_EQ(pc(), 0x0004);
    run(0x0010, {0x2F, 0xEE}); // backwards past $0000
    EXPECT_EQ(pc(), 0x0000);

    APURegisters.X = 0x02;
    IAPU.RAM[0x0001] = 0x77;
    run(0x0400, {0xF5, 0xFF, 0xFF}); // MOV A,!$FFFF+X
    EXPECT_EQ(APURegisters.YA.B.A, 0x77);

    APURegisters.X = 0x20;
    IAPU.RAM[0x0010] = 0x66;
    // $F0 + $20 wraps within page 0 to $10, not on to $0110.
    run(0x0400, {0xF4, 0xF0}); // MOV A,$F0+X
    EXPECT_EQ(APURegisters.YA.B.A, 0x66);

    set_psw(0x20); // page 1: offset $FF is plain RAM
    APURegisters.X = 0xFF;
    run(0x0400, {0xAF}); // MOV (X)+,A
    EXPECT_EQ(IAPU.RAM[0x01FF], 0x66);
    EXPECT_EQ(APURegisters.X, 0x00);

    // $0200 holds a decoy: a word access that left the page would pick up $99 as its high byte, or
    // change it.
    IAPU.RAM[0x01FF] = 0x34, IAPU.RAM[0x0100] = 0x12, IAPU.RAM[0x0200] = 0x99;
    run(0x0400, {0xBA, 0xFF}); // MOVW YA,$FF pairs $FF with $00
    EXPECT_EQ(APURegisters.YA.W, 0x1234);
    run(0x0400, {0x3A, 0xFF}); // INCW $FF
    EXPECT_EQ(IAPU.RAM[0x01FF], 0x35);
    EXPECT_EQ(IAPU.RAM[0x0100], 0x12);
    EXPECT_EQ(IAPU.RAM[0x0200], 0x99);
}

TEST_F(Cpu, InstructionsSeeIoRegisters)
{
    // BBS reads (and clears) the counter even when it does not branch.
    IAPU.RAM[0xFD] = 0x02;
    // Bit 0 of $02 is clear, so the branch falls through to $0403.
    run(0x0400, {0x03, 0xFD, 0x10}); // BBS $FD.0
    EXPECT_EQ(pc(), 0x0403);
    EXPECT_EQ(IAPU.RAM[0xFD], 0);

    // INC on a counter: the read clears it, the write is ignored.
    IAPU.RAM[0xFE] = 0x05;
    run(0x0400, {0xAB, 0xFE});
    EXPECT_EQ(IAPU.RAM[0xFE], 0);
    // The flags come from the computed 5 + 1, although the register itself stays 0.
    EXPECT_EQ(IAPU.ZeroNegative, 0x06);

    // A store to $F3 only writes: no DSP read, no read mark.
    IAPU.RAM[0xF2] = 0x1D;
    APURegisters.YA.B.A = 0x3C;
    clear_marks();
    run(0x0400, {0xC4, 0xF3});
    EXPECT_EQ(APU.DSPRAM[0x1D], 0x3C);
    EXPECT_EQ(cell(0x00F3, GREEN), 255);
    EXPECT_EQ(cell(0x00F3, BLUE), 0);

    // MOV dp,#imm to the control register starts a timer.
    IAPU.RAM[0xFA] = 0x10;
    // The immediate comes before the address in the code bytes. The target must already be in $FA,
    // since starting the timer picks it up.
    run(0x0400, {0x8F, 0x01, 0xF1});
    EXPECT_EQ(APU.TimerEnabled[0], 1);
    EXPECT_EQ(APU.TimerTarget[0], 0x10);

    // Each byte of a word read is its own I/O access.
    IAPU.RAM[0xFE] = 0x03, IAPU.RAM[0xFF] = 0x04;
    run(0x0400, {0xBA, 0xFE});
    EXPECT_EQ(APURegisters.YA.W, 0x0403);
    EXPECT_EQ(IAPU.RAM[0xFE], 0);
    EXPECT_EQ(IAPU.RAM[0xFF], 0);

    // MOV !abs,A to a port reaches OutPorts, not RAM.
    run(0x0400, {0xC5, 0xF6, 0x00});
    // A still holds $03 from the word read above, and port index 2 is $F6 - $F4.
    EXPECT_EQ(APU.OutPorts[2], 0x03);
    EXPECT_EQ(IAPU.RAM[0xF6], 0);
}

TEST_F(Cpu, MarksFollowTheMemoryAccesses)
{
    // Bit instructions pack a 13-bit address and a 3-bit bit number into their operand: $2000 is
    // bit 1 of $0000, and $E000 is bit 7 of $0000. OR1 with C set and AND1 with C clear already
    // know their result, so they skip the read.
    struct { const char *what; uint8_t code[3]; uint8_t psw; int reads, writes; uint16_t addr; } cases[] = {
        {"MOV A,dp reads", {0xE4, 0x40}, 0x00, 1, 0, 0x0040},
        {"MOV dp,A only writes", {0xC4, 0x40}, 0x00, 0, 1, 0x0040},
        {"INC !abs reads and writes", {0xAC, 0x00, 0x20}, 0x00, 1, 1, 0x2000},
        {"OR1 with carry set reads nothing", {0x0A, 0x00, 0x20}, 0x01, 0, 0, 0},
        {"AND1 with carry clear reads nothing", {0x4A, 0x00, 0x20}, 0x00, 0, 0, 0},
        {"OR1 with carry clear reads", {0x0A, 0x00, 0x20}, 0x00, 1, 0, 0x0000},
        {"MOV1 mem.bit,C reads then writes", {0xCA, 0x00, 0xE0}, 0x01, 1, 1, 0x0000},
        {"PUSH is not marked", {0x2D}, 0x00, 0, 0, 0},
        {"CALL is not marked", {0x3F, 0x00, 0x20}, 0x00, 0, 0, 0},
        {"MOV dp,dp reads source, writes destination", {0xFA, 0x41, 0x40}, 0x00, 1, 1, 0x0040},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        set_psw(c.psw);
        // PUSH and CALL move SP, so each row starts from the same stack.
        APURegisters.SP = 0xEF;
        clear_marks();
        run(0x0400, {c.code[0], c.code[1], c.code[2]});
        EXPECT_EQ(marked_cells(BLUE), c.reads);
        EXPECT_EQ(marked_cells(GREEN), c.writes);
        EXPECT_EQ(marked_cells(RED), 0); // execution marks are the driver's
        if (c.writes) {
            EXPECT_EQ(cell(c.addr, GREEN), 255);
        }
        // The $FA row is left out because its addr names the destination $0040, while the read is
        // at $0041.
        if (c.reads && c.code[0] != 0xFA) {
            EXPECT_EQ(cell(c.addr, BLUE), 255);
        }
    }
    // JMP [!abs+X] reads both table bytes through the map.
    clear_marks();
    APURegisters.X = 0x01;
    IAPU.RAM[0x3001] = 0x00, IAPU.RAM[0x3002] = 0x50;
    // The table entry is at $3000 + 1, low byte first, so the jump goes to $5000.
    run(0x0400, {0x1F, 0x00, 0x30});
    EXPECT_EQ(pc(), 0x5000);
    EXPECT_EQ(cell(0x3001, BLUE), 255);
    EXPECT_EQ(cell(0x3002, BLUE), 255);
    EXPECT_EQ(marked_cells(BLUE), 2);
}

TEST_F(Cpu, SleepAndStopDoNotHalt)
{
    for (uint8_t op : {0xEF, 0xFF}) {
        SCOPED_TRACE(op);
        APURegisters.YA.W = 0x1234;
        set_psw(0x00);
        IAPU.RAM[0x0401] = 0xBC; // INC A
        run(0x0400, {op});
        EXPECT_EQ(pc(), 0x0401);
        EXPECT_EQ(APURegisters.YA.W, 0x1234);
        EXPECT_EQ(packed_psw(), 0x00);
        exec_marks_check_epoch();
        // Dispatched without run(), which would reset PCPtr; the point is to go on from where
        // SLEEP or STOP left it.
        KelApuOpcodes[*IAPU.PCPtr]();
        EXPECT_EQ(APURegisters.YA.B.A, 0x35);
    }
}

} // namespace
