// Tempo: the timers' rate scaled, nothing else. A tune whose sequence is
// clocked by timer 0 counts half as many steps in the same time at 50 %,
// the steps come twice as far apart, and a tune that never reads a timer
// sounds the same at any tempo. 100 % is the run without any scaling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apu/apu.h"
#include "apu/registers.h"
#include "spc/spc.h"
#include "spc/spc_stream.h"
#include "spc/spc_tempo.h"
#include "spc_fixture.h"
#include "spc_load_fixture.h"
#include "temp_dir.h"

namespace {

// A driver's wait loop: read timer 0's counter (which clears it) until it
// moves, and add what it read to the 16-bit step count at $10.
fixture::Spc timer_count_tune()
{
    fixture::Spc s;
    s.pc(0x0200);
    s.psw(0x02);
    s.code(0x0200, {
        0xE4, 0xFD, // MOV A,$FD
        0xF0, 0xFC, // BEQ $0200
        0x60,       // CLRC
        0x84, 0x10, // ADC A,$10
        0xC4, 0x10, // MOV $10,A
        0x90, 0xF5, // BCC $0200
        0xAB, 0x11, // INC $11
        0x2F, 0xF1, // BRA $0200
    });
    s.ram(ioreg::CONTROL) = ioreg::CONTROL_TIMER0;
    s.ram(ioreg::T0TARGET) = 0; // 256 ticks: 31.25 steps a second
    return s;
}

class SpcTempo : public ::testing::TestWithParam<int> {
protected:
    TempDir tmp{"tempo"};
    std::vector<int16_t> buf;
    void SetUp() override
    {
        SpcConfig cfg;
        cfg.accurate = GetParam();
        ASSERT_EQ(SPC_init(&cfg), 1764);
        buf.assign(2 * size_t(SPC_stream_max_frames()), 0);
    }
    // One 10 ms batch of emulation, as the renderer runs it.
    int batch() { return SPC_stream_batch(buf.data()); }
    void TearDown() override { SPC_set_tempo(SPC_TEMPO_NORMAL); }

    // The batch in which each step of the count came, over `batches`.
    std::vector<int> step_batches(int tempo, int batches)
    {
        SPC_set_tempo(tempo);
        load_spc_file(tmp.path, timer_count_tune());
        EXPECT_TRUE(SPC_stream_begin());
        std::vector<int> at;
        int seen = 0;
        for (int b = 0; b < batches; b++) {
            batch();
            const int count = IAPU.RAM[0x10] | IAPU.RAM[0x11] << 8;
            for (; seen < count; seen++)
                at.push_back(b);
        }
        return at;
    }
    std::vector<int16_t> output(const fixture::Spc &spc, int tempo, int batches)
    {
        SPC_set_tempo(tempo);
        load_spc_file(tmp.path, spc);
        EXPECT_TRUE(SPC_stream_begin());
        std::vector<int16_t> all;
        for (int b = 0; b < batches; b++) {
            const int frames = batch();
            all.insert(all.end(), buf.begin(), buf.begin() + 2 * frames);
        }
        return all;
    }
};

TEST_P(SpcTempo, HalfTempoDoublesTheTimeBetweenTimerSteps)
{
    const std::vector<int> normal = step_batches(100, 640);
    const std::vector<int> half = step_batches(50, 1280);
    const std::vector<int> twice = step_batches(200, 320);
    // 6.4 s at 31.25 steps a second.
    ASSERT_NEAR(double(normal.size()), 200, 1);
    ASSERT_NEAR(double(half.size()), 200, 1);
    ASSERT_NEAR(double(twice.size()), 200, 1);
    for (size_t k = 1; k < 199; k++) {
        // Step k comes after k + 1 periods of 3.2 batches; at 50 % of 6.4, at
        // 200 % of 1.6
        // (within a batch either way).
        EXPECT_NEAR(half[k], 2 * normal[k], 2.01) << k;
        EXPECT_NEAR(twice[k], normal[k] / 2.0, 1.01) << k;
        EXPECT_NEAR(normal[k], 3.2 * double(k + 1), 1.01) << k;
    }
}

TEST_P(SpcTempo, EveryStepScalesTheRate)
{
    for (int tempo = SPC_TEMPO_MIN; tempo <= SPC_TEMPO_MAX; tempo += SPC_TEMPO_STEP) {
        const std::vector<int> steps = step_batches(tempo, 400);
        // 4 s: 125 steps at 100 %.
        EXPECT_NEAR(double(steps.size()), 125.0 * tempo / 100.0, 1.01) << tempo;
        EXPECT_EQ(SPC_tempo(), tempo);
    }
}

TEST_P(SpcTempo, SoundWithoutTimersIsTheSameAtAnyTempo)
{
    // The square tune keys its voice on and never reads a timer: pitch,
    // envelope and output do not depend on the tempo.
    const std::vector<int16_t> normal = output(fixture::square_tune(), 100, 100);
    for (int tempo : {25, 75, 150, 200})
        EXPECT_EQ(output(fixture::square_tune(), tempo, 100), normal) << tempo;
}

TEST_P(SpcTempo, BackAtHundredIsTheRunAsAlways)
{
    const std::vector<int16_t> before = output(timer_count_tune(), 100, 200);
    const int steps_before = IAPU.RAM[0x10];
    output(timer_count_tune(), 75, 37); // leaves a phase behind
    EXPECT_EQ(output(timer_count_tune(), 100, 200), before);
    EXPECT_EQ(IAPU.RAM[0x10], steps_before);
}

INSTANTIATE_TEST_SUITE_P(BothModels, SpcTempo, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param ? "Hardware" : "Default");
                         });

TEST(SpcTempoSteps, PercentTextAndRounding)
{
    struct {
        const char *text;
        bool ok;
    } cases[] = {{"25", true},  {"100", true}, {"200", true}, {"175", true}, {"0", false},
                 {"225", false}, {"30", false}, {"", false},   {"100%", false}, {"-25", false}};
    for (const auto &c : cases) {
        int p = -1;
        EXPECT_EQ(SPC_parse_tempo(c.text, &p), c.ok) << c.text;
    }
    SPC_set_tempo(10);
    EXPECT_EQ(SPC_tempo(), 25);
    SPC_set_tempo(999);
    EXPECT_EQ(SPC_tempo(), 200);
    SPC_set_tempo(60);
    EXPECT_EQ(SPC_tempo(), 50);
    SPC_set_tempo(100);
    EXPECT_EQ(spc_tempo_quarters, 4);
}

} // namespace
