/*
 * Checks the noise register on its own, then how often it steps, then its use as a voice's source.
 * HwNoiseNext is the model: after each output sample the register must be unchanged or exactly one
 * step on. The voice tests select rate 31, so every sample brings a new noise value.
 */
#include "hw_dsp_fixture.h"

namespace {

TEST(HwDspNoise, LfsrHasTheFullFifteenBitPeriod)
{
    uint16_t l = 0x4000;
    // The first steps shift the reset value down: new bit 14 = bit 0 ^ bit 1.
    EXPECT_EQ(HwNoiseNext(l), 0x2000);
    EXPECT_EQ(HwNoiseNext(0x0002), 0x4001);
    EXPECT_EQ(HwNoiseNext(0x0003), 0x0001);
    int n = 0;
    // Zero would follow itself forever, so a full cycle visits the other 2^15 - 1 = 32767 states;
    // the 40000 cap ends the loop if 0x4000 never comes back.
    do {
        l = HwNoiseNext(l);
        n++;
        ASSERT_LT(l, 0x8000);
        ASSERT_NE(l, 0);
    } while (l != 0x4000 && n < 40000);
    EXPECT_EQ(n, 32767);
}

struct HwNoiseTest : ::testing::Test {
    void SetUp() override
    {
        hw_fresh();
        hw_put_flat_block(HWF_SAMPLES, 0xC3, 4);
        hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
        hw_voice(0, 0, 0x1000);
    }
    // Noise steps taken over n samples at rate r.
    int steps_over(int rate, int n)
    {
        KelHwDspWrite(dspreg::FLG, uint8_t(dspreg::FLG_ECHO_OFF | rate));
        int steps = 0;
        for (int k = 0; k < n; k++) {
            const uint16_t before = HwDsp.noise;
            hw_run1();
            if (HwDsp.noise != before) {
                EXPECT_EQ(HwDsp.noise, HwNoiseNext(before));
                steps++;
            }
        }
        return steps;
    }
};

TEST_F(HwNoiseTest, RateFollowsTheCounterTable)
{
    EXPECT_EQ(steps_over(0, 5000), 0);
    EXPECT_EQ(steps_over(31, 1000), 1000);
    EXPECT_EQ(steps_over(30, 1000), 500);
    // The sample count is a whole number of periods, so the counter's phase left by earlier calls
    // does not matter.
    EXPECT_EQ(steps_over(22, 1600), 100); // every 16 samples
    EXPECT_EQ(steps_over(1, 6144), 3); // every 2048 samples
}

TEST_F(HwNoiseTest, NoiseVoicePlaysTheGeneratorScaledByItsEnvelope)
{
    KelHwDspWrite(dspreg::FLG, 0x20 | 31);
    KelHwDspWrite(dspreg::NON, 0x01);
    hw_key_on(0x01);
    hw_run(2);
    for (int k = 0; k < 200; k++) {
        hw_run1();
        // Bit 14 becomes the sign: 0x4000 gives -32768, and at level 0x7F0 (2032) the voice puts
        // out -32512.
        const int32_t noise = int16_t(uint16_t(HwDsp.noise << 1));
        ASSERT_EQ(HwDsp.voice[0].out, ((noise * 0x7F0) >> 11) & ~1) << k;
    }
    // Another voice without its NON bit plays its sample.
    hw_voice(1, 0, 0x1000);
    hw_key_on(0x02);
    hw_run(20);
    EXPECT_EQ(HwDsp.voice[1].out, HwDsp.voice[1].out & ~1);
    const int32_t a = HwDsp.voice[1].out;
    hw_run1();
    EXPECT_EQ(HwDsp.voice[1].out, a); // constant sample, not noise
}

TEST_F(HwNoiseTest, NoiseVoiceOnANonLoopingSampleFallsSilent)
{
    // The end flag without the loop flag: noise replaces the sample's values, but the block's end
    // still silences the voice.
    hw_put_flat_block(HWF_SAMPLES + 9, 0xC1, 4);
    hw_dir_entry(1, HWF_SAMPLES + 9, HWF_SAMPLES + 9);
    KelHwDspWrite(dspreg::voice(0, dspreg::SRCN), 1);
    KelHwDspWrite(dspreg::FLG, 0x20 | 31);
    KelHwDspWrite(dspreg::NON, 0x01);
    KelHwDspWrite(dspreg::KON, 0x01);
    for (int k = 0; k < 100; k++) {
        hw_run1();
        ASSERT_EQ(HwDsp.voice[0].out, 0) << k;
    }
}

} // namespace
