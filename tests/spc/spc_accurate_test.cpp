// The hardware-timed run: cycles per batch and second, taken and untaken
// branches, timers seen by a program, SLEEP, per-instruction marks, the
// load's $F0-$FF state, a DSP write landing in its own sample, and the
// 32 kHz -> 44.1 kHz output: pitch, determinism, a queue that never runs
// dry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "apu/hw_timers.h"
#include "apu/registers.h"
#include "dsp/hw_dsp.h"
#include "dsp/hw_internal.h"
#include "marks_fixture.h"
#include "spc/spc.h"
#include "spc/spc_accurate.h"
#include "spc/spc_resample.h"
#include "spc/spc_stems.h"
#include "spc_fixture.h"
#include "spc_load_fixture.h"
#include "temp_dir_fixture.h"
#include "tone_fixture.h"

namespace {

enum { BATCH_FRAMES = 441 };

class Accurate : public TempDirTest {
protected:
    void SetUp() override
    {
        SpcConfig cfg;
        cfg.accurate = 1;
        ASSERT_EQ(SPC_init(&cfg), 1764);
        ASSERT_TRUE(spc_accurate);
        TempDirTest::SetUp();
    }
    void TearDown() override
    {
        TempDirTest::TearDown();
        SpcConfig cfg;
        SPC_init(&cfg);
    }
    void load(const fixture::Spc &spc) { load_spc_file(dir, spc); }
    std::vector<int16_t> run(int samples)
    {
        std::vector<int16_t> out(2 * size_t(samples));
        SPC_run_accurate(out.data(), samples);
        return out;
    }
    // Output frames of `batches` calls of SPC_update.
    std::vector<int16_t> update(int batches)
    {
        std::vector<int16_t> out(size_t(batches) * 2 * BATCH_FRAMES);
        for (int b = 0; b < batches; b++)
            SPC_update(reinterpret_cast<uint8_t *>(out.data() + size_t(b) * 2 * BATCH_FRAMES));
        return out;
    }
};

fixture::Spc program(std::initializer_list<uint8_t> code, uint8_t control = 0x00)
{
    fixture::Spc spc;
    spc.pc(0x0400);
    spc.code(0x0400, code);
    spc.ram(ioreg::CONTROL) = control;
    spc.dsp(0x6C) = 0xE0;
    return spc;
}

TEST_F(Accurate, BranchesCostTheirHardwareCycles)
{
    // $0400 INC $10 (4) / BNE $0400 (4 taken, 2 not) / INC $11 (4) / BRA $0400 (4)
    load(program({0xAB, 0x10, 0xD0, 0xFC, 0xAB, 0x11, 0x2F, 0xF8}));
    // What the program has done after whole windows, worked out from the
    // listed counts: an instruction runs in a window when it ends inside it.
    auto expect_after = [](int samples, unsigned &lo, unsigned &hi) {
        lo = hi = 0;
        long used = 0;
        int step = 0;
        for (int w = 0; w < samples; w++) {
            for (;;) {
                static const int base[4] = {4, 2, 4, 4};
                if (used + base[step] > 32)
                    break;
                int spent = base[step];
                switch (step) {
                case 0: lo = (lo + 1) & 0xFF; step = 1; break;
                case 1:
                    if (lo != 0) { spent += 2; step = 0; } else { step = 2; }
                    break;
                case 2: hi = (hi + 1) & 0xFF; step = 3; break;
                case 3: step = 0; break;
                }
                used += spent;
            }
            used -= 32;
        }
    };
    int done = 0;
    for (int samples : {1, 5, 31, 320, 320 * 7, 320 * 100}) {
        run(samples - done);
        done = samples;
        unsigned lo, hi;
        expect_after(samples, lo, hi);
        EXPECT_EQ(IAPU.RAM[0x10], lo) << samples << " samples";
        EXPECT_EQ(IAPU.RAM[0x11], hi) << samples << " samples";
    }
    EXPECT_GE(spc_accurate_cycles, uint64_t(320 * 100) * 32);
    EXPECT_LT(spc_accurate_cycles, uint64_t(320 * 100) * 32 + 12);
    // 2054 cycles per carry into $11 (255 x 8 + 6 + 4 + 4): a second holds 498.
    EXPECT_EQ(IAPU.RAM[0x11], (1024000 / 2054) & 0xFF);
}

// Adds what timer n's counter shows to a 16-bit sum at $20/$21, forever:
// MOV A,$FD+n / CLRC / ADC A,$20 / MOV $20,A / BCC loop / INC $21 / BRA loop
fixture::Spc timer_sum(int n, uint8_t target)
{
    fixture::Spc spc = program({0xE4, uint8_t(0xFD + n), 0x60, 0x84, 0x20, 0xC4, 0x20, 0x90,
                                0xF7, 0xAB, 0x21, 0x2F, 0xF3},
                               uint8_t(1 << n));
    spc.ram(uint16_t(ioreg::T0TARGET + n)) = target;
    spc.ram(uint16_t(ioreg::T0OUT + n)) = 0;
    return spc;
}

TEST_F(Accurate, OneSecondOfBatchesIsOneMillionCyclesOfTimerTicks)
{
    struct Case {
        int timer;
        uint8_t target;
        long per_second;
    } cases[] = {
        {0, 1, 8000}, {1, 8, 1000}, {0, 0, 31}, {2, 1, 64000}, {2, 64, 1000}, {2, 0, 250},
    };
    for (const Case &c : cases) {
        load(timer_sum(c.timer, c.target));
        run(100 * 320); // 100 batches of 10 ms
        // The last instruction may run past the second's end.
        EXPECT_GE(spc_accurate_cycles, 1024000u);
        EXPECT_LT(spc_accurate_cycles, 1024000u + 12);
        // Read and summed, or still waiting in the counter to be read, or a
        // carry on its way to $21 (BCC at $0407 with the carry set, or the
        // INC at $0409, is next).
        long sum = (IAPU.RAM[0x20] | IAPU.RAM[0x21] << 8) + IAPU.RAM[ioreg::T0OUT + c.timer];
        const uint16_t pc = uint16_t(IAPU.PCPtr - IAPU.RAM);
        if (pc == 0x0409 || (pc == 0x0407 && IAPU.Carry))
            sum += 256;
        long expected = c.per_second & 0xFFFF;
        // One step may sit in A between the read and the store, one more in
        // the instruction running across the last window's end; that
        // instruction's cycles past the end may hold one more tick.
        EXPECT_GE(sum, expected - 2) << "timer " << c.timer << " target " << int(c.target);
        EXPECT_LE(sum, expected + 1) << "timer " << c.timer << " target " << int(c.target);
    }
}

TEST_F(Accurate, LoadKeepsTheSnapshotsTimerAndPortState)
{
    fixture::Spc spc = program({0x2F, 0xFE}, 0x80 | 0x30 | 0x05); // ROM, both port clears, T0, T2
    spc.ram(ioreg::CPUIO0) = 0x12;
    spc.ram(ioreg::CPUIO3) = 0x34;
    spc.ram(ioreg::T0TARGET) = 2;
    spc.ram(ioreg::T2TARGET) = 3;
    spc.ram(ioreg::T0OUT) = 0x1B;
    spc.ram(ioreg::T1OUT) = 0xF7;
    spc.ram(ioreg::T2OUT) = 0x05;
    load(spc);
    EXPECT_EQ(IAPU.RAM[ioreg::CPUIO0], 0x12); // a stored $F1 is not a fresh write
    EXPECT_EQ(IAPU.RAM[ioreg::CPUIO3], 0x34);
    EXPECT_EQ(IAPU.RAM[ioreg::CONTROL], 0xB5);
    EXPECT_EQ(IAPU.RAM[ioreg::T0OUT], 0x0B); // four bits kept
    EXPECT_EQ(IAPU.RAM[ioreg::T1OUT], 0x07);
    EXPECT_EQ(IAPU.RAM[ioreg::T2OUT], 0x05);
    EXPECT_EQ(APU.RomShown, 1);
    EXPECT_EQ(APU.TimerEnabled[0] + APU.TimerEnabled[1] * 2 + APU.TimerEnabled[2] * 4, 5);
    // Stages start at 0: timer 2 steps after 3 ticks (48 cycles), timer 0
    // after 2 ticks (256 cycles).
    run(1);
    EXPECT_EQ(IAPU.RAM[ioreg::T2OUT], 0x05);
    run(1);
    EXPECT_EQ(IAPU.RAM[ioreg::T2OUT], 0x06);
    run(6);
    EXPECT_EQ(IAPU.RAM[ioreg::T0OUT], 0x0C);
    EXPECT_EQ(IAPU.RAM[ioreg::T1OUT], 0x07); // disabled
}

TEST_F(Accurate, SleepHaltsTheProcessorWhileTimersGoOn)
{
    // INC $10 / SLEEP / INC $11
    fixture::Spc spc = program({0xAB, 0x10, 0xEF, 0xAB, 0x11}, 0x04);
    spc.ram(ioreg::T2TARGET) = 1;
    load(spc);
    run(321);
    EXPECT_TRUE(spc_accurate_halted);
    EXPECT_EQ(IAPU.RAM[0x10], 1);
    EXPECT_EQ(IAPU.RAM[0x11], 0);
    EXPECT_EQ(IAPU.RAM[ioreg::T2OUT], (321 * 2) & 0x0F);
    load(spc); // a load wakes it
    EXPECT_FALSE(spc_accurate_halted);
}

TEST_F(Accurate, EveryInstructionMarksItsOwnBytes)
{
    // $0400 MOV A,#$12 / MOV X,A / NOP / BRA $0400
    load(program({0xE8, 0x12, 0x7D, 0x00, 0x2F, 0xFA}));
    run(2);
    for (uint16_t a = 0x0400; a < 0x0406; a++)
        EXPECT_NE(memsurface_data[memsurface_cell_offset(a) + 0], 0) << a;
    // The bytes after the loop are never executed.
    for (uint16_t a = 0x0406; a < 0x040A; a++)
        EXPECT_EQ(memsurface_data[memsurface_cell_offset(a) + 0], 0) << a;
    EXPECT_EQ(used2[0x04], 1);
    int red_elsewhere = 0;
    for (uint32_t a = 0; a < 0x10000; a++)
        red_elsewhere += (a < 0x0400 || a >= 0x0406) &&
                         memsurface_data[memsurface_cell_offset(uint16_t(a)) + 0] != 0;
    EXPECT_EQ(red_elsewhere, 0);
    // The last instruction run in the window.
    const uint32_t pcs[] = {0x0400, 0x0402, 0x0403, 0x0404};
    EXPECT_NE(std::find(std::begin(pcs), std::end(pcs), last_pc), std::end(pcs));
}

// A tune that keys on voice 0 (a looping 16-sample wave at pitch $1000)
// and spins; with mute_delay >= 0 it first waits that many loops of about
// 1540 cycles (0 counting as 256) and writes FLG = $60 (mute).
fixture::Spc sounding_tune(int mute_delay = -1)
{
    fixture::Spc spc;
    spc.pc(0x0400);
    spc.ram(0x0200) = 0x00; spc.ram(0x0201) = 0x10;
    spc.ram(0x0202) = 0x00; spc.ram(0x0203) = 0x10;
    // One block of 16 nibbles, range 12, filter 0, end + loop: 7 sin(2 pi k / 16).
    static const int wave[16] = {0, 3, 5, 6, 7, 6, 5, 3, 0, -3, -5, -6, -7, -6, -5, -3};
    spc.ram(0x1000) = 0xC3;
    for (int k = 0; k < 16; k++) {
        uint16_t at = uint16_t(0x1001 + k / 2);
        uint8_t nib = uint8_t(wave[k] & 0x0F);
        spc.ram(at) = uint8_t((k & 1) ? (spc.ram(at) | nib) : (nib << 4));
    }
    spc.dsp(0x00) = 0x50; spc.dsp(0x01) = 0x50;
    spc.dsp(0x02) = 0x00; spc.dsp(0x03) = 0x10; // pitch $1000: one sample per sample
    spc.dsp(0x04) = 0x00;
    spc.dsp(0x05) = 0x8F; spc.dsp(0x06) = 0xE0;
    spc.dsp(0x0C) = 0x50; spc.dsp(0x1C) = 0x50;
    spc.dsp(0x5D) = 0x02;
    spc.dsp(0x6C) = 0x20;
    spc.code(0x0400, {
        0x8F, 0x4C, 0xF2,       // MOV $F2,#KON
        0x8F, 0x01, 0xF3,       // MOV $F3,#$01
        0x2F, 0xFE,             // BRA -2
    });
    if (mute_delay >= 0) {
        spc.code(0x0406, {
            0x8D, uint8_t(mute_delay), // MOV Y,#delay
            0xCD, 0x00,             // loop: MOV X,#0
            0x1D, 0xD0, 0xFD,       //   inner: DEC X / BNE inner
            0xFE, 0xF9,             // DBNZ Y,loop
            0x8F, 0x6C, 0xF2,       // MOV $F2,#FLG
            0x8F, 0x60, 0xF3,       // MOV $F3,#$60
            0x2F, 0xFE,             // BRA -2
        });
    }
    return spc;
}

// Sound from the first window on: the echo plays a constant 4-byte buffer
// (writes off) through tap 7. The program mutes the output by a FLG write
// in cycle `mute_cycle` after the load (mute_cycle 10 + 2n, or 13 + 2n).
// A program that writes `value` to DSP register `reg` in cycle `cycle`
// after the load (10 + 2n, or 13 + 2n), then waits.
void dsp_write_at(fixture::Spc &spc, uint8_t reg, uint8_t value, int cycle)
{
    spc.pc(0x0400);
    std::vector<uint8_t> code = {0x8F, reg, 0xF2}; // MOV $F2,#reg: 5 cycles
    int cycles = 5 + 5;                            // and the MOV $F3 below
    if ((cycle - cycles) % 2) {
        code.insert(code.end(), {0xE4, 0x00}); // MOV A,$00: 3 cycles
        cycles += 3;
    }
    for (; cycles < cycle; cycles += 2)
        code.push_back(0x00); // NOP
    // MOV $F3,#value: its write is its 5th cycle.
    code.insert(code.end(), {0x8F, value, 0xF3, 0x2F, 0xFE});
    for (size_t i = 0; i < code.size(); i++)
        spc.ram(uint16_t(0x0400 + i)) = code[i];
}

// Sound from the first window on: the echo plays a constant 4-byte buffer
// (writes off) through tap 7. The program mutes the output by a FLG write
// in cycle `mute_cycle` after the load.
fixture::Spc echo_tone_muted_at(int mute_cycle)
{
    fixture::Spc spc;
    spc.ram(0x2000) = 0x00; spc.ram(0x2001) = 0x40;
    spc.ram(0x2002) = 0x00; spc.ram(0x2003) = 0x40;
    spc.dsp(0x7F) = 127;                        // FIR7
    spc.dsp(0x2C) = 127; spc.dsp(0x3C) = 127;   // EVOL
    spc.dsp(0x6D) = 0x20; spc.dsp(0x7D) = 0x00; // ESA, EDL
    spc.dsp(0x6C) = 0x20;                       // echo writes off
    dsp_write_at(spc, 0x6C, 0x60, mute_cycle);  // mute, echo writes off
    return spc;
}

TEST_F(Accurate, ADspWriteLandsInTheStepAfterItsCycle)
{
    // Window 0's output step is step 27, in cycle 28: a write in cycle 27
    // mutes it, one in cycle 28 comes after it and mutes window 1.
    for (int cycle : {27, 28}) {
        load(echo_tone_muted_at(cycle));
        const std::vector<int16_t> out = run(3);
        if (cycle == 27) {
            EXPECT_EQ(out[0], 0) << cycle;
        } else {
            EXPECT_EQ(out[0], 16129) << cycle;
            EXPECT_EQ(out[1], 16129) << cycle;
        }
        for (size_t i = 2; i < out.size(); i++)
            EXPECT_EQ(out[i], 0) << cycle << " " << i;
    }
}

TEST_F(Accurate, KonWrittenBeforeThePollsStepIsKeyedThere)
{
    // Window 1 polls in its step 30 (cycle 63), and voice 0 is keyed in
    // the same step, voice 1 in window 2's step 1. A KON written in cycle
    // 62 makes that poll; one in cycle 63 waits for window 3's.
    struct Case {
        int cycle;
        int keyed_window;
    } cases[] = {{62, 1}, {63, 3}};
    for (const Case &c : cases) {
        fixture::Spc spc;
        spc.dsp(0x5D) = 0x02; // DIR
        dsp_write_at(spc, 0x4C, 0x03, c.cycle);
        load(spc);
        int seen0 = -1, seen1 = -1;
        for (int w = 0; w < 6; w++) {
            run(1);
            if (seen0 < 0 && HwDsp.voice[0].delay == HW_KON_DELAY)
                seen0 = w;
            if (seen1 < 0 && HwDsp.voice[1].delay != 0)
                seen1 = w;
        }
        EXPECT_EQ(seen0, c.keyed_window) << c.cycle;
        // Voice 1 acts on the same latches in step 1 of the next window.
        EXPECT_EQ(seen1, c.keyed_window + 1) << c.cycle;
    }
}

TEST_F(Accurate, StemsOfOneVoiceAreTheOutputIntoMute)
{
    // Voice 0 alone, no echo return: its stem is the output sample for
    // sample, the other stems silence, also once FLG mutes the output.
    load(sounding_tune(40));
    ASSERT_TRUE(SPC_stems_begin(2 * BATCH_FRAMES));
    std::vector<int16_t> out(2 * BATCH_FRAMES), stems(9 * out.size());
    const int n = int(out.size());
    long loud = 0;
    for (int b = 0; b < 100; b++) {
        SPC_update(reinterpret_cast<uint8_t *>(out.data()));
        SPC_stems(out.data(), n, stems.data());
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(stems[size_t(i)], out[size_t(i)]) << "batch " << b << " value " << i;
            for (int s = 1; s < 9; s++)
                ASSERT_EQ(stems[size_t(s * n + i)], 0) << "batch " << b << " stem " << s;
            loud += std::abs(out[size_t(i)]) > 1000;
        }
    }
    SPC_stems_end();
    EXPECT_GT(loud, 1000);
    EXPECT_NE(KelHwDspRead(0x6C) & 0x40, 0) << "the tune never muted";
    EXPECT_EQ(out, std::vector<int16_t>(out.size(), 0));
}

