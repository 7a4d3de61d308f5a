// The cycle-by-cycle processor on the sound unit's bus: a timer counter is
// read in the cycle of the access (BBC $FD.0 in its third), dummy reads
// clear counters where the hardware makes them and nowhere else, an enable
// written to $F1 takes effect in the cycle of the write, write-only
// registers read 0, vectors and pointers go through the bus, dummy reads
// leave no mark, SLEEP halts.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "apu/apu.h"
#include "apu/hw_timers.h"
#include "apu/memory.h"
#include "apu/registers.h"
#include "apu/reset.h"
#include "apu/spc700.h"
#include "apu/spc700_bus.h"
#include "marks_fixture.h"
#include "spc/spc_accurate.h"

namespace {

class Bus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(KelInitAPU(), 1);
        KelResetAPU();
        KelSetAPUControl(0x00);
        KelHwTimersReset();
        std::memset(IAPU.RAM + 0xF0, 0, 16);
        spc_accurate_cycles = 0;
        KelApuBusHalted = false;
        APURegisters.PSW = 0;
        KelAPUUnpackStatus();
        KelAPUSelectDirectPage();
        clear_marks();
    }
    // The program at $0400, PC there.
    void code(std::initializer_list<uint8_t> bytes)
    {
        uint16_t a = 0x0400;
        for (uint8_t b : bytes)
            IAPU.RAM[a++] = b;
        IAPU.PCPtr = IAPU.RAM + 0x0400;
    }
    // Runs one instruction that starts after `before` cycles; returns its
    // cycles and leaves the clock after it.
    uint32_t step(uint64_t before)
    {
        spc_accurate_cycles = before;
        const uint32_t n = KelApuStepBus();
        spc_accurate_cycles += n;
        return n;
    }
    // Timer 2 with target 1, counting from the load: its output steps in
    // cycles 1, 17, 33, ...
    void timer2_every_tick()
    {
        IAPU.RAM[ioreg::T2TARGET] = 1;
        KelSetAPUControl(ioreg::CONTROL_TIMER2);
    }
    uint16_t pc() const { return uint16_t(IAPU.PCPtr - IAPU.RAM); }
    bool read_mark(uint16_t a) const { return memsurface_data[memsurface_cell_offset(a) + 2] != 0; }
    bool write_mark(uint16_t a) const { return memsurface_data[memsurface_cell_offset(a) + 1] != 0; }
};

TEST_F(Bus, BbcReadsTheCounterInItsThirdCycle)
{
    // The tick of cycle 17 is seen by a read in cycle 17 or later: BBC
    // starting after 14 cycles reads in cycle 17; after 13, in cycle 16.
    for (uint64_t before = 10; before <= 16; before++) {
        SetUp();
        timer2_every_tick();
        KelHwTimersCatchUp(16);
        IAPU.RAM[ioreg::T2OUT] = 0; // the tick of cycle 1 read away
        code({0x13, 0xFF, 0xFD}); // BBC $FF.0,self
        const bool sees = before + 3 >= 17;
        EXPECT_EQ(step(before), sees ? 5u : 7u) << "starting after " << before;
        EXPECT_EQ(pc(), sees ? 0x0403 : 0x0400) << "starting after " << before;
        EXPECT_EQ(IAPU.RAM[ioreg::T2OUT], 0) << "the read clears it";
    }
}

TEST_F(Bus, AReadSeesTheTicksUpToItsOwnCycle)
{
    // MOV A,!$00FF reads in its fourth cycle; INC !$0010 between two of
    // them does not read the counter.
    timer2_every_tick();
    code({0xE5, 0xFF, 0x00});
    step(0); // reads in cycle 4: the tick of cycle 1
    EXPECT_EQ(APURegisters.YA.B.A, 1);
    code({0xE5, 0xFF, 0x00});
    step(12); // cycle 16: nothing new
    EXPECT_EQ(APURegisters.YA.B.A, 0);
    code({0xE5, 0xFF, 0x00});
    step(13); // cycle 17
    EXPECT_EQ(APURegisters.YA.B.A, 1);
    code({0xE5, 0xFF, 0x00});
    step(16 * 5 + 13); // cycle 97: the ticks of 33, 49, 65, 81, 97
    EXPECT_EQ(APURegisters.YA.B.A, 5);
}

