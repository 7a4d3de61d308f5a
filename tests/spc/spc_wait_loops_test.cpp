// Wait loops gone round without running them, in the hardware-timed run:
// for every kind of loop, and for the reference tunes, the run with the
// loops skipped is the run with every instruction executed: sound, RAM,
// registers, flags, timers, marks, clock. The loops are really skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apu/apu.h"
#include "apu/hw_timers.h"
#include "apu/registers.h"
#include "apu/spc700.h"
#include "marks_fixture.h"
#include "spc/spc.h"
#include "spc/spc_accurate.h"
#include "spc/spc_tempo.h"
#include "spc/spc_wait_loops.h"
#include "spc_fixture.h"
#include "spc_load_fixture.h"
#include "temp_dir.h"
#include "wait_loop_fixture.h"

namespace {

using wait_fixture::Asm;

enum { BATCH_FRAMES = 441 };

struct Outcome {
    std::vector<int16_t> pcm;
    std::vector<uint8_t> ram, marks, used, dsp;
    uint8_t a, x, y, sp, psw;
    uint16_t pc, stage[3];
    uint8_t out[3];
    uint32_t last;
    uint64_t cycles;
    uint64_t rounds;
};

// A program at $0400 with all three timers running.
fixture::Spc timers_program(const std::string &title)
{
    fixture::Spc s;
    s.tag(title, "Fixtures", "tests", "wait loops", "5");
    s.pc(0x0400);
    s.sp(0xEF);
    s.ram(ioreg::T0TARGET) = 3;
    s.ram(ioreg::T1TARGET) = 0x20;
    s.ram(ioreg::T2TARGET) = 5;
    s.ram(ioreg::CONTROL) = 0x87;
    s.dsp(0x6C) = 0xE0;
    return s;
}

// The loop shapes of real drivers, each followed by a count at $30 and a
// jump back, so that the loop ends again and again.
fixture::Spc mov_dp_beq()
{
    fixture::Spc s = timers_program("MOV Y,$FD / BEQ");
    Asm a(s, 0x0400);
    a.label("w"); a.b({0xEB, 0xFD, 0xF0}); a.rel("w");
    a.b({0xAB, 0x30, 0x5F}); a.word("w");
    a.done();
    return s;
}

fixture::Spc mov_abs_beq()
{
    fixture::Spc s = timers_program("MOV Y,!$00FE / BEQ");
    Asm a(s, 0x0400);
    a.label("w"); a.b({0xEC, 0xFE, 0x00, 0xF0}); a.rel("w");
    a.b({0xAB, 0x30, 0x2F}); a.rel("w");
    a.done();
    return s;
}

fixture::Spc bbc_self()
{
    fixture::Spc s = timers_program("BBC $FF.0,self");
    Asm a(s, 0x0400);
    a.label("w"); a.b({0x13, 0xFF}); a.rel("w");
    a.b({0xAB, 0x30, 0x2F}); a.rel("w");
    a.done();
    return s;
}

// A port poll in a subroutine, then the timer: CALL / MOV Y,$FD / BEQ.
fixture::Spc call_poll()
{
    fixture::Spc s = timers_program("CALL poll / MOV Y,$FD / BEQ");
    s.ram(ioreg::CPUIO0) = 0;
    Asm a(s, 0x0400);
    a.label("w"); a.b({0x3F}); a.word("poll"); a.b({0xEB, 0xFD, 0xF0}); a.rel("w");
    a.b({0xAB, 0x30, 0x2F}); a.rel("w");
    a.label("poll"); a.b({0xF8, 0xF4, 0xD0}); a.rel("out"); a.b({0x6F});
    a.label("out"); a.b({0xAB, 0x31, 0x6F});
    a.done();
    return s;
}

// The counter read first, a port long after it: a step between the two is
// seen only by the next round's read. Timer 2 steps every 48 cycles, the
// round takes 44.
fixture::Spc read_then_port()
{
    fixture::Spc s = timers_program("MOV Y,$FF / NOP x 16 / MOV A,$F4 / CMP Y,#0 / BEQ");
    s.ram(ioreg::T2TARGET) = 3;
    Asm a(s, 0x0400);
    a.label("w"); a.b({0xEB, 0xFF});
    for (int i = 0; i < 16; i++)
        a.b({0x00});
    a.b({0xE4, 0xF4, 0xAD, 0x00, 0xF0}); a.rel("w");
    a.b({0xAB, 0x30, 0x2F}); a.rel("w");
    a.done();
    return s;
}

// A port that never changes, with a push and pop and a rewritten $F2 on
// the way: it waits for ever.
fixture::Spc port_wait()
{
    fixture::Spc s = timers_program("port wait");
    s.ram(ioreg::CPUIO1) = 0;
    Asm a(s, 0x0400);
    a.label("w"); a.b({0x2D, 0x8F, 0x4C, 0xF2, 0xAE, 0xE4, 0xF5, 0xF0}); a.rel("w");
    a.b({0xAB, 0x30, 0x2F}); a.rel("w");
    a.done();
    return s;
}

// Loops that must not be skipped: one counts in RAM as it waits, one
// waits on the DSP.
fixture::Spc counting_wait()
{
    fixture::Spc s = timers_program("counting wait");
    Asm a(s, 0x0400);
    a.label("w"); a.b({0xAB, 0x32, 0xE4, 0xFD, 0xF0}); a.rel("w");
    a.b({0xAB, 0x30, 0x2F}); a.rel("w");
    a.done();
    return s;
}

fixture::Spc dsp_wait()
{
    fixture::Spc s = timers_program("DSP wait");
    s.ram(ioreg::DSPADDR) = 0x7C; // ENDX
    Asm a(s, 0x0400);
    a.label("w"); a.b({0xE4, 0xF3, 0xF0}); a.rel("w");
    a.b({0xAB, 0x30, 0x2F}); a.rel("w");
    a.done();
    return s;
}

// Whether rounds are gone round: always, never, or depending on where the
// timer steps fall.
enum Skips { Yes, No, Either };

struct Case {
    const char *name;
    fixture::Spc (*tune)();
    Skips skips;
    bool counts; // whether the loops end, counting at $30
};

const Case kCases[] = {
    {"MovDpBeq", mov_dp_beq, Yes, true},
    {"MovAbsBeq", mov_abs_beq, Yes, true},
    {"BbcSelf", bbc_self, Yes, true},
    {"CallPoll", call_poll, Yes, true},
    {"ReadThenPort", read_then_port, Either, true},
    {"PortWait", port_wait, Yes, false},
    {"CountingWait", counting_wait, No, true},
    {"DspWait", dsp_wait, No, false},
    // Their echo buffer, at $0000, covers their code: the DSP rewrites it,
    // so nothing is skipped.
    {"WaitKinds", wait_fixture::wait_kinds_tune, No, false},
    {"TimerTwoPort", wait_fixture::timer2_port_tune, No, false},
    {"RewriteReturn", wait_fixture::rewrite_return_tune, No, false},
};

class WaitLoops : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        SpcConfig cfg;
        cfg.accurate = 1;
        ASSERT_EQ(SPC_init(&cfg), 1764);
        dir = make_temp_dir("waitloops");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        spc_accurate_skip_waits = true;
        remove_temp_dir(dir);
        SpcConfig cfg;
        SPC_init(&cfg);
    }

    // `batches` batches, then 7 windows that end anywhere in a loop.
    Outcome run(bool skip, int batches)
    {
        Outcome o;
        o.pcm.resize(size_t(batches) * 2 * BATCH_FRAMES);
        for (int b = 0; b < batches; b++)
            SPC_update(reinterpret_cast<uint8_t *>(o.pcm.data() + size_t(b) * 2 * BATCH_FRAMES));
        std::vector<int16_t> odd(2 * 7);
        SPC_run_accurate(odd.data(), 7);
        o.pcm.insert(o.pcm.end(), odd.begin(), odd.end());
        // Timers as seen a little later by both runs alike.
        KelHwTimersCatchUp(spc_accurate_cycles + 40);
        o.ram.assign(IAPU.RAM, IAPU.RAM + 0x10000);
        o.marks.assign(memsurface_data, memsurface_data + MEMSURFACE_BYTES);
        o.used.assign(used2, used2 + 256);
        o.dsp.assign(APU.DSPRAM, APU.DSPRAM + 128);
        KelAPUPackStatus();
        o.a = APURegisters.YA.B.A;
        o.x = APURegisters.X;
        o.y = APURegisters.YA.B.Y;
        o.sp = APURegisters.SP;
        o.psw = APURegisters.PSW;
        o.pc = uint16_t(IAPU.PCPtr - IAPU.RAM);
        for (int n = 0; n < 3; n++) {
            o.stage[n] = APU.TimerCount[n];
            o.out[n] = IAPU.RAM[ioreg::T0OUT + n];
        }
        o.last = last_pc;
        o.cycles = spc_accurate_cycles;
        o.rounds = spc_wait_loop_rounds;
        (void)skip;
        return o;
    }

    void expect_same(const Outcome &ran, const Outcome &skipped, const std::string &what)
    {
        EXPECT_EQ(ran.rounds, 0u) << what;
        EXPECT_TRUE(ran.pcm == skipped.pcm) << what;
        EXPECT_TRUE(ran.ram == skipped.ram) << what;
        EXPECT_TRUE(ran.marks == skipped.marks) << what;
        EXPECT_EQ(ran.used, skipped.used) << what;
        EXPECT_EQ(ran.dsp, skipped.dsp) << what;
        EXPECT_EQ(ran.a, skipped.a) << what;
        EXPECT_EQ(ran.x, skipped.x) << what;
        EXPECT_EQ(ran.y, skipped.y) << what;
        EXPECT_EQ(ran.sp, skipped.sp) << what;
        EXPECT_EQ(ran.psw, skipped.psw) << what;
        EXPECT_EQ(ran.pc, skipped.pc) << what;
        for (int n = 0; n < 3; n++) {
            EXPECT_EQ(ran.stage[n], skipped.stage[n]) << what << " timer " << n;
            EXPECT_EQ(ran.out[n], skipped.out[n]) << what << " timer " << n;
        }
        EXPECT_EQ(ran.last, skipped.last) << what;
        EXPECT_EQ(ran.cycles, skipped.cycles) << what;
    }
};