TEST_F(Accurate, PitchOneThousandIsTwoKilohertzAfterResampling)
{
    load(sounding_tune());
    std::vector<int16_t> pcm = update(300); // 3 s
    double hz = measured_hz(pcm, 0, 44100 / 2, 44100.0);
    EXPECT_NEAR(cents(hz, 2000.0), 0.0, 0.1) << hz << " Hz";
    EXPECT_NEAR(cents(measured_hz(pcm, 1, 44100 / 2, 44100.0), 2000.0), 0.0, 0.1);
    EXPECT_EQ(SPC_resample_shortfall, 0);
}

TEST_F(Accurate, OutputIsTheSameEveryTime)
{
    std::vector<int16_t> first, second;
    load(sounding_tune(90));
    first = update(50);
    load(sounding_tune(90));
    second = update(50);
    EXPECT_EQ(first, second);
    long nonzero = 0;
    for (int16_t v : first)
        nonzero += v != 0;
    EXPECT_GT(nonzero, 1000);
}

// The demo's driver waits on timer 0 with MOV A,$FD / BEQ; going round that
// loop without its handlers must change nothing: sound, RAM, registers,
// timers, marks and cycle count all as with every instruction run.
TEST_F(Accurate, SkippedWaitLoopsLeaveEverythingAsRunningThemDoes)
{
    fixture::Spc spc = timer_sum(0, 1);
    // The wait itself at $0600: MOV A,$FD / BEQ $0600 / count at $30 / BRA $0600.
    spc.code(0x0600, {0xE4, 0xFD, 0xF0, 0xFC, 0xAB, 0x30, 0x2F, 0xF8});
    spc.pc(0x0600);
    spc.ram(ioreg::T0TARGET) = 3;
    struct Run {
        std::vector<int16_t> pcm;
        std::vector<uint8_t> ram, marks;
        uint8_t a, zn, psw;
        uint16_t pc, stage;
        uint64_t due;
        uint32_t last;
        uint64_t cycles;
    } runs[2];
    for (int skip = 0; skip < 2; skip++) {
        spc_accurate_skip_waits = skip != 0;
        load(spc);
        Run &r = runs[skip];
        r.pcm = run(20 * 320);
        std::vector<int16_t> odd = run(7); // windows that end mid-loop
        r.pcm.insert(r.pcm.end(), odd.begin(), odd.end());
        r.ram.assign(IAPU.RAM, IAPU.RAM + 0x10000);
        r.marks.assign(memsurface_data, memsurface_data + MEMSURFACE_BYTES);
        r.a = APURegisters.YA.B.A;
        r.zn = IAPU.ZeroNegative;
        r.psw = APURegisters.PSW;
        r.pc = uint16_t(IAPU.PCPtr - IAPU.RAM);
        r.stage = APU.TimerCount[0];
        r.due = KelHwTimerClock;
        r.last = last_pc;
        r.cycles = spc_accurate_cycles;
    }
    spc_accurate_skip_waits = true;
    EXPECT_EQ(runs[0].pcm, runs[1].pcm);
    EXPECT_EQ(runs[0].ram, runs[1].ram);
    EXPECT_TRUE(runs[0].marks == runs[1].marks);
    EXPECT_EQ(runs[0].a, runs[1].a);
    EXPECT_EQ(runs[0].zn, runs[1].zn);
    EXPECT_EQ(runs[0].pc, runs[1].pc);
    EXPECT_EQ(runs[0].stage, runs[1].stage);
    EXPECT_EQ(runs[0].due, runs[1].due);
    EXPECT_EQ(runs[0].last, runs[1].last);
    EXPECT_EQ(runs[0].cycles, runs[1].cycles);
    // 0.2 s of timer 0 at target 3: about 533 steps counted at $30.
    EXPECT_NEAR(runs[1].ram[0x30], (204800 / 384) & 0xFF, 1);
}

} // namespace

