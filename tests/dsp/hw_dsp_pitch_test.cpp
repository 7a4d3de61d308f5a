#include "hw_dsp_fixture.h"

namespace {

// One looping block: a 16-sample wave, filter 0, range 10.
void put_wave_block(uint16_t addr)
{
    const uint8_t d[8] = {0x03, 0x57, 0x77, 0x53, 0x0D, 0xB9, 0x99, 0xBD};
    hw_put_block(addr, 0xA3, d);
}

std::vector<int32_t> voice_outputs(int v, int n)
{
    std::vector<int32_t> out;
    for (int k = 0; k < n; k++) {
        hw_run1();
        out.push_back(HwDsp.voice[v].out);
    }
    return out;
}

// Smallest p such that the sequence repeats with period p throughout.
int period_of(const std::vector<int32_t> &y)
{
    for (size_t p = 1; p < y.size() / 2; p++) {
        bool ok = true;
        for (size_t k = 0; k + p < y.size() && ok; k++)
            ok = y[k] == y[k + p];
        if (ok)
            return int(p);
    }
    return 0;
}

struct PeriodCase {
    uint16_t pitch;
    int period; // output samples per 16 source samples
};

TEST(HwDspPitch, LoopedSixteenSampleWavePeriod)
{
    // $1000 is one source sample per output sample: 32000 / 16 = 2000 Hz.
    const PeriodCase cases[] = {
        {0x1000, 16}, {0x0800, 32}, {0x2000, 8}, {0x0400, 64}, {0xD000, 16}, // PH bits 7-6 ignored
    };
    for (const PeriodCase &c : cases) {
        hw_fresh();
        put_wave_block(HWF_SAMPLES);
        hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
        hw_voice(0, 0, c.pitch);
        hw_key_on(0x01);
        hw_run(64); // past the first pass through the block
        const std::vector<int32_t> y = voice_outputs(0, 640);
        EXPECT_EQ(period_of(y), c.period) << std::hex << c.pitch;
        // Two sign changes per period: the fundamental, not a harmonic.
        int crossings = 0;
        for (size_t k = 1; k < y.size(); k++)
            crossings += (y[k - 1] < 0) != (y[k] < 0);
        EXPECT_NEAR(crossings, 2 * 640 / c.period, 1) << std::hex << c.pitch;
    }
}

TEST(HwDspPitch, TwoThousandHertzInTheMixedOutput)
{
    hw_fresh();
    put_wave_block(HWF_SAMPLES);
    hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
    hw_voice(0, 0, 0x1000, 0x7F, 100, -60);
    hw_key_on(0x01);
    hw_run(64);
    const std::vector<HwFrame> f = hw_run(320);
    std::vector<int32_t> l, r;
    for (const HwFrame &x : f) {
        l.push_back(x.l);
        r.push_back(x.r);
    }
    EXPECT_EQ(period_of(l), 16);
    EXPECT_EQ(period_of(r), 16);
}

TEST(HwDspPitch, PositionAdvancesByThePitchEachSample)
{
    hw_fresh();
    put_wave_block(HWF_SAMPLES);
    hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
    hw_voice(0, 0, 0x0123);
    hw_key_on(0x01);
    for (int k = 0; k < 100; k++) {
        const int32_t before = HwDsp.voice[0].pos & 0x3FFF;
        hw_run1();
        ASSERT_EQ(HwDsp.voice[0].pos, before + 0x0123) << k;
    }
}

// Voice 0 plays a constant at phase 0: its output is 28460 every sample
// (see the interpolation test). Voice 1 is modulated by it.
struct HwPmonTest : ::testing::Test {
    void SetUp() override
    {
        hw_fresh();
        hw_put_flat_block(HWF_SAMPLES, 0xC3, 7);
        put_wave_block(HWF_SAMPLES + 9);
        hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
        hw_dir_entry(1, HWF_SAMPLES + 9, HWF_SAMPLES + 9);
    }

    // Per-sample step of voice 1 while voice 0 outputs its constant.
    int32_t modulated_step(uint8_t pmon, uint16_t pitch1, int8_t vol0 = 127, uint8_t gain0 = 0x7F)
    {
        hw_voice(0, 0, 0x1000, gain0, vol0, vol0);
        hw_voice(1, 1, pitch1);
        KelHwDspWrite(dspreg::PMON, pmon);
        hw_key_on(0x03);
        hw_run(20);
        const int32_t before = HwDsp.voice[1].pos & 0x3FFF;
        hw_run1();
        return HwDsp.voice[1].pos - before;
    }
};

TEST_F(HwPmonTest, StepFollowsTheHardwareFormula)
{
    struct Case {
        uint16_t pitch;
        uint8_t gain0;
        int32_t out0; // voice 0's output
    };
    const Case cases[] = {
        {0x1000, 0x7F, 28460},
        {0x0400, 0x7F, 28460},
        {0x0FFF, 0x40, ((28686 * 1024) >> 11) & ~1},
    };
    for (const Case &c : cases) {
        SetUp();
        const int32_t step = modulated_step(0x02, c.pitch, 127, c.gain0);
        ASSERT_EQ(HwDsp.voice[0].out, c.out0);
        EXPECT_EQ(step, c.pitch + (((c.out0 >> 5) * c.pitch) >> 10)) << std::hex << c.pitch;
    }
    // $1000 modulated by 28460: 889 * 4096 >> 10 = 3556 more.
    SetUp();
    EXPECT_EQ(modulated_step(0x02, 0x1000), 0x1000 + 3556);
}

TEST_F(HwPmonTest, ModulatorVolumeDoesNotMatter)
{
    const int32_t loud = modulated_step(0x02, 0x0800, 127);
    SetUp();
    const int32_t silent = modulated_step(0x02, 0x0800, 0);
    EXPECT_EQ(loud, silent);
    EXPECT_GT(loud, 0x0800);
}

TEST_F(HwPmonTest, WithoutItsBitTheStepIsThePitch)
{
    EXPECT_EQ(modulated_step(0x01, 0x0800), 0x0800); // bit 0 is ignored
    SetUp();
    EXPECT_EQ(modulated_step(0x00, 0x0800), 0x0800);
}

TEST_F(HwPmonTest, NegativeModulatorSlowsTheVoiceDown)
{
    // Range 11, nibble -8: every sample -16384.
    hw_put_flat_block(HWF_SAMPLES, 0xB3, 8);
    const int32_t step = modulated_step(0x02, 0x1000);
    const int32_t out0 = HwDsp.voice[0].out;
    ASSERT_LT(out0, 0);
    EXPECT_EQ(step, 0x1000 + (((out0 >> 5) * 0x1000) >> 10));
    EXPECT_LT(step, 0x1000);
}

} // namespace