TEST_F(Bus, DummyReadsClearCountersWhereTheHardwareMakesThem)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> program;
        uint8_t x;
        uint8_t fd, fe; // counters after, from 5 and 7
    } cases[] = {
        {"MOV $FD,A reads first", {0xC4, 0xFD}, 0, 0, 7},
        {"MOV !$00FE,Y reads first", {0xCC, 0xFE, 0x00}, 0, 5, 0},
        {"MOV $FD,#imm reads first", {0x8F, 0x12, 0xFD}, 0, 0, 7},
        {"MOV dp+X,A reads first", {0xD4, 0xF0}, 0x0E, 5, 0},
        {"MOV $FD,$FE reads only the source", {0xFA, 0xFE, 0xFD}, 0, 5, 0},
        {"MOV (X)+,A does not read", {0xAF}, 0xFD, 5, 7},
        {"MOVW $FD,YA reads only the low byte", {0xDA, 0xFD}, 0, 0, 7},
        {"PUSH A does not read", {0x2D}, 0, 5, 7},
        {"SET1 $FE.0 reads", {0x02, 0xFE}, 0, 5, 0},
        {"CMP $FD,$FE reads both", {0x69, 0xFE, 0xFD}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        IAPU.RAM[ioreg::T0OUT] = 5;
        IAPU.RAM[ioreg::T1OUT] = 7;
        APURegisters.X = c.x;
        uint16_t a = 0x0400;
        for (uint8_t b : c.program)
            IAPU.RAM[a++] = b;
        IAPU.PCPtr = IAPU.RAM + 0x0400;
        step(0);
        EXPECT_EQ(IAPU.RAM[ioreg::T0OUT], c.fd) << c.what;
        EXPECT_EQ(IAPU.RAM[ioreg::T1OUT], c.fe) << c.what;
    }
}

TEST_F(Bus, AnEnableTakesEffectInTheCycleOfItsWrite)
{
    // MOV $F1,#$04 writes in its fifth cycle. The prescaler's tick of cycle
    // 17 counts only for a timer enabled before it.
    for (uint64_t before : {11, 12}) {
        SetUp();
        IAPU.RAM[ioreg::T2TARGET] = 1;
        code({0x8F, 0x04, 0xF1});
        step(before); // the write in cycle before + 5
        KelHwTimersCatchUp(32);
        EXPECT_EQ(IAPU.RAM[ioreg::T2OUT], before + 5 < 17 ? 1 : 0) << "written in " << before + 5;
    }
}

TEST_F(Bus, WriteOnlyRegistersReadZero)
{
    struct Case {
        uint8_t reg, stored, read;
    } cases[] = {
        {0xF0, 0x0A, 0x00}, {0xF1, 0x80, 0x00}, {0xFA, 0x10, 0x00}, {0xFB, 0x22, 0x00},
        {0xFC, 0x33, 0x00}, {0xF2, 0x6C, 0x6C}, {0xF4, 0x44, 0x44}, {0xF7, 0x77, 0x77},
        {0xF8, 0x88, 0x88}, {0xF9, 0x99, 0x99},
    };
    for (const Case &c : cases) {
        SetUp();
        IAPU.RAM[c.reg] = c.stored;
        code({0xE4, c.reg}); // MOV A,dp
        step(0);
        EXPECT_EQ(APURegisters.YA.B.A, c.read) << std::hex << int(c.reg);
        EXPECT_EQ(IAPU.RAM[c.reg], c.stored) << "the byte stays";
        // The default model's accessor reads the stored byte back.
        EXPECT_EQ(KelAPUGetByte(c.reg), c.stored) << std::hex << int(c.reg);
    }
    // With the direct page at page 1, $F0-$FF of it are plain RAM.
    SetUp();
    IAPU.RAM[0x01F1] = 0x5A;
    APURegisters.PSW = APU_DIRECT_PAGE;
    KelAPUSelectDirectPage();
    code({0xE4, 0xF1});
    step(0);
    EXPECT_EQ(APURegisters.YA.B.A, 0x5A);
}