namespace {

TEST_F(Accurate, LoadShowsTheRomOverTheRamUnderIt)
{
    // The RAM image holds the RAM, the separate block a copy of the ROM.
    for (bool shown : {false, true}) {
        fixture::Spc spc = program({0x2F, 0xFE}, shown ? ioreg::CONTROL_ROM_SHOWN : 0);
        for (int i = 0; i < 64; i++) {
            spc.ram(uint16_t(0xFFC0 + i)) = uint8_t(0x40 + i);
            spc.extra(i) = APUROM[i];
        }
        load(spc);
        for (int i = 0; i < 64; i++) {
            EXPECT_EQ(APU.ExtraRAM[i], 0x40 + i) << shown << " " << i;
            EXPECT_EQ(IAPU.RAM[0xFFC0 + i], shown ? APUROM[i] : 0x40 + i) << shown << " " << i;
        }
    }
}

} // namespace

namespace {

// The map, the page flags and the sample flags, as one string of bytes.
std::string all_marks()
{
    std::string s(reinterpret_cast<const char *>(memsurface_data), MEMSURFACE_BYTES);
    s.append(reinterpret_cast<const char *>(used2), sizeof used2);
    s.append(reinterpret_cast<const char *>(memsurface_lit), sizeof memsurface_lit);
    s.append(reinterpret_cast<const char *>(sample_marks), sizeof sample_marks);
    return s;
}

// Every cell fades a step, as the player's map does now and then.
void fade_map()
{
    memsurface_marks_dropped();
    for (uint32_t i = 0; i < MEMSURFACE_BYTES; i++)
        if (memsurface_data[i] > 40)
            memsurface_data[i] = uint8_t(memsurface_data[i] - 16);
}

// The marks after `windows` windows with a fade every 97, marking each
// access again in every window (the map told before each that marks were
// taken away) or only as the run itself decides.
std::string marks_after(const std::string &path, int windows, bool remark_every_window)
{
    EXPECT_EQ(SPC_load(path.c_str()), 1);
    clear_marks();
    int16_t frame[2];
    for (int w = 0; w < windows; w++) {
        if (w % 97 == 96)
            fade_map();
        if (remark_every_window)
            memsurface_marks_dropped();
        SPC_run_accurate(frame, 1);
    }
    return all_marks();
}

TEST_F(Accurate, MarksOnceAfterEachFadeAreTheMarksOfEveryAccess)
{
    // The tone with its echo writing: fetches, directory, echo reads and
    // writes, and the program's own bytes.
    fixture::Spc spc = sounding_tune();
    spc.dsp(0x6C) = 0x00;                       // echo writes on
    spc.dsp(0x4D) = 0x01;                       // EON
    spc.dsp(0x6D) = 0x40; spc.dsp(0x7D) = 0x01; // ESA, EDL
    std::vector<std::string> paths = {dir + "/tone.spc"};
    ASSERT_TRUE(spc.save(paths[0]));
    // Real tunes as well, when the hardware renders are there.
    const std::string renders = std::string(AURALENS_SHARED_DIR) + "/hardware/renders/";
    for (const char *name : {"alttp-title", "smp-forest"}) {
        const std::string p = renders + name + ".spc";
        if (FILE *f = fopen(p.c_str(), "rb")) {
            fclose(f);
            paths.push_back(p);
        }
    }
    for (const std::string &p : paths) {
        const std::string every = marks_after(p, 3000, true);
        const std::string once = marks_after(p, 3000, false);
        EXPECT_TRUE(every == once) << p;
        EXPECT_NE(every.find('\xff'), std::string::npos) << p;
    }
}

} // namespace
