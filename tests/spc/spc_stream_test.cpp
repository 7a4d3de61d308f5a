// Output at any rate: whole frames exactly (N seconds, N x rate frames) in
// both models, the hardware run's DSP samples untouched at 32000 Hz, the
// resampled sound starting with the tune's first sample, and the player's
// fixed batches hearing the same sound from the first frame on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "spc/spc.h"
#include "spc/spc_accurate.h"
#include "spc/spc_resample.h"
#include "spc/spc_stems.h"
#include "spc/spc_stream.h"
#include "onset_fixture.h"
#include "spc_fixture.h"
#include "spc_load_fixture.h"
#include "temp_dir.h"
#include "tone_fixture.h"

namespace {

const int kRates[] = {8000, 11025, 22050, 32000, 44100, 48000, 96000, 192000};

class Stream : public ::testing::Test {
protected:
    TempDir tmp{"stream"};
    void TearDown() override
    {
        SpcConfig cfg;
        SPC_init(&cfg);
    }
    void configure(int rate, bool accurate)
    {
        SpcConfig cfg;
        cfg.rate = rate;
        cfg.accurate = accurate ? 1 : 0;
        SPC_init(&cfg);
    }
    void load(const fixture::Spc &spc) { load_spc_file(tmp.path, spc); }
    // A whole stream of `batches` batches, as the renderer takes it.
    std::vector<int16_t> stream(int64_t batches)
    {
        EXPECT_TRUE(SPC_stream_begin());
        std::vector<int16_t> out, buf(2 * size_t(SPC_stream_max_frames()));
        for (int64_t b = 0; b <= batches; b++) {
            const int n = b < batches ? SPC_stream_batch(buf.data()) : SPC_stream_finish(buf.data());
            EXPECT_GE(n, 0);
            EXPECT_LE(n, SPC_stream_max_frames());
            out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
        }
        return out;
    }
    // `batches` of the player's batches of `frames` frames each.
    std::vector<int16_t> played(int batches, int frames)
    {
        std::vector<int16_t> out(size_t(batches) * 2 * size_t(frames));
        for (int b = 0; b < batches; b++)
            SPC_update(reinterpret_cast<uint8_t *>(out.data() + size_t(b) * 2 * size_t(frames)));
        return out;
    }
};

TEST_F(Stream, EveryRateGivesExactlyItsFramesInBothModels)
{
    for (bool accurate : {false, true}) {
        for (int rate : kRates) {
            configure(rate, accurate);
            EXPECT_EQ(SPC_stream_frames(100), rate);
            load(onset_tune());
            const std::vector<int16_t> out = stream(137); // 1.37 s
            EXPECT_EQ(out.size() / 2, size_t(137LL * rate / 100)) << rate << " accurate " << accurate;
            if (accurate) {
                EXPECT_EQ(spc_accurate_windows * 32, uint64_t(137) * 10240) << rate;
            }
            EXPECT_EQ(SPC_resample_shortfall, 0) << rate;
        }
    }
}

TEST_F(Stream, PitchIsTheSameAtEveryRateInBothModels)
{
    // The square's rising edges, counted over a second: the voices' steps
    // follow the rate (the default model plays its own tuning, a little
    // sharp of the hardware's 250 Hz).
    for (bool accurate : {false, true}) {
        double at44 = 0;
        for (int rate : {44100, 8000, 11025, 22050, 32000, 48000, 96000, 192000}) {
            configure(rate, accurate);
            load(onset_tune());
            const std::vector<int16_t> out = stream(110);
            const double hz = measured_hz(out, 0, size_t(rate / 10), rate);
            if (rate == 44100)
                at44 = hz;
            EXPECT_NEAR(cents(hz, at44), 0.0, 1.0) << rate << " accurate " << accurate;
            if (accurate) {
                EXPECT_NEAR(hz, 250.0, 0.1) << rate;
            }
        }
    }
}

TEST_F(Stream, DefaultModelAt44100IsTheDriversBatches)
{
    configure(44100, false);
    load(onset_tune());
    const std::vector<int16_t> streamed = stream(50);
    load(onset_tune());
    EXPECT_EQ(streamed, played(50, 441));
}

TEST_F(Stream, HardwareRunAt32000IsTheDspsOwnSamples)
{
    configure(32000, true);
    load(onset_tune());
    const std::vector<int16_t> streamed = stream(40);
    load(onset_tune());
    std::vector<int16_t> own(40 * 640);
    SPC_run_accurate(own.data(), 40 * 320);
    EXPECT_EQ(streamed, own);
    // The player's batches at that rate are the same samples too.
    load(onset_tune());
    EXPECT_EQ(played(40, 320), own);
}

TEST_F(Stream, ResampledSoundStartsWhenTheDspsDoes)
{
    configure(32000, true);
    load(onset_tune());
    const double at32 = onset_seconds(stream(6), 32000);
    ASSERT_GT(at32, 0.02);
    ASSERT_LT(at32, 0.03);
    for (int rate : kRates) {
        configure(rate, true);
        load(onset_tune());
        const double at = onset_seconds(stream(6), rate);
        EXPECT_NEAR(at, at32, 1.0 / rate) << rate;
    }
}

TEST_F(Stream, PlayerBatchesHearTheRenderersSoundFromTheFirstFrame)
{
    for (int rate : {44100, 48000, 22050}) {
        configure(rate, true);
        load(onset_tune());
        const std::vector<int16_t> rendered = stream(60);
        load(onset_tune());
        const int frames = rate / 100;
        const std::vector<int16_t> player = played(60, frames);
        EXPECT_EQ(SPC_resample_shortfall, 0);
        // The render's last frames come from the flushed tail, the player's
        // from the run going on: the same up to there.
        const size_t same = 2 * size_t(50 * frames);
        EXPECT_TRUE(std::equal(player.begin(), player.begin() + long(same), rendered.begin()))
            << rate;
        // The run went ahead by whole batches, and no further than the
        // resampler's delay.
        EXPECT_EQ(spc_accurate_windows * 32 % 10240, 0u);
        EXPECT_GE(spc_accurate_windows * 32, uint64_t(60) * 10240);
        EXPECT_LE(spc_accurate_windows * 32, uint64_t(60 + 8) * 10240) << rate;
    }
}

TEST_F(Stream, HardwareStemsAddUpAtEveryRate)
{
    for (int rate : {32000, 44100, 22050, 96000}) {
        configure(rate, true);
        load(onset_tune());
        const int most = SPC_stream_max_frames();
        ASSERT_TRUE(SPC_stems_begin(2 * most));
        ASSERT_TRUE(SPC_stream_begin());
        std::vector<int16_t> buf(2 * size_t(most)), stems(9 * buf.size());
        size_t total = 0, loud = 0;
        for (int b = 0; b <= 30; b++) {
            const int n = b < 30 ? SPC_stream_batch(buf.data()) : SPC_stream_finish(buf.data());
            SPC_stems(buf.data(), 2 * n, stems.data());
            for (int i = 0; i < 2 * n; i++) {
                int sum = 0;
                for (int s = 0; s < 9; s++)
                    sum += stems[size_t(s * 2 * n + i)];
                ASSERT_EQ(sum, buf[size_t(i)]) << rate << " batch " << b << " value " << i;
                // The one voice is all there is: its stem is the output.
                ASSERT_EQ(stems[size_t(i)], buf[size_t(i)]) << rate << " batch " << b;
                loud += std::abs(buf[size_t(i)]) > 1000;
            }
            total += size_t(n);
        }
        SPC_stems_end();
        EXPECT_EQ(total, size_t(30 * rate / 100)) << rate;
        EXPECT_GT(loud, total / 2) << rate;
    }
}

} // namespace