TEST_F(Bus, VectorsAndPointersGoThroughTheBus)
{
    // TCALL 0 with the IPL ROM shown takes the ROM's word at $FFDE, not
    // the RAM under it.
    APU.ExtraRAM[0x1E] = 0x34;
    APU.ExtraRAM[0x1F] = 0x12;
    KelSetAPUControl(ioreg::CONTROL_ROM_SHOWN);
    ASSERT_EQ(APU.RomShown, 1);
    code({0x01});
    APURegisters.SP = 0xEF;
    EXPECT_EQ(step(0), 8u);
    EXPECT_EQ(pc(), uint16_t(APUROM[0x1E] | (APUROM[0x1F] << 8)));
    EXPECT_EQ(IAPU.RAM[0x01EF], 0x04); // return address $0401
    EXPECT_EQ(IAPU.RAM[0x01EE], 0x01);
    // Hidden, the RAM's.
    SetUp();
    APU.ExtraRAM[0x1E] = 0x34;
    APU.ExtraRAM[0x1F] = 0x12;
    KelSetAPUControl(0x00);
    std::memcpy(IAPU.RAM + ioreg::ROM_BASE, APU.ExtraRAM, ioreg::ROM_SIZE);
    code({0x01});
    step(0);
    EXPECT_EQ(pc(), 0x1234);

    // A pointer byte read from $FD clears the counter, and is not marked.
    SetUp();
    IAPU.RAM[ioreg::T0OUT] = 0x03;
    IAPU.RAM[0xFC] = 0x00;
    IAPU.RAM[0x0300] = 0x5C;
    APURegisters.X = 0x0C;
    code({0xE7, 0xF0}); // MOV A,[$F0+X]: pointer at $FC/$FD = $0300
    step(0);
    EXPECT_EQ(APURegisters.YA.B.A, 0x5C);
    EXPECT_EQ(IAPU.RAM[ioreg::T0OUT], 0);
    EXPECT_FALSE(read_mark(0xFD));
    EXPECT_TRUE(read_mark(0x0300));
}

TEST_F(Bus, DummyReadsLeaveNoMark)
{
    APURegisters.YA.B.A = 0x42;
    code({0xC4, 0x20, 0x8F, 0x01, 0x21, 0xE4, 0x22}); // MOV $20,A / MOV $21,#1 / MOV A,$22
    step(0);
    step(4);
    step(9);
    EXPECT_TRUE(write_mark(0x20));
    EXPECT_FALSE(read_mark(0x20));
    EXPECT_TRUE(write_mark(0x21));
    EXPECT_FALSE(read_mark(0x21));
    EXPECT_TRUE(read_mark(0x22));
    EXPECT_FALSE(write_mark(0x22));
    EXPECT_EQ(IAPU.RAM[0x20], 0x42);
    EXPECT_EQ(IAPU.RAM[0x21], 0x01);
}

TEST_F(Bus, MarksComeBackAfterTheMapIsCleared)
{
    // Each address is marked once while the map keeps its marks; a clear
    // or fade (the epoch moves) lets the next access mark it again.
    for (int round = 0; round < 3; round++) {
        code({0xE4, 0x22, 0xC4, 0x23}); // MOV A,$22 / MOV $23,A
        step(0);
        step(3);
        EXPECT_TRUE(read_mark(0x22)) << "round " << round;
        EXPECT_TRUE(write_mark(0x23)) << "round " << round;
        EXPECT_EQ(used2[0], 1) << "round " << round;
        clear_marks();
        EXPECT_FALSE(read_mark(0x22));
    }
}

TEST_F(Bus, SleepAndStopHalt)
{
    for (uint8_t op : {0xEF, 0xFF}) {
        SetUp();
        code({op, 0xBC});
        EXPECT_EQ(step(0), 2u);
        EXPECT_TRUE(KelApuBusHalted);
        EXPECT_EQ(pc(), 0x0401);
    }
}

// The cycle counts of the conditional branches, taken and not.
TEST_F(Bus, TakenBranchesCostTwoCycles)
{
    struct Case {
        std::vector<uint8_t> program;
        uint8_t psw, y;
        uint32_t cycles;
        uint16_t pc;
    } cases[] = {
        {{0xF0, 0x10}, APU_ZERO, 0, 4, 0x0412},  {{0xF0, 0x10}, 0, 0, 2, 0x0402},
        {{0xFE, 0xFE}, 0, 2, 6, 0x0400},         {{0xFE, 0xFE}, 0, 1, 4, 0x0402},
        {{0x2F, 0x80}, 0, 0, 4, 0x0382},         {{0x6E, 0x30, 0x05}, 0, 0, 7, 0x0408},
    };
    for (const Case &c : cases) {
        SetUp();
        IAPU.RAM[0x30] = 9;
        APURegisters.PSW = c.psw;
        KelAPUUnpackStatus();
        APURegisters.YA.B.Y = c.y;
        uint16_t a = 0x0400;
        for (uint8_t b : c.program)
            IAPU.RAM[a++] = b;
        IAPU.PCPtr = IAPU.RAM + 0x0400;
        EXPECT_EQ(step(0), c.cycles) << std::hex << int(c.program[0]);
        EXPECT_EQ(pc(), c.pc) << std::hex << int(c.program[0]);
    }
}

} // namespace
