#include "dsp_fixture.h"

#include <vector>

namespace {

enum {
    SRC_FLAT = 0,   // one looping block of 28672
    SRC_RAMP = 1,   // one looping block: 0, 1024, ..., 7168, 7168, ..., 0
    SRC_LONG = 2,   // 40 blocks of 28672, the last one ends
    SRC_QUIET = 3,  // 40 blocks of 0, the last one ends
    SRC_SWING = 4,  // one looping block from rail to rail: 28672, -32768, ...
};

const uint16_t FLAT = FIX_SAMPLES, RAMP = FIX_SAMPLES + 0x10, SWING = FIX_SAMPLES + 0x20,
               LONG = 0x2000, QUIET = 0x3000;

struct MixerTest : ::testing::Test {
    void SetUp() override
    {
        dsp_fresh();
        put_flat_block(FLAT, 0xC3, 7);
        const uint8_t ramp[8] = {0x01, 0x23, 0x45, 0x67, 0x76, 0x54, 0x32, 0x10};
        put_block(RAMP, 0xA3, ramp);
        const uint8_t swing[8] = {0x78, 0x87, 0x70, 0x08, 0x77, 0x88, 0x7F, 0x81};
        put_block(SWING, 0xC3, swing);
        for (int b = 0; b < 40; b++) {
            put_flat_block(uint16_t(LONG + 9 * b), b == 39 ? 0xC1 : 0xC0, 7);
            put_flat_block(uint16_t(QUIET + 9 * b), b == 39 ? 0x01 : 0x00, 0);
        }
        set_dir_entry(SRC_FLAT, FLAT, FLAT);
        set_dir_entry(SRC_RAMP, RAMP, RAMP);
        set_dir_entry(SRC_LONG, LONG, LONG);
        set_dir_entry(SRC_QUIET, QUIET, QUIET);
        set_dir_entry(SRC_SWING, SWING, SWING);
    }
    Channel &ch(int v) { return SoundData.voices[v]; }

