// The output stage of the hardware-timed mode: 32 kHz in, any rate out,
// with the pitch and level kept, the first frame on the input's first
// frame, and exactly seconds x rate frames once the tail is flushed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "spc/spc_resample.h"
#include "tone_fixture.h"

namespace {

const int kRates[] = {8000, 11025, 22050, 44100, 48000, 96000, 192000};

// Pushes the input 320 frames at a time, taking what is ready after each
// push, then flushes: the whole resampled stream.
std::vector<int16_t> resample_all(const std::vector<int16_t> &in, int rate)
{
    EXPECT_EQ(SPC_resample_reset(rate), 1);
    std::vector<int16_t> out, batch;
    const size_t frames = in.size() / 2;
    const auto take = [&]() {
        const int n = SPC_resample_queued();
        batch.resize(2 * size_t(n));
        SPC_resample_pull(batch.data(), n);
        out.insert(out.end(), batch.begin(), batch.end());
    };
    for (size_t f = 0; f < frames; f += 320) {
        SPC_resample_push(in.data() + 2 * f, int(std::min<size_t>(320, frames - f)));
        take();
    }
    SPC_resample_flush();
    take();
    EXPECT_EQ(SPC_resample_shortfall, 0);
    return out;
}

std::vector<int16_t> sine(double hz, double seconds, int level)
{
    std::vector<int16_t> in(2 * size_t(seconds * 32000));
    for (size_t i = 0; i < in.size() / 2; i++) {
        in[2 * i] = int16_t(std::lrint(level * std::sin(2 * M_PI * hz * double(i) / 32000.0)));
        in[2 * i + 1] = int16_t(-in[2 * i]);
    }
    return in;
}

TEST(Resample, SineKeepsItsFrequencyAndLevelAtEveryRate)
{
    const double f = 1234.5;
    const std::vector<int16_t> in = sine(f, 2.0, 12000);
    for (int rate : kRates) {
        const std::vector<int16_t> out = resample_all(in, rate);
        ASSERT_EQ(out.size(), size_t(4 * rate)) << rate;
        const size_t skip = size_t(rate / 10), end = out.size() / 2 - size_t(rate / 10);
        const std::vector<int16_t> middle(out.begin() + 2 * long(skip), out.begin() + 2 * long(end));
        EXPECT_NEAR(cents(measured_hz(middle, 0, 0, rate), f), 0.0, 0.01) << rate;
        double peak = 0;
        for (size_t i = 0; i < middle.size(); i += 2)
            peak = std::max(peak, std::fabs(double(middle[i])));
        // At 8000 Hz a tone this near the band's edge sits on the filter's
        // slope; everywhere else it keeps its level.
        EXPECT_NEAR(peak, 12000, rate == 8000 ? 1500 : 60) << rate;
        for (size_t i = 0; i < middle.size(); i += 2)
            ASSERT_NEAR(middle[i], -middle[i + 1], 1) << rate << " frame " << i / 2;
    }
}

TEST(Resample, NothingInFrontAndExactlyTheFramesOwed)
{
    // A click 0.1 s in lands 0.1 s in at every rate: no silence is put in
    // front. A stream of 1.37 s gives 1.37 x rate frames, to the rounding.
    for (int rate : kRates) {
        std::vector<int16_t> in(2 * 43840, 0);
        in[2 * 3200] = in[2 * 3200 + 1] = 20000;
        const std::vector<int16_t> out = resample_all(in, rate);
        EXPECT_NEAR(double(out.size() / 2), 1.37 * rate, 0.5) << rate;
        size_t peak = 0;
        for (size_t i = 0; i < out.size() / 2; i++)
            if (std::abs(out[2 * i]) > std::abs(out[2 * peak]))
                peak = i;
        EXPECT_NEAR(double(peak), 0.1 * rate, 0.5) << rate;
        // Nothing comes out of nothing: the frames before the click's
        // ringing are silence.
        for (size_t i = 0; i < size_t(rate / 20); i++)
            ASSERT_EQ(out[2 * i], 0) << rate << " frame " << i;
    }
}

TEST(Resample, FlushedTailCarriesTheLastFrames)
{
    // A constant level up to the very end: the last frames are that level,
    // not silence left in the resampler.
    std::vector<int16_t> in(2 * 32000, 5000);
    for (int rate : kRates) {
        const std::vector<int16_t> out = resample_all(in, rate);
        ASSERT_EQ(out.size(), size_t(2 * rate));
        const size_t last = out.size() / 2 - 1;
        EXPECT_NEAR(out[2 * (last - size_t(rate / 100))], 5000, 5) << rate;
        EXPECT_NEAR(out[2 * (last - size_t(rate / 1000))], 5000, 250) << rate;
    }
}

TEST(Resample, AnHourKeepsItsCount)
{
    // 320 frames in, whatever is ready out, for an hour: the queue never
    // holds more than a few batches and the count comes out exact.
    ASSERT_EQ(SPC_resample_reset(44100), 1);
    std::vector<int16_t> in(2 * 320, 100), out(2 * SPC_RESAMPLE_QUEUE_FRAMES);
    long total = 0;
    int most = 0;
    for (int b = 0; b < 360000; b++) {
        SPC_resample_push(in.data(), 320);
        const int n = SPC_resample_queued();
        most = std::max(most, n);
        SPC_resample_pull(out.data(), n);
        total += n;
    }
    SPC_resample_flush();
    total += SPC_resample_queued();
    EXPECT_EQ(total, 3600L * 44100);
    EXPECT_LT(most, 2000);
    EXPECT_EQ(SPC_resample_shortfall, 0);
    EXPECT_EQ(out[0], 100);
}

TEST(Resample, SameInputSameOutput)
{
    std::vector<int16_t> in(2 * 32000);
    uint32_t seed = 1;
    for (int16_t &v : in) {
        seed = seed * 1103515245u + 12345u;
        v = int16_t(seed >> 16);
    }
    const std::vector<int16_t> a = resample_all(in, 44100), b = resample_all(in, 44100);
    EXPECT_EQ(a, b);
    EXPECT_NE(std::count(a.begin(), a.end(), 0), long(a.size()));
}

TEST(Resample, PullingShortIsSilenceAndCounted)
{
    ASSERT_EQ(SPC_resample_reset(44100), 1);
    std::vector<int16_t> in(2 * 320, 3000), out(2 * 441, 7);
    SPC_resample_push(in.data(), 320);
    const int ready = SPC_resample_queued();
    ASSERT_LT(ready, 441); // the first batch is still inside the filter
    SPC_resample_pull(out.data(), 441);
    EXPECT_EQ(SPC_resample_shortfall, 441 - ready);
    for (int i = 2 * ready; i < 2 * 441; i++)
        ASSERT_EQ(out[size_t(i)], 0) << i;
}

TEST(Resample, FullScaleInputIsClampedNotWrapped)
{
    // A full-scale square overshoots at its edges after band limiting.
    std::vector<int16_t> in(2 * 16000);
    for (size_t i = 0; i < in.size() / 2; i++)
        in[2 * i] = in[2 * i + 1] = (i / 20) % 2 ? 32767 : -32768;
    const std::vector<int16_t> out = resample_all(in, 44100);
    int16_t lo = 0, hi = 0;
    for (size_t i = 0; i < out.size(); i++) {
        lo = std::min(lo, out[i]);
        hi = std::max(hi, out[i]);
        // A wrapped overshoot would jump by nearly 65536 between frames;
        // the band-limited edge itself takes two or three.
        if (i + 2 < out.size()) {
            ASSERT_LT(std::abs(out[i + 2] - out[i]), 60000) << "frame " << i / 2;
        }
    }
    EXPECT_EQ(hi, 32767);
    EXPECT_EQ(lo, -32768);
}

} // namespace

