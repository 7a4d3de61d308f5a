// The idle fast-forward must be invisible: every kind of instruction a wait
// loop is made of is run with and without it, and after every batch the
// sound unit, the sound, the marks and the page flags must be the same.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "dsp/sound.h"
#include "marks_fixture.h"
#include "spc/spc.h"
#include "spc/spc_slice.h"
#include "spc_fixture.h"
#include "temp_dir_fixture.h"
#include "wait_loop_fixture.h"

namespace {

using wait_fixture::Asm;

struct Case {
    const char *name;
    // Set-up before the loop, then the loop itself, which must end by
    // branching to "out" (or never end).
    std::function<void(Asm &)> prelude, loop;
    // Slices are replayed: the loop comes back to a state it was in, having
    // changed only registers and bytes it puts back.
    bool idles;
    uint8_t t2_target = 0x80;
    uint8_t control = 0x87; // all three timers
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// Everything the emulation leaves behind after one batch.
struct Image {
    std::vector<uint8_t> ram, apu, sound, map;
    std::vector<uint8_t> pages;
    uint32_t pc = 0, dp = 0, regs = 0, flags = 0, marked = 0, prescaler = 0;
    uint16_t reg_pc = 0;
    uint8_t sp = 0, psw = 0;
};

Image take(const std::vector<uint8_t> &sound)
{
    Image im;
    im.ram.assign(IAPU.RAM, IAPU.RAM + 0x10000);
    const uint8_t *apu = reinterpret_cast<const uint8_t *>(&APU);
    im.apu.assign(apu, apu + sizeof APU);
    im.sound = sound;
    im.map.assign(memsurface_data, memsurface_data + MEMSURFACE_BYTES);
    im.pages.assign(used2, used2 + 256);
    im.pc = uint32_t(IAPU.PCPtr - IAPU.RAM);
    im.dp = uint32_t(IAPU.DirectPage - IAPU.RAM);
    im.regs = uint32_t(APURegisters.YA.W) | uint32_t(APURegisters.X) << 16;
    im.flags = uint32_t(IAPU.Carry) | uint32_t(IAPU.ZeroNegative) << 8 | uint32_t(IAPU.Overflow) << 16;
    im.marked = last_pc;
    im.prescaler = IAPU.Timer01Prescaler;
    im.reg_pc = APURegisters.PC;
    im.sp = APURegisters.SP;
    im.psw = APURegisters.PSW;
    return im;
}

void expect_same(const Image &a, const Image &b, const std::string &where)
{
    EXPECT_EQ(a.pc, b.pc) << where;
    EXPECT_EQ(a.dp, b.dp) << where;
    EXPECT_EQ(a.regs, b.regs) << where;
    EXPECT_EQ(a.flags, b.flags) << where;
    EXPECT_EQ(a.sp, b.sp) << where;
    EXPECT_EQ(a.psw, b.psw) << where;
    EXPECT_EQ(a.reg_pc, b.reg_pc) << where;
    EXPECT_EQ(a.marked, b.marked) << where;
    EXPECT_EQ(a.prescaler, b.prescaler) << where;
    EXPECT_TRUE(a.ram == b.ram) << where << ": sound RAM differs";
    EXPECT_TRUE(a.apu == b.apu) << where << ": timers, ports or DSP registers differ";
    EXPECT_TRUE(a.sound == b.sound) << where << ": sound differs";
    EXPECT_TRUE(a.map == b.map) << where << ": marks differ";
    EXPECT_TRUE(a.pages == b.pages) << where << ": page flags differ";
}

// The wait loop inside a tune: after each pass through "out" a counter
// moves voice 0's pitch, so any shift in timing changes the sound.
fixture::Spc tune_for(const Case &c)
{
    fixture::Spc s = wait_fixture::two_voice_base(c.name);
    s.ram(0xFC) = c.t2_target;
    s.ram(0xF1) = c.control;
    s.ram(0xF5) = 0x33;                     // port 1 as the other side left it
    s.ram(0x40) = 0xFD; s.ram(0x41) = 0x00; // pointer to timer 0's counter
    s.ram(0x0300) = 0x00; s.ram(0x0301) = 0x00; // jump table, patched below
    Asm a(s, 0x0400);
    wait_fixture::key_on(a, 0x03);
    c.prelude(a);
    a.label("top");
    a.label("w");
    c.loop(a);
    a.label("out");
    a.b({0xAB, 0x30, 0x8F, 0x02, 0xF2, 0xFA, 0x30, 0xF3}); // INC $30; P(L) of voice 0 = $30
    a.b({0x5F}); a.word("top");
    a.done();
    const uint16_t w = a.labels.at("w");
    s.ram(0x0300) = uint8_t(w); s.ram(0x0301) = uint8_t(w >> 8);
    // What RET and RETI pop after the stack pointer is set to $EF or $EE.
    s.ram(0x01EF) = 0x00;
    s.ram(0x01F0) = uint8_t(w); s.ram(0x01F1) = uint8_t(w >> 8);
    // PCALL $10 and TCALL 1 land on "MOV A,$FD / RET"; BRK's handler reads
    // $FD and returns with RETI.
    s.code(0x0100, {0x5F}); s.ram(0x0101) = uint8_t(w); s.ram(0x0102) = uint8_t(w >> 8);
    s.code(0xFF10, {0xE4, 0xFD, 0x6F});
    s.code(0x0E00, {0xE4, 0xFD, 0x6F});
    s.code(0x0E10, {0xE4, 0xFD, 0x7F});
    // The RAM image holds a copy of the ROM, so the separate block is the
    // RAM under it.
    for (int i = 0; i < 64; i++)
        s.ram(uint16_t(0xFFC0 + i)) = APUROM[i];
    s.extra(0x1C) = 0x00; s.extra(0x1D) = 0x0E; // TCALL 1
    s.extra(0x1E) = 0x10; s.extra(0x1F) = 0x0E; // BRK
    return s;
}

class FastForward : public TempDirTestOf<::testing::TestWithParam<Case>> {
protected:
    void SetUp() override
    {
        SpcConfig cfg;
        cfg.interpolation = 1;
        cfg.echo = 1;
        ASSERT_EQ(SPC_init(&cfg), 1764);
        TempDirTestOf<::testing::TestWithParam<Case>>::SetUp();
    }
    void TearDown() override
    {
        TempDirTestOf<::testing::TestWithParam<Case>>::TearDown();
        spc_fast_forward = true;
    }