    // Absolute source position of a voice playing a 40-block sample, in
    // 16.16: the look-ahead index plus the fraction.
    static uint64_t position(const Channel &c, uint16_t start)
    {
        const uint64_t blocks = (c.brr_addr - start) / 9;
        return ((blocks - 1) * 16 + c.block_pos) * 65536 + c.step_frac;
    }
};

int16_t through_volumes(int16_t sample)
{
    const int32_t level = 127 * 127 / 128; // GAIN 127 at volume 127
    return int16_t(div128(div128(sample * level) * 127));
}

TEST_F(MixerTest, MutedBatchWritesZerosAndMovesNothing)
{
    APU.DSPRAM[0x7D] = 1;
    APU.DSPRAM[0x4D] = 0x01;
    KelSetEchoWriteEnable(1);
    KelSetEchoVolume(64, 64);
    key_on_voice(0, SRC_RAMP, 0x0800);
    key_on_voice(1, SRC_QUIET, 0x1000, 0xC0 | 0x1C); // rising envelope
    APU.DSPRAM[0x3D] = 0x02;
    ch(1).source_kind = SOURCE_NOISE;
    mix_batch();
    mix_batch();

    static SSoundData data_before;
    static int32_t echo_before[ECHO_SIZE];
    data_before = SoundData;
    const SSoundOutput so_before = so;
    std::memcpy(echo_before, Echo, sizeof Echo);

    KelSetSoundMute(true);
    const std::vector<int16_t> out = mix_batch();
    for (int16_t v : out)
        ASSERT_EQ(v, 0);
    EXPECT_EQ(std::memcmp(&data_before, &SoundData, sizeof SoundData), 0);
    EXPECT_EQ(so.noise_lfsr, so_before.noise_lfsr);
    EXPECT_EQ(std::memcmp(echo_before, Echo, sizeof Echo), 0);

    // Unmuted, it carries on from where it was.
    KelSetSoundMute(false);
    const std::vector<int16_t> resumed = mix_batch();
    SoundData = data_before;
    so = so_before;
    std::memcpy(Echo, echo_before, sizeof Echo);
    EXPECT_EQ(mix_batch(), resumed);
}

TEST_F(MixerTest, OutputClampsOnlyAfterTheMainVolume)
{
    for (int v = 0; v < 8; v++)
        key_on_voice(v, SRC_FLAT, 0x1000);
    const int32_t voice = div128(28672 * (127 * 127 / 128)); // 28224
    struct Case {
        int16_t main_vol;
        int16_t expected;
    };
    const Case cases[] = {
        {127, 32767},
        {16, int16_t(div128(8 * voice * 16))}, // 8 voices sum past 16 bits
        {-16, int16_t(div128(8 * voice * -16))},
        {-128, -32768},
        {0, 0},
    };
    for (const Case &c : cases) {
        KelSetMasterVolume(c.main_vol, c.main_vol);
        const std::vector<int16_t> out = mix_batch();
        for (int i = 0; i < FIX_BATCH; i++)
            ASSERT_EQ(out[i], c.expected) << "main volume " << c.main_vol << " value " << i;
    }
}

TEST_F(MixerTest, InterpolationOnlyBelowOneSourceSamplePerFrame)
{
    const uint32_t probes[] = {0x10000, 0x8000};
    for (uint32_t freq0 : probes) {
        std::vector<int16_t> out[2];
        for (int interp = 0; interp < 2; interp++) {
            Settings.interpolate = interp != 0;
            key_on_voice(0, SRC_RAMP, 0x1000);
            ch(0).step = step_for_freq0(freq0);
            ch(0).step_frac = 0;
            out[interp] = mix_batch(64);
        }
        const int16_t *bs = ch(0).block_samples;
        // Off: the source sample that the position has reached, held.
        for (int f = 0; f < 32; f++) {
            const int idx = int((uint64_t(f + 1) * freq0) >> 16) % 16;
            ASSERT_EQ(out[0][2 * f], through_volumes(bs[idx])) << freq0 << " frame " << f;
            ASSERT_EQ(out[0][2 * f + 1], out[0][2 * f]);
        }
        if (freq0 == 0x10000) {
            EXPECT_EQ(out[1], out[0]);
        } else {
            // Half-way between the first two samples on the first frame.
            EXPECT_EQ(out[1][0], through_volumes(int16_t(bs[0] + (bs[1] - bs[0]) / 2)));
            EXPECT_NE(out[1], out[0]);
        }
    }
}

// A plain frame-by-frame model of one interpolated voice on a looping
// one-block sample with a fixed envelope: step, cross, look ahead.
struct FrameByFrame {
    int16_t src[16];
    uint32_t frac = 0, pos = 0;
    int32_t cur = 0, la = 0, step = 0;
    int clamped = 0; // frames where the step ran past a rail
    static int32_t part(int32_t d, uint32_t frac) { return int32_t(div65536(int64_t(d) * frac)); }
    void start(const int16_t *bs, uint32_t freq)
    {
        std::memcpy(src, bs, sizeof src);
        cur = src[0];
        pos = freq >> 16 == 0 ? 1 : freq >> 16 > 15 ? 15 : freq >> 16;
        la = src[pos];
        step = freq <= 0xFFFF ? part(la - cur, freq) : 0;
    }
    int32_t frame(uint32_t freq)
    {
        const uint32_t sum = frac + freq;
        if (sum <= 0xFFFF) {
            frac = sum;
            clamped += clamp16(cur + step) != cur + step;
            cur = clamp16(cur + step);
        } else {
            frac = sum & 0xFFFF;
            pos += sum >> 16;
            cur = la;
            la = src[pos % 16];
            step = 0;
            if (freq <= 0xFFFF) {
                const int32_t d = la - cur;
                step = part(d, freq);
                cur = int16_t(cur + part(d, frac));
            }
        }
        return cur;
    }
};

TEST_F(MixerTest, InterpolatedRunsMatchFrameByFrame)
{
    // A pitch change between batches leaves the old per-frame step in
    // place until the next source sample: after a drop the value runs into
    // the rails and stays there (pitch 0: for a whole batch).
    struct Case {
        uint32_t first, then;
        int count;
        bool stale; // the drop leaves a large step that runs into a rail
    };
    const Case cases[] = {
        {0x0123, 0x0123, FIX_BATCH, false},       {0x4000, 0x4000, FIX_BATCH, false},
        {0xFFFF, 0xFFFF, FIX_BATCH, false},       {0x10000, 0x8000, FIX_BATCH, false},
        {0xC100, 0x0000, FIX_BATCH, true},        {0xFF00, 0x0100, FIX_BATCH, true},
        {0xD000, 0x0031, FIX_BATCH, true},        {0xE800, 0x0000, 2 * 1001 + 1, true},
        {0xE000, 0x0000, MIX_BUFFER_SIZE, true}, {0xF000, 0x0007, MIX_BUFFER_SIZE, true},
        // Above one source sample per frame: several crossings a frame, one
        // or two samples at a time, through many blocks.
        {0x8000, 0x18000, MIX_BUFFER_SIZE, false}, {0x2E000, 0x10001, MIX_BUFFER_SIZE, false},
    };
    // Both builds of the pass, where this processor runs the wide one.
    const bool wide = MixWide;
    for (int build = 0; build <= (wide ? 1 : 0); build++)
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (build ? "wide, " : "plain, ") << std::hex << c.first
                                        << " then " << c.then << std::dec << ", " << c.count << " values");
        dsp_fresh();
        SetUp();
        MixWide = build == 1;
        Settings.interpolate = true;
        key_on_voice(0, SRC_SWING, 0x1000, 0x7F, 127, -100);
        ch(0).step = step_for_freq0(c.first);
        ch(0).step_frac = 0;
        const int16_t ll = ch(0).level_left, lr = ch(0).level_right;
        FrameByFrame ref;
        std::vector<int16_t> out(size_t(c.count));
        for (int batch = 0; batch < 3; batch++) {
            const uint32_t freq = batch == 0 ? c.first : c.then;
            ch(0).step = step_for_freq0(freq);
            if (batch == 1 && c.stale) {
                ASSERT_NE(ref.step, 0) << "the pitch drop must leave a step in place";
            }
            KelMixSamples(out.data(), c.count);
            if (batch == 0)
                ref.start(ch(0).block_samples, freq);
            for (int f = 0; f < (c.count + 1) / 2; f++) {
                const int32_t v = ref.frame(freq);
                ASSERT_EQ(MixBuffer[2 * f], scale128(v, ll)) << "batch " << batch << " frame " << f;
                if (2 * f + 1 < c.count) { // an odd batch ends on a left value
                    ASSERT_EQ(MixBuffer[2 * f + 1], scale128(v, lr)) << "batch " << batch << " frame " << f;
                }
            }
            EXPECT_EQ(ch(0).cur_sample, ref.cur);
            EXPECT_EQ(ch(0).interp_step, ref.step);
            EXPECT_EQ(ch(0).step_frac, ref.frac);
        }
        if (c.stale) {
            EXPECT_GT(ref.clamped, 100) << "the stale step drives the value into a rail";
        }
    }
    MixWide = wide;
}

