// The output stage of the hardware-timed mode: 32 kHz in, 44.1 kHz out,
// batch by batch, with the pitch and level kept and the queue never dry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "spc/spc_resample.h"
#include "tone_fixture.h"

namespace {

enum { BATCH_FRAMES = 441 };

TEST(Resample, SineKeepsItsFrequencyAndLevel)
{
    ASSERT_EQ(SPC_resample_reset(44100), 1);
    const double f = 1234.5;
    std::vector<int16_t> in(2 * 320), out, batch(2 * BATCH_FRAMES);
    long n = 0;
    for (int b = 0; b < 200; b++) {
        for (int i = 0; i < 320; i++, n++) {
            in[2 * size_t(i)] = int16_t(std::lrint(12000 * std::sin(2 * M_PI * f * n / 32000.0)));
            in[2 * size_t(i) + 1] = int16_t(-in[2 * size_t(i)]);
        }
        SPC_resample(in.data(), 320, batch.data(), BATCH_FRAMES);
        out.insert(out.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(SPC_resample_shortfall, 0);
    EXPECT_NEAR(cents(measured_hz(out, 0, 4410, 44100.0), f), 0.0, 0.01);
    double peak = 0;
    for (size_t i = 2 * 4410; i < out.size(); i += 2)
        peak = std::max(peak, std::fabs(double(out[i])));
    EXPECT_NEAR(peak, 12000, 60);
    // The right channel is the left one inverted.
    for (size_t i = 2 * 4410; i < out.size(); i += 2)
        EXPECT_NEAR(out[i], -out[i + 1], 1);
}

TEST(Resample, NeverRunsDryOverAnHour)
{
    ASSERT_EQ(SPC_resample_reset(44100), 1);
    std::vector<int16_t> in(2 * 320, 100), out(2 * BATCH_FRAMES);
    for (int b = 0; b < 360000; b++)
        SPC_resample(in.data(), 320, out.data(), BATCH_FRAMES);
    EXPECT_EQ(SPC_resample_shortfall, 0);
    EXPECT_EQ(out[0], 100);
}

TEST(Resample, SameInputSameOutput)
{
    std::vector<int16_t> in(2 * 320), out[2];
    for (int run = 0; run < 2; run++) {
        ASSERT_EQ(SPC_resample_reset(44100), 1);
        std::vector<int16_t> batch(2 * BATCH_FRAMES);
        uint32_t seed = 1;
        for (int b = 0; b < 100; b++) {
            for (int16_t &v : in) {
                seed = seed * 1103515245u + 12345u;
                v = int16_t(seed >> 16);
            }
            SPC_resample(in.data(), 320, batch.data(), BATCH_FRAMES);
            out[run].insert(out[run].end(), batch.begin(), batch.end());
        }
    }
    EXPECT_EQ(out[0], out[1]);
    EXPECT_NE(std::count(out[0].begin(), out[0].end(), 0), long(out[0].size()));
}

TEST(Resample, FullScaleInputIsClampedNotWrapped)
{
    ASSERT_EQ(SPC_resample_reset(44100), 1);
    // A full-scale square overshoots at its edges after band limiting.
    std::vector<int16_t> in(2 * 320), out(2 * BATCH_FRAMES);
    int16_t lo = 0, hi = 0;
    for (int b = 0; b < 50; b++) {
        for (int i = 0; i < 320; i++)
            in[2 * size_t(i)] = in[2 * size_t(i) + 1] = (i / 20) % 2 ? 32767 : -32768;
        SPC_resample(in.data(), 320, out.data(), BATCH_FRAMES);
        for (size_t i = 0; i < out.size(); i++) {
            lo = std::min(lo, out[i]);
            hi = std::max(hi, out[i]);
            // A wrapped overshoot would jump by nearly 65536 between frames;
            // the band-limited edge itself takes two or three.
            if (i + 2 < out.size()) {
                ASSERT_LT(std::abs(out[i + 2] - out[i]), 60000) << "frame " << i / 2;
            }
        }
    }
    EXPECT_EQ(hi, 32767);
    EXPECT_EQ(lo, -32768);
}

} // namespace