// The output stream resamples 16-bit to 16-bit inside the resampler; a
// wide stream goes through floats. Fed alike, the output is the wide one
// clipped to 16 bits, frame for frame, at every rate: no dither, the same
// rounding, the same clipping of full-scale overshoot.
TEST(Resample, SixteenBitStreamIsTheWideStreamClipped)
{
    // Full-scale square waves overshoot past 16 bits after the filter;
    // quiet noise exercises the rounding of small values.
    std::vector<int16_t> in(2 * 32000);
    uint32_t seed = 12345;
    for (size_t i = 0; i < in.size() / 2; i++) {
        seed = seed * 1103515245u + 12345u;
        const bool loud = (i / 3000) % 2 == 0;
        in[2 * i] = loud ? int16_t((i / 40) % 2 ? 32767 : -32768) : int16_t(int(seed >> 16) % 7 - 3);
        in[2 * i + 1] = loud ? int16_t((i / 17) % 2 ? -32768 : 32767) : int16_t(int(seed >> 20) % 5 - 2);
    }
    for (int rate : kRates) {
        SpcResampler pcm, wide;
        ASSERT_TRUE(pcm.reset(rate));
        ASSERT_TRUE(wide.reset(rate, true));
        std::vector<int16_t> a;
        std::vector<int32_t> b;
        int clipped = 0;
        const auto take = [&]() {
            ASSERT_EQ(pcm.queued(), wide.queued()) << rate;
            const int n = pcm.queued();
            std::vector<int16_t> x(2 * size_t(n));
            std::vector<int32_t> y(2 * size_t(n));
            EXPECT_EQ(pcm.pull(x.data(), n), 0);
            EXPECT_EQ(wide.pull_wide(y.data(), n), 0);
            a.insert(a.end(), x.begin(), x.end());
            b.insert(b.end(), y.begin(), y.end());
        };
        for (size_t f = 0; f < in.size() / 2; f += 320) {
            pcm.push(in.data() + 2 * f, 320);
            wide.push(in.data() + 2 * f, 320);
            take();
        }
        pcm.flush();
        wide.flush();
        take();
        ASSERT_EQ(a.size(), size_t(2 * rate)) << rate;
        for (size_t i = 0; i < a.size(); i++) {
            const int32_t want = std::clamp<int32_t>(b[i], -32768, 32767);
            clipped += want != b[i];
            ASSERT_EQ(a[i], want) << rate << " at " << i;
        }
        EXPECT_GT(clipped, 0) << rate; // the overshoot was there to clip
    }
}
