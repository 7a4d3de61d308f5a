#include "hw_dsp_fixture.h"

#include <cstdlib>

namespace {

int32_t interp(int16_t r0, int16_t r1, int16_t r2, int16_t r3, int f)
{
    const int16_t r[4] = {r0, r1, r2, r3};
    return hw_gauss(r, f);
}

TEST(HwDspGauss, TableSpotValues)
{
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(HwGaussTable[i], 0) << i;
    EXPECT_EQ(HwGaussTable[16], 1);
    EXPECT_EQ(HwGaussTable[255], 370);
    EXPECT_EQ(HwGaussTable[256], 374);
    EXPECT_EQ(HwGaussTable[511], 1305);
    for (int i = 1; i < 512; i++)
        EXPECT_LE(HwGaussTable[i - 1], HwGaussTable[i]) << i;
}

TEST(HwDspGauss, FourWeightsOfEveryPhaseSumToUnity)
{
    for (int f = 0; f < 256; f++) {
        const int sum = HwGaussTable[255 - f] + HwGaussTable[511 - f] + HwGaussTable[256 + f] +
                        HwGaussTable[f];
        EXPECT_GE(sum, 2047) << f;
        EXPECT_LE(sum, 2049) << f;
    }
}

TEST(HwDspGauss, PhaseZeroIsCentredOnTheSecondSample)
{
    // Weights (370, 1305, 374, 0): an impulse in r1 comes out at 1305/2048.
    EXPECT_EQ(interp(0, 2048, 0, 0, 0), 1304); // 1305 & ~1
    EXPECT_EQ(interp(2048, 0, 0, 0, 0), 370);
    EXPECT_EQ(interp(0, 0, 2048, 0, 0), 374);
    EXPECT_EQ(interp(0, 0, 0, 2048, 0), 0);
    // At the far end of the phase the weight has moved onto r2.
    EXPECT_EQ(interp(0, 0, 2048, 0, 255), 1304);
}

TEST(HwDspGauss, MirroredInputAtMirroredPhaseGivesTheSameValue)
{
    const int16_t a = 1200, b = -3000, c = 7777, d = -222;
    for (int f = 0; f < 256; f++)
        EXPECT_EQ(interp(a, b, c, d, f), interp(d, c, b, a, 255 - f)) << f;
}

TEST(HwDspGauss, ConstantInputStaysConstant)
{
    // Up to where the first three terms would overflow (next test).
    const int16_t levels[] = {-32000, -20000, -4096, -2, 0, 2, 4096, 28672, 32000};
    for (int16_t c : levels) {
        int32_t lo = 99999, hi = -99999;
        for (int f = 0; f < 256; f++) {
            const int32_t y = interp(c, c, c, c, f);
            lo = y < lo ? y : lo;
            hi = y > hi ? y : hi;
        }
        // Weight sums of 2047..2049 and four floored terms: a few LSB.
        const int32_t tol = 4 + std::abs(c) / 1024;
        EXPECT_GE(lo, c - tol) << c;
        EXPECT_LE(hi, c + tol) << c;
        EXPECT_EQ(lo & 1, 0);
    }
}

TEST(HwDspGauss, AccumulatorWrapsAfterThreeTerms)
{
    // -5920 - 20880 - 5984 = -32784, which wraps to +32752.
    EXPECT_EQ(interp(-32768, -32768, -32768, -32768, 0), 32752);
    // 5919 + 20879 + 5983 = 32781 wraps to -32755, made even.
    EXPECT_EQ(interp(32767, 32767, 32767, 32767, 0), -32756);
    // The fourth term comes after the wrap; the clamp is on the total.
    EXPECT_EQ(interp(0, 32767, 32767, 32767, 255), 32766); // 26862 + 5919
}

// A voice playing a constant sample at pitch $1000 sits at phase 0, where
// 28672 / 2048 * weight is exact: 14 * 2049 = 28686, at level 127 * 16 = 2032
// that is (28686 * 2032) >> 11 = 28461, even: 28460, every sample.
TEST(HwDspGauss, VoiceOnConstantSampleGivesConstantOutput)
{
    hw_fresh();
    hw_put_flat_block(HWF_SAMPLES, 0xC3, 7); // 7 << 12 >> 1 = 14336, stored 28672
    hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
    hw_voice(0, 0, 0x1000, 0x7F, 127, 127);
    hw_key_on(0x01);
    hw_run(12); // the ring fills with the constant
    for (int k = 0; k < 300; k++) {
        hw_run1();
        ASSERT_EQ(HwDsp.voice[0].out, 28460) << k;
    }
}

} // namespace