TEST_F(MixerTest, BothBuildsOfThePassAgree)
{
    if (!MixWide)
        GTEST_SKIP() << "this processor runs only the plain build";
    // Every path at once: envelopes that step and end, a modulated pair, a
    // noise voice, echo on some voices, interpolation on and off.
    const auto scene = [&](bool wide, bool interp) {
        dsp_fresh();
        SetUp();
        MixWide = wide;
        Settings.interpolate = interp;
        APU.DSPRAM[dspreg::FLG] = 0x1A;
        APU.DSPRAM[dspreg::NON] = 0x40;
        KelSetFrequencyModulationEnable(0x0C);
        KelSetEchoEnable(0x55);
        key_on_voice(0, SRC_SWING, 0x0C37, 0x7F, 100, -90);
        key_on_voice(1, SRC_RAMP, 0x2100, 0xC8, -128, 127); // rising
        key_on_voice(2, SRC_LONG, 0x1A00, 0x7F, 60, 60);
        key_on_voice(3, SRC_SWING, 0x0480, 0xA4, 127, 50);  // falling
        key_on_voice(4, SRC_RAMP, 0x3FFF, 0x7F, 90, 90);
        key_on_voice(5, SRC_SWING, 0x0093, 0xE6, 30, -127); // bent rise
        key_on_voice(6, SRC_QUIET, 0x1000, 0x7F, 80, 80);   // noise
        key_on_voice(7, SRC_LONG, 0x0800, 0x9C, 127, 127);  // falling fast, ends
        std::vector<int16_t> out;
        for (int batch = 0; batch < 40; batch++) {
            if (batch == 20)
                ch(0).step = step_for_freq0(0x0011); // a pitch drop mid-note
            const int count = batch % 3 ? FIX_BATCH : 2 * 300 + 1;
            const std::vector<int16_t> b = mix_batch(count);
            out.insert(out.end(), b.begin(), b.end());
            for (int i = 0; i < count; i++)
                out.push_back(int16_t(EchoBuffer[i]));
            for (int v = 0; v < 8; v++)
                out.push_back(int16_t(ch(v).cur_sample ^ ch(v).interp_step ^ ch(v).env_level));
        }
        return out;
    };
    for (bool interp : {false, true}) {
        const std::vector<int16_t> plain = scene(false, interp), wide = scene(true, interp);
        EXPECT_EQ(wide, plain) << (interp ? "interpolated" : "plain");
        int moving = 0;
        for (size_t i = 1; i < plain.size(); i++)
            moving += plain[i] != plain[i - 1];
        EXPECT_GT(moving, 10000);
        EXPECT_EQ(ch(7).env_state, ENV_SILENT);
    }
    MixWide = true;
}

