// Audition of one instrument: at pitch $1000 and 32 kHz the output is the
// sample as the hardware decoder makes it, loop and all; at 44.1 kHz a note
// sounds at its frequency; through the device's callback it is what is
// heard while the tune's ring and clock wait; and the envelope's curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "player/args.h"
#include "player/audio.h"
#include "player/audition.h"
#include "player/player.h"
#include "spc/spc.h"
#include "spc/spc_instruments.h"
#include "instruments_fixture.h"
#include "temp_dir.h"
#include "tone_fixture.h"
#include "tune/instrument_export.h"

namespace {

struct Audition : ::testing::Test {
    instrument_study looped;
    void SetUp() override
    {
        TempDir dir("audition");
        const std::string tune = dir.path + "/t.spc";
        ASSERT_TRUE(instruments_fixture::two_instrument_tune().save(tune));
        SpcConfig c = {44100, 16, 2, 0, 0};
        std::vector<uint8_t> buf(static_cast<size_t>(SPC_init(&c)));
        ASSERT_EQ(SPC_load(tune.c_str()), 1);
        for (int b = 0; b < 5; b++)
            SPC_update(buf.data());
        ASSERT_GE(SpcInstruments.count, 1);
        static uint8_t ram[0x10000];
        SPC_sample_ram_copy(ram);
        looped = study_instrument(SpcInstruments.list[0], ram);
        ASSERT_EQ(looped.rec.srcn, instruments_fixture::LOOPED_SRC);
        ASSERT_TRUE(looped.base.found);
    }
};

TEST_F(Audition, AtOneValuePerSampleItIsTheDecodedSample)
{
    // The reference: the hardware decoder over the same blocks.
    const std::vector<int16_t> hw =
        instruments_fixture::hardware_decode(instruments_fixture::LOOPED_START, 18);
    ASSERT_EQ(hw.size(), looped.pcm.size());
    ASSERT_EQ(looped.loop_frame, 32);
    audition_voice v;
    audition_key_on(&v, looped.pcm, looped.loop_frame, 0x7F, 0x1000, 32000);
    std::vector<int16_t> out(2 * 1000);
    audition_render(&v, out.data(), 1000, 32000);
    for (int i = 0; i < 1000; i++) {
        // After the last value the loop's first: value 32 on.
        const int k = i < 288 ? i : 32 + (i - 288) % 256;
        ASSERT_EQ(out[2 * i], hw[size_t(k)]) << i;
        ASSERT_EQ(out[2 * i + 1], hw[size_t(k)]) << i;
    }
    // A one-shot ends in silence.
    audition_key_on(&v, std::vector<int16_t>(100, 1000), -1, 0x7F, 0x1000, 32000);
    audition_render(&v, out.data(), 200, 32000);
    EXPECT_EQ(out[2 * 99], 1000);
    EXPECT_EQ(out[2 * 100], 0);
    EXPECT_TRUE(v.done);
}

TEST_F(Audition, NotesSoundAtTheirFrequencies)
{
    // The fixture's sine is B4 +21 cents at $1000.
    for (int note : {71, 59, 83, 64}) {
        SCOPED_TRACE(note);
        const int pitch = audition_pitch(looped.base.note, note);
        audition_voice v;
        audition_key_on(&v, looped.pcm, looped.loop_frame, 0x7F, pitch, 44100);
        std::vector<int16_t> out(2 * 44100);
        audition_render(&v, out.data(), 44100, 44100);
        const double want = 440 * std::pow(2.0, (note - 69) / 12.0);
        EXPECT_NEAR(cents(measured_hz(out, 0, 2000, 44100), want), 0, 2);
    }
    EXPECT_EQ(audition_pitch(looped.base.note, 200), 0x3FFF) << "the register's top";
}

// Through the device's callback: the audition is heard, and the tune's ring
// and play clock wait for it.
TEST_F(Audition, TheCallbackPlaysItWhileTheTuneWaits)
{
    g_cfg_nosound = 0;
    g_cfg_update_in_callback = 0;
    audio_buf_bytes = 8192;
    std::memset(audiobuf, 0x55, 8192);
    audio_samples_written = 12345;
    ASSERT_TRUE(audition_start(looped.pcm, looped.loop_frame, 0x7F, 0x1000));
    EXPECT_TRUE(audition_active());
    std::vector<uint8_t> stream(4096);
    my_audio_callback(nullptr, stream.data(), 4096);
    audition_voice v;
    audition_key_on(&v, looped.pcm, looped.loop_frame, 0x7F, 0x1000, AUDIO_RATE);
    std::vector<int16_t> want(2048);
    audition_render(&v, want.data(), 1024, AUDIO_RATE);
    EXPECT_EQ(std::memcmp(stream.data(), want.data(), 4096), 0);
    EXPECT_EQ(audio_buf_bytes.load(), 8192);
    EXPECT_EQ(audio_samples_written.load(), 12345u);
    audition_stop();
    EXPECT_FALSE(audition_active());
    my_audio_callback(nullptr, stream.data(), 4096);
    EXPECT_EQ(stream[0], 0x55) << "the tune again";
    EXPECT_EQ(audio_samples_written.load(), 12345u + 1024);
    audio_buf_bytes = 0;
    audio_samples_written = 0;
    g_cfg_nosound = 1;
    EXPECT_FALSE(audition_start(looped.pcm, looped.loop_frame, 0x7F, 0x1000)) << "no device";
    g_cfg_nosound = 0;
}

TEST(AuditionEnvelope, CurvesAndWords)
{
    // ADSR $8F $E0: attack at once-ish, decay to 8/8 (held), no sustain fall.
    EXPECT_EQ(envelope_words(0x8FE0), "attack 1 ms, decay 1.2 s to 8/8, then held");
    EXPECT_DOUBLE_EQ(envelope_level_at(0x8FE0, 500), 1.0);
    // ADSR $8A $4F (attack 10: 64 ms?, decay to 3/8, then a sustain fall).
    const uint16_t e = 0x8A4F;
    EXPECT_DOUBLE_EQ(envelope_level_at(e, 0), 0.0);
    double last = 2;
    bool fell = false;
    for (double t = 100; t < 20000; t += 100) {
        const double l = envelope_level_at(e, t);
        EXPECT_LE(l, last + 1e-12) << t;
        fell |= l < 3.0 / 8 - 0.01;
        last = l;
    }
    EXPECT_TRUE(fell) << "the sustain rate takes it below the sustain level";
    // GAIN: direct, linear fall, held forever at 0 rate.
    EXPECT_DOUBLE_EQ(envelope_level_at(0x0040, 1000), 64.0 / 127);
    EXPECT_EQ(envelope_words(0x0040), "gain held at 64/127");
    EXPECT_GT(envelope_level_at(0x00BF, 0), 0.99);
    EXPECT_LT(envelope_level_at(0x00BF, 100000), 0.01);
    EXPECT_DOUBLE_EQ(envelope_level_at(0x00E0, 5000), 0.0) << "rate 0 never rises";
}

} // namespace
