/*
 * Checks what a reset, a snapshot load and a change of playback rate do to the synthesiser's
 * derived state. The fixture can fill that state with non-default values and mix a batch, so that
 * fields a reset clears can be told from those it keeps. A reset leaves the sound muted, so a test
 * that wants output afterwards has to unmute first. The load fix-up rebuilds echo, filter and
 * noise step from the registers in APU.DSPRAM, but takes the volumes from the left and right
 * fields kept in SoundData.
 */
#include "dsp_fixture.h"

#include <vector>

namespace {

struct ResetTest : ::testing::Test {
    void SetUp() override
    {
        dsp_fresh();
        put_flat_block(FIX_SAMPLES, 0xC3, 7);
        set_dir_entry(0, FIX_SAMPLES, FIX_SAMPLES);
    }

    // Non-default values everywhere a reset looks.
    void dirty()
    {
        APU.DSPRAM[0x4D] = 0x0F;
        APU.DSPRAM[0x7D] = 2;
        // Comes after EON and EDL are stored, because the echo mask and delay are taken from those
        // registers.
        KelSetEchoWriteEnable(1);
        KelSetEchoFeedback(-40);
        KelSetFilterCoefficient(3, 20);
        KelSetEchoVolume(50, -50);
        KelSetMasterVolume(10, 20);
        KelSetFrequencyModulationEnable(0x0E);
        SoundData.noise_hz = 500;
        SoundData.echo_pos = 100;
        so.noise_lfsr = 0x1234;
        for (int v = 0; v < 8; v++) {
            // Bit 7 selects ADSR, so the key-on fills in envelope times and a sustain level for
            // the reset to clear.
            APU.DSPRAM[16 * v + 5] = 0x8A;
            APU.DSPRAM[16 * v + 6] = 0x47;
            key_on_voice(v, 0, 0x0F00, 0x7F, -30, 40);
        }
        SoundData.voices[2].source_kind = SOURCE_NOISE;
        // Decodes some samples, so that cur_sample is nonzero when the reset has to preserve it.
        mix_batch();
    }
};

TEST_F(ResetTest, FullAndPartialReset)
{
    for (bool full : {true, false}) {
        SetUp();
        dirty();
        const uint32_t step = SoundData.voices[1].step;
        const uint32_t addr = SoundData.voices[1].brr_addr;
        const int16_t cur = SoundData.voices[1].cur_sample;
        ASSERT_NE(cur, 0);
        KelResetSound(full);

        for (int v = 0; v < 8; v++) {
            const Channel &c = SoundData.voices[v];
            EXPECT_EQ(c.env_state, ENV_SILENT);
            EXPECT_EQ(c.env_mode, MODE_NONE);
            EXPECT_EQ(c.source_kind, SOURCE_SAMPLE);
            // With the fields ORed together, one nonzero value, negative ones included, fails the
            // check.
            EXPECT_EQ(c.vol_left | c.vol_right | c.level_left | c.level_right, 0);
            EXPECT_EQ(c.pitch_hz | c.step_frac | c.env_accum | c.env_rate, 0u);
            EXPECT_EQ(c.env_level | c.env_fine | c.env_target, 0);
            EXPECT_EQ(c.attack_ms | c.decay_ms | c.sustain_ms | c.sustain_level, 0u);
            EXPECT_FALSE(c.loop_flag);
            // What key-on rebuilds is left alone.
            EXPECT_EQ(c.echo_target, (0x0F >> v) & 1 ? EchoBuffer : DummyEchoBuffer) << v;
        }
        EXPECT_EQ(SoundData.voices[1].step, step);
        EXPECT_EQ(SoundData.voices[1].brr_addr, addr);
        EXPECT_EQ(SoundData.voices[1].cur_sample, cur);

        EXPECT_EQ(SoundData.echo_pos, 0);
        EXPECT_EQ(SoundData.echo_fb, 0);
        // A reset sets 1 here, unlike the load fix-up, which gives 0 when EDL is 0.
        EXPECT_EQ(SoundData.echo_length, 1);
        EXPECT_EQ(FilterTaps[0], 127);
        EXPECT_EQ(FilterTaps[3], 0);
        EXPECT_TRUE(SoundData.fir_passthrough);
        EXPECT_TRUE(so.muted);
        EXPECT_EQ(so.noise_lfsr, 1);
        EXPECT_EQ(SoundData.main_vol_left, 127);
        EXPECT_EQ(SoundData.main_vol_right, 127);
        EXPECT_EQ(SoundData.main_vol[0], 127);
        EXPECT_EQ(SoundData.main_vol[1], 127);

        // Only the full reset clears the echo set-up, modulation and noise.
        const int32_t kept_if_partial[] = {
            SoundData.echo_active, SoundData.echo_writes_on, SoundData.echo_voices,
            SoundData.pitch_mod_mask, SoundData.echo_vol[0], SoundData.echo_vol[1],
            SoundData.echo_vol_left, SoundData.echo_vol_right, SoundData.noise_hz,
        };
        // The values dirty set, in the order of the list above, so the two must be changed
        // together. The k in a failure message is the index into both.
        const int32_t partial[] = {0x0F, 1, 0x0F, 0x0E, 50, -50, 50, -50, 500};
        for (size_t k = 0; k < sizeof partial / sizeof *partial; k++)
            EXPECT_EQ(kept_if_partial[k], full ? 0 : partial[k]) << (full ? "full " : "partial ") << k;
    }
}

TEST_F(ResetTest, MutedAfterResetUntilUnmuted)
{
    key_on_voice(0, 0, 0x1000);
    mix_batch();
    KelResetSound(true);
    key_on_voice(0, 0, 0x1000); // sounding, but the synthesis is muted
    static SSoundData before;
    // Copied after the key-on, so the comparison below shows that a muted batch moves no voice,
    // envelope or echo position on.
    before = SoundData;
    const std::vector<int16_t> out = mix_batch();
    for (int16_t v : out)
        ASSERT_EQ(v, 0);
    EXPECT_EQ(std::memcmp(&before, &SoundData, sizeof before), 0);

    // The call returns the state before it: muted by the reset, then unmuted, then muted.
    EXPECT_TRUE(KelSetSoundMute(false));
    EXPECT_FALSE(KelSetSoundMute(true));
    EXPECT_TRUE(KelSetSoundMute(true));
    KelSetSoundMute(false);
    EXPECT_NE(mix_batch()[10], 0);
}

TEST_F(ResetTest, FixAfterSnapshotLoadRebuildsFromTheRegisters)
{
    dirty();
    KelResetSound(true);
    KelSetEchoEnable(0);
    uint8_t *d = APU.DSPRAM;
    d[0x6C] = 0x40;         // echo writes on (bit 5 clear)
    d[0x7D] = 0x12;         // EDL 2 in the low bits
    d[0x4D] = 0x05;
    d[0x0D] = 0x80;         // EFB -128
    const int8_t taps[8] = {0x7F, 0, -3, 0, 0, 0, 0, 10};
    for (int k = 0; k < 8; k++)
        d[0x0F + 16 * k] = uint8_t(taps[k]);
    for (int v = 0; v < 8; v++) {
        Channel &c = SoundData.voices[v];
        // These fields stand for loaded ones. Pitch and level are kept, and the step and env_fine
        // are worked out from them; the decoder's leftovers must be cleared.
        c.pitch_hz = uint32_t(0x1000 * 8);
        c.env_level = 10 * v;
        c.lookahead = 5;
        c.interp_step = 7;
        c.brr_history[0] = 3;
        c.brr_history[1] = 4;
        c.decode_pending = false;
    }
    // A noise voice takes its step from the FLG clock, index 0 here, and not from pitch_hz.
    SoundData.voices[3].source_kind = SOURCE_NOISE;
    SoundData.echo_vol_left = -7;
    SoundData.echo_vol_right = 9;
    SoundData.main_vol_left = 11;
    SoundData.main_vol_right = -13;
    // A leftover value, to show that switching the echo on wipes the line.
    Echo[0] = 42;
    KelFixSoundAfterSnapshotLoad();

    EXPECT_EQ(SoundData.echo_writes_on, 1);
    // EDL 0x12 is cut to 2, a delay of 32 ms. At 44100 Hz that is 1411 whole frames, or 2822
    // values in stereo.
    EXPECT_EQ(SoundData.echo_length, 2822);
    EXPECT_EQ(SoundData.echo_pos, 0);
    EXPECT_EQ(SoundData.echo_active, 0x05);
    EXPECT_EQ(Echo[0], 0); // echo went active: the line starts clean
    // The mask 0x05 is voices 0 and 2, so voice 1 mixes into the dummy buffer.
    EXPECT_EQ(SoundData.voices[2].echo_target, EchoBuffer);
    EXPECT_EQ(SoundData.voices[1].echo_target, DummyEchoBuffer);
    EXPECT_EQ(SoundData.echo_fb, -128);
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(FilterTaps[k], taps[k]) << k;
    // Taps 2 and 7 are not zero, so the filter cannot be bypassed.
    EXPECT_FALSE(SoundData.fir_passthrough);
    for (int v = 0; v < 8; v++) {
        const Channel &c = SoundData.voices[v];
        EXPECT_TRUE(c.decode_pending);
        // Pitch 0x1000 is 32768 Hz, and 32768 * 65536 / 44100 is 48695 after truncation.
        EXPECT_EQ(c.step, v == 3 ? uint32_t(int64_t(NoiseFreq[0]) * 65536 / 44100) : 48695u) << v;
        EXPECT_EQ(c.lookahead, 0);
        EXPECT_EQ(c.interp_step, 0);
        // The level sits in the top byte. Voice 7 has 70 << 24, and the highest level, 127, still
        // fits a signed 32-bit value.
        EXPECT_EQ(c.env_fine, (10 * v) << 24);
        EXPECT_EQ(c.brr_history[0] | c.brr_history[1], 0);
        EXPECT_EQ(c.env_state, ENV_SILENT); // envelope states are not touched
    }
    EXPECT_EQ(SoundData.main_vol[0], 11);
    EXPECT_EQ(SoundData.main_vol[1], -13);
    EXPECT_EQ(SoundData.echo_vol[0], -7);
    EXPECT_EQ(SoundData.echo_vol[1], 9);
    EXPECT_TRUE(so.muted); // the loader unmutes, not this
}

TEST_F(ResetTest, FixAfterLoadWithoutDelayOrFilter)
{
    KelResetSound(true);
    KelSetEchoEnable(0);
    APU.DSPRAM[0x6C] = 0x00;
    APU.DSPRAM[0x7D] = 0x00;
    APU.DSPRAM[0x4D] = 0xFF;
    // 127 in the first tap with the others at zero is also what a reset sets, and it counts as no
    // filter.
    APU.DSPRAM[0x0F] = 0x7F;
    KelFixSoundAfterSnapshotLoad();
    EXPECT_EQ(SoundData.echo_length, 0);
    EXPECT_EQ(SoundData.echo_pos, 0);
    EXPECT_TRUE(SoundData.fir_passthrough);

    // Echo set up with no delay: no return in the output.
    KelSetSoundMute(false);
    // With the main volume at 0 and the echo volume at full, a nonzero value could come from the
    // echo return alone. The unmute just before is needed, as a muted batch would be all zeros
    // anyway.
    KelSetMasterVolume(0, 0);
    KelSetEchoVolume(127, 127);
    key_on_voice(0, 0, 0x1000);
    for (int16_t v : mix_batch())
        ASSERT_EQ(v, 0);
}

TEST_F(ResetTest, PlaybackRateRetunesVoicesAndTheDelay)
{
    APU.DSPRAM[0x7D] = 0x01;
    APU.DSPRAM[0x4D] = 0x01;
    KelSetEchoWriteEnable(1);
    key_on_voice(0, 0, 0x1000);
    const int32_t env_rate = int32_t(SoundData.voices[0].env_rate);
    KelSetPlaybackRate(32000);
    // 32768 * 65536 / 32000 = 67108. The delay of 16 ms is now 512 frames, or 1024 values.
    EXPECT_EQ(SoundData.voices[0].step, 67108u);
    EXPECT_EQ(SoundData.echo_length, 1024);
    EXPECT_EQ(SoundData.echo_active, 0x01);
    EXPECT_EQ(int32_t(SoundData.voices[0].env_rate), env_rate); // not recomputed

    // No step can be worked out for a rate of 0, so the new pitch below is stored but the step
    // stays.
    KelSetPlaybackRate(0); // steps are left as they were
    EXPECT_EQ(SoundData.voices[0].step, 67108u);
    KelSetSoundHertz(0, 0x2000 * 8);
    EXPECT_EQ(SoundData.voices[0].step, 67108u);
    EXPECT_EQ(SoundData.voices[0].pitch_hz, uint32_t(0x2000 * 8));
}

} // namespace