TEST_F(MixerTest, KeyOnStartsWithTheFirstSampleAndLooksAheadToTheSecond)
{
    key_on_voice(0, SRC_RAMP, 0x0400); // well below one sample per frame
    mix_batch(2);
    EXPECT_FALSE(ch(0).decode_pending);
    EXPECT_EQ(ch(0).cur_sample, ch(0).block_samples[0]);
    EXPECT_EQ(ch(0).block_pos, 1u);
    EXPECT_EQ(ch(0).lookahead, ch(0).block_samples[1]);
}

TEST_F(MixerTest, PitchModulationRules)
{
    struct Case {
        uint8_t pmon;
        uint8_t non;
        bool modulated; // voice 1 by voice 0
    };
    const Case cases[] = {
        {0x02, 0x00, true},
        {0xFF, 0x00, true},  // bit 0 is dropped, voice 0 runs free
        {0x01, 0x00, false}, // voice 0 is never modulated
        {0x02, 0x02, false}, // a noise voice is never modulated
    };
    for (const Case &c : cases) {
        dsp_fresh();
        SetUp();
        APU.DSPRAM[0x6C] = 0x1F;
        APU.DSPRAM[0x3D] = c.non;
        KelSetFrequencyModulationEnable(c.pmon);
        EXPECT_EQ(SoundData.pitch_mod_mask, c.pmon & 0xFE);
        key_on_voice(0, SRC_LONG, 0x1000);
        key_on_voice(1, SRC_QUIET, 0x1000);
        const uint32_t f0 = uint32_t(double(ch(0).step) * 0.985);
        const uint32_t f1 = uint32_t(double(ch(1).step) * 0.985);
        mix_batch();

        EXPECT_EQ(position(ch(0), LONG), 65536u + 441u * f0) << int(c.pmon);
        // Voice 0 sounds 28672 at level 127: a factor of
        // (28672 * 127 + 0x800000) >> 16 = 183 per 128.
        const uint32_t freq = c.modulated ? (183 * f1) >> 7 : f1;
        EXPECT_EQ(position(ch(1), QUIET), 65536u + 441u * freq) << int(c.pmon) << " " << int(c.non);
        // Voice 0 leaves its output for voice 1 (voice 1 overwrites it in
        // turn when voice 2 is modulated too).
        if (c.pmon == 0x02 && c.non == 0) {
            EXPECT_EQ(wave[100], 28672 * 127);
        }
    }
}