    // Images after each batch. The map is wiped between batches, harsher
    // than the player's fade: every batch must leave all its marks again.
    std::vector<Image> run(const fixture::Spc &spc, bool fast, int batches)
    {
        const std::string path = dir + "/t.spc";
        EXPECT_TRUE(spc.save(path));
        EXPECT_EQ(SPC_load(path.c_str()), 1);
        last_pc = 0xFFFFFFFF;
        spc_fast_forward = fast;
        std::vector<Image> images;
        std::vector<uint8_t> sound(1764);
        for (int b = 0; b < batches; b++) {
            clear_marks();
            SPC_update(sound.data());
            images.push_back(take(sound));
        }
        return images;
    }
};

TEST_P(FastForward, SameAsEveryInstructionRun)
{
    const Case &c = GetParam();
    const fixture::Spc spc = tune_for(c);
    const int batches = 24;
    // A load keeps some of the last tune's voice state until the first mix
    // (OUTX reads it), so both runs follow a run of this same tune.
    run(spc, false, batches);
    const std::vector<Image> slow = run(spc, false, batches);
    const uint64_t before = spc_skipped_instructions;
    const std::vector<Image> fast = run(spc, true, batches);
    const uint64_t skipped = spc_skipped_instructions - before;
    for (int b = 0; b < batches && !HasFailure(); b++)
        expect_same(slow[b], fast[b], std::string(c.name) + ", batch " + std::to_string(b));
    if (c.idles)
        EXPECT_GT(skipped, 0u) << "the loop comes back to its state but nothing was skipped";
    else
        EXPECT_EQ(skipped, 0u) << "a loop that never comes back to its state was skipped";
}

void none(Asm &) {}

// Loop bodies. "w" is the loop's head, "out" its exit.
const Case kCases[] = {
    // Timer counters through every addressing form.
    {"MovADp", none, [](Asm &a) { a.b({0xE4, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"MovXDpTimer1", none, [](Asm &a) { a.b({0xF8, 0xFE, 0xF0}); a.rel("w"); }, true},
    {"MovYDpTimer2", none, [](Asm &a) { a.b({0xEB, 0xFF, 0xF0}); a.rel("w"); }, true},
    {"MovAAbs", none, [](Asm &a) { a.b({0xE5, 0xFD, 0x00, 0xF0}); a.rel("w"); }, true},
    {"MovAAbsX", [](Asm &a) { a.b({0xCD, 0x00}); },
     [](Asm &a) { a.b({0xF5, 0xFD, 0x00, 0xF0}); a.rel("w"); }, true},
    {"MovAAbsY", [](Asm &a) { a.b({0x8D, 0x00}); },
     [](Asm &a) { a.b({0xF6, 0xFD, 0x00, 0xF0}); a.rel("w"); }, true},
    {"MovADpX", [](Asm &a) { a.b({0xCD, 0x0D}); },
     [](Asm &a) { a.b({0xF4, 0xF0, 0xF0}); a.rel("w"); }, true},
    {"MovAIndX", [](Asm &a) { a.b({0xCD, 0xFD}); },
     [](Asm &a) { a.b({0xE6, 0xF0}); a.rel("w"); }, true},
    {"MovAIndirectY", [](Asm &a) { a.b({0x8D, 0x00}); },
     [](Asm &a) { a.b({0xF7, 0x40, 0xF0}); a.rel("w"); }, true},
    {"MovAIndexedIndirect", [](Asm &a) { a.b({0xCD, 0x00}); },
     [](Asm &a) { a.b({0xE7, 0x40, 0xF0}); a.rel("w"); }, true},
    {"MovwYaDp", none, [](Asm &a) { a.b({0xBA, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"CmpwYaDp", [](Asm &a) { a.b({0xE8, 0x00, 0x8D, 0x00}); },
     [](Asm &a) { a.b({0x5A, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"CmpADp", [](Asm &a) { a.b({0xE8, 0x00}); },
     [](Asm &a) { a.b({0x64, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"CmpXDp", [](Asm &a) { a.b({0xCD, 0x00}); },
     [](Asm &a) { a.b({0x3E, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"CmpYAbs", [](Asm &a) { a.b({0x8D, 0x00}); },
     [](Asm &a) { a.b({0x5E, 0xFD, 0x00, 0xF0}); a.rel("w"); }, true},
    {"CmpDpImm", none, [](Asm &a) { a.b({0x78, 0x00, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"OrADp", [](Asm &a) { a.b({0xE8, 0x00}); },
     [](Asm &a) { a.b({0x04, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"AndADp", [](Asm &a) { a.b({0xE8, 0xFF}); },
     [](Asm &a) { a.b({0xE8, 0xFF, 0x24, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"AdcOverflowBvc", none,
     [](Asm &a) { a.b({0xE8, 0x7F, 0x60, 0x84, 0xFD, 0x50}); a.rel("w"); }, true},
    {"AdcOverflowBvs", none,
     [](Asm &a) { a.b({0xE8, 0x7F, 0x60, 0x84, 0xFD, 0x70}); a.rel("out"); a.b({0x2F}); a.rel("w"); },
     true},
    {"Cbne", [](Asm &a) { a.b({0xE8, 0x00}); },
     [](Asm &a) { a.b({0x2E, 0xFD}); a.rel("out"); a.b({0x2F}); a.rel("w"); }, true},
    {"CbneDpX", [](Asm &a) { a.b({0xE8, 0x00, 0xCD, 0x0D}); },
     [](Asm &a) { a.b({0xDE, 0xF0}); a.rel("out"); a.b({0x2F}); a.rel("w"); }, true},
    {"Bbc", none, [](Asm &a) { a.b({0x13, 0xFD}); a.rel("w"); }, true},
    {"Bbs", none, [](Asm &a) { a.b({0x03, 0xFD}); a.rel("out"); a.b({0x2F}); a.rel("w"); }, true},
    {"Mov1Bcc", none, [](Asm &a) { a.b({0xAA, 0xFD, 0x00, 0x90}); a.rel("w"); }, true},
    {"Or1Bcc", none, [](Asm &a) { a.b({0x60, 0x0A, 0xFD, 0x00, 0x90}); a.rel("w"); }, true},
    {"Bne", none, [](Asm &a) { a.b({0xE4, 0xFD, 0xD0}); a.rel("out"); a.b({0x2F}); a.rel("w"); }, true},
    {"Bcc", none, [](Asm &a) { a.b({0xE4, 0xFD, 0x68, 0x01, 0x90}); a.rel("w"); }, true},
    {"Bcs", none, [](Asm &a) { a.b({0xE8, 0x00, 0x64, 0xFD, 0xB0}); a.rel("w"); }, true},
    {"Bpl", none, [](Asm &a) { a.b({0xE4, 0xFD, 0x10}); a.rel("w"); }, true},
    {"Bmi", none, [](Asm &a) { a.b({0xE4, 0xFD, 0x30}); a.rel("out"); a.b({0x2F}); a.rel("w"); }, true},
    {"JmpAbs", none, [](Asm &a) { a.b({0xE4, 0xFD, 0xD0}); a.rel("out"); a.b({0x5F}); a.word("w"); }, true},
    {"JmpIndexed", [](Asm &a) { a.b({0xCD, 0x00}); },
     [](Asm &a) { a.b({0xE4, 0xFD, 0xD0}); a.rel("out"); a.b({0x1F, 0x00, 0x03}); }, true},
    // Several instructions per pass, laps that do not divide a slice, and
    // registers that only repeat every other pass.
    {"SevenInstructions", none,
     [](Asm &a) { a.b({0x00, 0x00, 0x00, 0x00, 0x00, 0xE4, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"ThirteenInstructions", none,
     [](Asm &a) {
         for (int k = 0; k < 11; k++) a.b({0x00});
         a.b({0xE4, 0xFD, 0xF0}); a.rel("w");
     }, true},
    {"LongerThanASlice", none,
     [](Asm &a) {
         for (int k = 0; k < 40; k++) a.b({0x00});
         a.b({0xE4, 0xFD, 0xF0}); a.rel("w");
     }, true},
    {"CarryToggles", none, [](Asm &a) { a.b({0xED, 0xF8, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"NibbleSwap", none, [](Asm &a) { a.b({0x9F, 0xF8, 0xFD, 0xF0}); a.rel("w"); }, true},
    // X comes back every 256 laps, 32 slices.
    {"CountingX", none, [](Asm &a) { a.b({0x3D, 0xE4, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"DelayDbnzY", none,
     [](Asm &a) {
         a.b({0x8D, 0x05}); a.label("d"); a.b({0xFE}); a.rel("d");
         a.b({0xE4, 0xFD, 0xF0}); a.rel("w");
     }, true},
    {"SleepStop", none, [](Asm &a) { a.b({0xEF, 0xFF, 0xE4, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"BranchToItself", none, [](Asm &a) { a.b({0x2F}); a.rel("w"); }, true},
    // Other I/O and RAM.
    {"PortWaitForever", none, [](Asm &a) { a.b({0xE4, 0xF4, 0xF0}); a.rel("w"); }, true},
    // Laps of five and nine instructions: the slices start at five (or
    // nine) places of the lap in turn, more than the driver keeps for nine.
    {"PortWaitLapOfFive", none,
     [](Asm &a) { a.b({0x00, 0x00, 0x00, 0xE4, 0xF4, 0xF0}); a.rel("w"); }, true},
    {"PortWaitLapOfNine", none,
     [](Asm &a) {
         for (int k = 0; k < 7; k++) a.b({0x00});
         a.b({0xE4, 0xF4, 0xF0}); a.rel("w");
     }, true},
    {"PortCompare", none, [](Asm &a) { a.b({0xE4, 0xF5, 0x68, 0x33, 0xF0}); a.rel("w"); }, true},
    // One timer alone, so that its own period bounds the slices skipped.
    {"Timer0Alone", none, [](Asm &a) { a.b({0xE4, 0xFD, 0xF0}); a.rel("w"); }, true, 0x80, 0x81},
    {"Timer1Alone", none, [](Asm &a) { a.b({0xE4, 0xFE, 0xF0}); a.rel("w"); }, true, 0x80, 0x82},
    {"Timer2Alone", none, [](Asm &a) { a.b({0xE4, 0xFF, 0xF0}); a.rel("w"); }, true, 0x80, 0x84},
    // The counter moves every two or three slices and each move ends the
    // wait, so only now and then does a slice come round again.
    {"Timer2AloneShort", none, [](Asm &a) { a.b({0xE4, 0xFF, 0xF0}); a.rel("w"); }, true, 0x0A, 0x84},
    {"PortWaitTimer2EverySlice", none, [](Asm &a) { a.b({0xE4, 0xF4, 0xF0}); a.rel("w"); }, true, 0x01},
    {"ReadControlAndTargets", none,
     [](Asm &a) { a.b({0xE4, 0xF1, 0xE4, 0xFA, 0xE4, 0xF2, 0xE4, 0xF8, 0xE4, 0xFD, 0xF0}); a.rel("w"); },
     true},
    {"DspEndx", [](Asm &a) { a.b({0x8F, 0x7C, 0xF2}); },
     [](Asm &a) { a.b({0xE4, 0xF3, 0xF0}); a.rel("w"); a.b({0x8F, 0x00, 0xF3}); }, true},
    {"DspEnvx", [](Asm &a) { a.b({0x8F, 0x08, 0xF2}); },
     [](Asm &a) { a.b({0xE4, 0xF3, 0x68, 0x7F, 0xD0}); a.rel("w"); }, true},
    // OUTX before the first mix still shows the last tune's voice, so this
    // one waits for a loop end (ENDX) first.
    {"DspOutx",
     [](Asm &a) {
         a.b({0x8F, 0x7C, 0xF2}); a.label("p"); a.b({0xE4, 0xF3, 0xF0}); a.rel("p");
         a.b({0x8F, 0x09, 0xF2});
     },
     [](Asm &a) { a.b({0xE4, 0xF3, 0xD0}); a.rel("w"); }, true},
    {"RamFlag", none, [](Asm &a) { a.b({0xE4, 0x42, 0xF0}); a.rel("w"); }, true},
    {"DirectPageOne", [](Asm &a) { a.b({0x40}); },
     [](Asm &a) { a.b({0xE4, 0xFD, 0xF0}); a.rel("w"); }, true},
    // Code running over the counters fetches them as opcodes and operands.
    {"CodeOnTheCounters", none, [](Asm &a) { a.b({0x5F, 0xFD, 0x00}); }, true},
    {"PointerOnTheCounters", [](Asm &a) { a.b({0x8D, 0x00}); },
     [](Asm &a) { a.b({0xF7, 0xFD, 0xF0}); a.rel("w"); }, true},
    // Returns that need no store: the stack pointer is reloaded each pass.
    {"RetToItself", none,
     [](Asm &a) { a.b({0xE4, 0xFD, 0xD0}); a.rel("out"); a.b({0xCD, 0xEF, 0xBD, 0x6F}); }, true},
    {"RetiToItself", none,
     [](Asm &a) { a.b({0xE4, 0xFD, 0xD0}); a.rel("out"); a.b({0xCD, 0xEE, 0xBD, 0x7F}); }, true},
    // Loops that store on every pass: the same value again changes nothing
    // (the first pass stores it), a new one or an I/O store that acts does.
    {"StoreSameValue", none, [](Asm &a) { a.b({0xC4, 0x43, 0xE4, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"PushPop", none, [](Asm &a) { a.b({0x2D, 0xAE, 0xE4, 0xFD, 0xF0}); a.rel("w"); }, true},
    // $44 comes back after 256 passes, 40 slices.
    {"IncMemory", none, [](Asm &a) { a.b({0xAB, 0x44, 0xE4, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"DbnzMemory", none, [](Asm &a) { a.b({0x6E, 0x45}); a.rel("w"); }, false},
    // The port is given the value it already sends after the first pass.
    {"PortOut", none, [](Asm &a) { a.b({0xC4, 0xF4, 0xE4, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"ControlRewrite", none,
     [](Asm &a) { a.b({0x8F, 0x87, 0xF1, 0xE4, 0xFD, 0xF0}); a.rel("w"); }, false},
    {"DspSelectEachPass", none,
     [](Asm &a) { a.b({0x8F, 0x7C, 0xF2, 0xE4, 0xF3, 0xF0}); a.rel("w"); a.b({0x8F, 0x00, 0xF3}); }, true},
    {"Tset1", none, [](Asm &a) { a.b({0x0E, 0x50, 0x00, 0xE4, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"CallRet", none,
     [](Asm &a) {
         a.b({0x3F}); a.word("sub"); a.b({0xF0}); a.rel("w"); a.b({0x2F}); a.rel("out");
         a.label("sub"); a.b({0xE4, 0xFD, 0x6F});
     }, true},
    {"Pcall", none, [](Asm &a) { a.b({0x4F, 0x10, 0xF0}); a.rel("w"); }, true},
    {"Tcall", none, [](Asm &a) { a.b({0x11, 0xF0}); a.rel("w"); }, true},
    {"Brk", none, [](Asm &a) { a.b({0x0F, 0xE4, 0x46, 0xF0}); a.rel("w"); }, true},
    // Driver shapes: a timer wait that polls a port through a call while
    // timer 2, which it never reads, moves every slice; waits on two
    // counters; a main loop of calls from several places, longer than a
    // slice, whose return addresses change a stack slot and come back.
    {"CallPortPollWhileTimer2Runs", none,
     [](Asm &a) {
         a.b({0x3F}); a.word("poll"); a.b({0xEB, 0xFD, 0xF0}); a.rel("w"); a.b({0x2F}); a.rel("out");
         a.label("poll"); a.b({0xF8, 0xF4, 0xD0, 0x00, 0x6F});
     }, true, 0x01},
    {"TwoCounters", none,
     [](Asm &a) { a.b({0xE4, 0xFD, 0x04, 0xFE, 0xF0}); a.rel("w"); }, true},
    {"TwoCountersAdded", [](Asm &a) { a.b({0x8F, 0x00, 0x48}); },
     [](Asm &a) {
         a.b({0x60, 0xE4, 0xFE, 0x84, 0x48, 0xC4, 0x48, 0xE4, 0xFD, 0xF0}); a.rel("w");
     }, true},
    {"CallsFromSeveralPlaces", none,
     [](Asm &a) {
         a.b({0x3F}); a.word("s1"); a.b({0x3F}); a.word("s2"); a.b({0x3F}); a.word("s1");
         a.b({0x3F}); a.word("s3"); a.b({0xE4, 0xFD, 0xF0}); a.rel("w"); a.b({0x2F}); a.rel("out");
         a.label("s1"); a.b({0x8F, 0x7C, 0xF2, 0xE4, 0xF3, 0x6F});
         a.label("s2"); a.b({0x0B, 0xF4, 0xFA, 0x42, 0xF6, 0x6F});
         a.label("s3");
         for (int k = 0; k < 30; k++) a.b({0x00});
         a.b({0x2D, 0xAE, 0x6F});
     }, true},
    {"BbcOfACounterThroughACall", none,
     [](Asm &a) {
         a.b({0x3F}); a.word("sub"); a.b({0x13, 0xFE}); a.rel("w"); a.b({0x2F}); a.rel("out");
         a.label("sub"); a.b({0x00, 0x00, 0x6F});
     }, true},
    {"CbneOnTimer2", [](Asm &a) { a.b({0xE8, 0x00}); },
     [](Asm &a) { a.b({0x2E, 0xFF}); a.rel("out"); a.b({0x2F}); a.rel("w"); }, true, 0x40},
    // DSP stores: the value a register holds again changes nothing for an
    // envelope register; volume and key-on registers act on every store.
    {"DspStoreSameAdsr", [](Asm &a) { a.b({0x8F, 0x05, 0xF2}); },
     [](Asm &a) { a.b({0xE4, 0xF3, 0xC4, 0xF3, 0xE4, 0xFD, 0xF0}); a.rel("w"); }, true},
    {"DspStoreSameVolume", [](Asm &a) { a.b({0x8F, 0x00, 0xF2}); },
     [](Asm &a) { a.b({0xE4, 0xF3, 0xC4, 0xF3, 0xE4, 0xFD, 0xF0}); a.rel("w"); }, false},
    {"DspKeyOnNone", [](Asm &a) { a.b({0x8F, 0x4C, 0xF2}); },
     [](Asm &a) { a.b({0x8F, 0x00, 0xF3, 0xE4, 0xFD, 0xF0}); a.rel("w"); }, false},
    // A flag set and cleared again in each pass: the byte is back by the
    // end of the lap, though not within one slice.
    {"FlagSetAndCleared", none,
     [](Asm &a) {
         a.b({0x8F, 0x01, 0x49});
         for (int k = 0; k < 36; k++) a.b({0x00});
         a.b({0x8F, 0x00, 0x49, 0xE4, 0xFD, 0xF0}); a.rel("w");
     }, true},
};

INSTANTIATE_TEST_SUITE_P(WaitLoops, FastForward, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

} // namespace