TEST_F(WaitLoops, SkippedLoopsRunAsEveryInstructionDoes)
{
    for (const Case &c : kCases) {
        Outcome o[2];
        for (int skip = 0; skip < 2; skip++) {
            spc_accurate_skip_waits = skip != 0;
            load_spc_file(dir, c.tune());
            o[skip] = run(skip != 0, 30);
        }
        expect_same(o[0], o[1], c.name);
        if (c.skips == Yes) {
            EXPECT_GT(o[1].rounds, 1000u) << c.name;
        } else if (c.skips == No) {
            EXPECT_EQ(o[1].rounds, 0u) << c.name;
        }
        if (c.counts) {
            EXPECT_NE(o[1].ram[0x30], 0) << c.name << " did not get past its loop";
        }
    }
}

// At another tempo the timers gather quarters of ticks; the next step is
// still known exactly.
TEST_F(WaitLoops, SkippedLoopsRunAsEveryInstructionDoesAtOtherTempos)
{
    for (int tempo : {25, 50, 75, 125, 175, 200}) {
        for (const Case &c : kCases) {
            if (c.skips == No || !c.counts)
                continue;
            Outcome o[2];
            for (int skip = 0; skip < 2; skip++) {
                spc_accurate_skip_waits = skip != 0;
                load_spc_file(dir, c.tune());
                SPC_set_tempo(tempo);
                o[skip] = run(skip != 0, 12);
            }
            expect_same(o[0], o[1], std::string(c.name) + " at " + std::to_string(tempo) + " %");
            if (c.skips == Yes) {
                EXPECT_GT(o[1].rounds, 20u) << c.name << " at " << tempo << " %";
            }
        }
    }
    SPC_set_tempo(SPC_TEMPO_NORMAL);
}

// The eight reference tunes, two seconds each.
TEST_F(WaitLoops, ReferenceTunesRunAsEveryInstructionDoes)
{
    const std::string renders = std::string(AURALENS_SHARED_DIR) + "/hardware/renders/";
    if (!file_exists(renders + "alttp-title.spc"))
        GTEST_SKIP() << "no reference tunes at " << renders;
    uint64_t skipped_rounds = 0;
    for (const char *name : {"alttp-title", "amk-bowser2", "boldowa-org-drv", "dkc2-roller",
                             "radical-dreamers", "sfx-ultima-rov2", "smp-forest",
                             "snesmod-pulsesrc"}) {
        Outcome o[2];
        for (int skip = 0; skip < 2; skip++) {
            spc_accurate_skip_waits = skip != 0;
            ASSERT_EQ(SPC_load((renders + name + ".spc").c_str()), 1) << name;
            clear_marks();
            last_pc = 0xFFFFFFFF;
            o[skip] = run(skip != 0, 200);
        }
        expect_same(o[0], o[1], name);
        skipped_rounds += o[1].rounds;
    }
    EXPECT_GT(skipped_rounds, 100000u);
}

} // namespace