TEST_F(MixerTest, ModulatedVoiceIsNeverInterpolated)
{
    // Voice 0 only drives the modulation (volume 0); voice 1 plays the ramp
    // on the left at a step well below one source sample per frame.
    for (bool modulated : {false, true}) {
        dsp_fresh();
        SetUp();
        Settings.interpolate = true;
        KelSetFrequencyModulationEnable(modulated ? 0x02 : 0x00);
        key_on_voice(0, SRC_LONG, 0x1000, 0x7F, 0, 0);
        key_on_voice(1, SRC_RAMP, 0x0600, 0x7F, 127, 0);
        const std::vector<int16_t> out = mix_batch();
        const int16_t *bs = ch(1).block_samples;
        int between = 0;
        for (int f = 0; f < FIX_BATCH / 2; f++) {
            bool on_a_sample = false;
            for (int k = 0; k < 16; k++)
                on_a_sample |= out[2 * f] == through_volumes(bs[k]);
            between += !on_a_sample;
        }
        if (modulated)
            EXPECT_EQ(between, 0);
        else
            EXPECT_GT(between, 100);
    }
}

TEST_F(MixerTest, SilentModulatorLeavesItsLastWave)
{
    KelSetFrequencyModulationEnable(0x02);
    key_on_voice(0, SRC_LONG, 0x1000);
    key_on_voice(1, SRC_QUIET, 0x0400);
    const uint32_t f1 = uint32_t(double(ch(1).step) * 0.985);
    mix_batch();
    KelAPUSetEndOfSample(0, &ch(0));
    mix_batch();
    EXPECT_EQ(position(ch(1), QUIET), 65536u + 882u * ((183 * f1) >> 7));
}

TEST_F(MixerTest, TwoNoiseVoicesDrawSuccessiveGeneratorValues)
{
    auto setup = [&](uint8_t voices) {
        dsp_fresh();
        SetUp();
        APU.DSPRAM[0x6C] = 0x1C; // 8000 Hz noise clock
        APU.DSPRAM[0x3D] = 0x03;
        if (voices & 1)
            key_on_voice(0, SRC_QUIET, 0, 0x7F, 127, 0);
        if (voices & 2)
            key_on_voice(1, SRC_QUIET, 0, 0x7F, 0, 127);
    };
    setup(3);
    ASSERT_EQ(ch(0).source_kind, SOURCE_NOISE);
    const std::vector<int16_t> both = mix_batch();
    const int32_t lfsr_both = so.noise_lfsr;

    setup(1);
    const std::vector<int16_t> first = mix_batch();
    const int32_t lfsr_first = so.noise_lfsr;

    setup(2);
    so.noise_lfsr = lfsr_first;
    const std::vector<int16_t> second = mix_batch();

    bool differ = false, noisy = false;
    for (int f = 0; f < FIX_BATCH / 2; f++) {
        ASSERT_EQ(both[2 * f], first[2 * f]) << f;
        ASSERT_EQ(both[2 * f + 1], second[2 * f + 1]) << f;
        differ |= both[2 * f] != both[2 * f + 1];
        noisy |= both[2 * f] != both[0];
    }
    EXPECT_TRUE(differ);
    EXPECT_TRUE(noisy);
    EXPECT_EQ(so.noise_lfsr, lfsr_both);
}

TEST_F(MixerTest, NoiseGeneratorSequence)
{
    // From 1: 2, 4, ... until bit 31 sets, then the taps feed back.
    APU.DSPRAM[0x6C] = 0x1F;
    APU.DSPRAM[0x3D] = 0x01;
    key_on_voice(0, SRC_QUIET, 0);
    ch(0).step = step_for_freq0(0x10000); // one generator step per frame
    const std::vector<int16_t> out = mix_batch(2 * 40);
    uint32_t lfsr = 1;
    for (int f = 0; f < 40; f++) {
        lfsr <<= 1;
        if (lfsr & 0x80000000u)
            lfsr ^= 0x40001;
        const int16_t sample = int16_t(int32_t(lfsr << 17) >> 17);
        ASSERT_EQ(out[2 * f], through_volumes(sample)) << f;
    }
}

TEST_F(MixerTest, VoiceEndingMidBatchStopsContributing)
{
    APU.DSPRAM[0x05] = 0;
    key_on_voice(0, SRC_FLAT, 0x1000, 0x80 | 0x1F); // linear decrease, 2 ms
    const std::vector<int16_t> out = mix_batch();
    EXPECT_EQ(ch(0).env_state, ENV_SILENT);
    EXPECT_EQ(APU.DSPRAM[0x7C], 0x01);
    EXPECT_EQ(out[FIX_BATCH - 1], 0);
}

} // namespace
