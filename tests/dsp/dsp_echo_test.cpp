#include "dsp_fixture.h"

#include <vector>

namespace {

// One voice of constant 28672 on the left only; at GAIN 127 and volume 127
// it adds 28224 to the left echo input of every frame.
const int32_t INPUT = 28224;
// Echo volume of the tests: low enough that nothing clamps.
const int32_t EV = 32;

struct EchoTest : ::testing::Test {
    void SetUp() override
    {
        dsp_fresh();
        put_flat_block(FIX_SAMPLES, 0xC3, 7);
        set_dir_entry(0, FIX_SAMPLES, FIX_SAMPLES);
    }

    // Echo on voice 0 with delay d, heard alone (main volume 0).
    void start_echo(int edl, int fb = 0)
    {
        APU.DSPRAM[0x4D] = 0x01;
        APU.DSPRAM[0x7D] = uint8_t(edl);
        KelSetEchoFeedback(fb);
        KelSetEchoVolume(EV, EV);
        KelSetMasterVolume(0, 0);
        KelSetEchoWriteEnable(1);
        key_on_voice(0, 0, 0x1000, 0x7F, 127, 0);
    }

    std::vector<int16_t> mix_frames(int batches)
    {
        std::vector<int16_t> all;
        for (int b = 0; b < batches; b++) {
            const std::vector<int16_t> out = mix_batch();
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }
};

TEST_F(EchoTest, DelayLengthIs16MsPerUnit)
{
    struct Case {
        int32_t rate;
        int edl;
        int32_t length;
    };
    const Case cases[] = {
        {44100, 0, 0}, {44100, 1, 1410}, {44100, 15, 21168}, {32000, 1, 1024},
        {48000, 15, 23040}, {96000, 15, 46080}, {192000, 15, 92160},
        {400000, 15, ECHO_SIZE}, // kept inside the delay line
    };
    for (const Case &c : cases) {
        so.output_rate = c.rate;
        SoundData.echo_pos = 1500;
        KelSetEchoDelay(c.edl);
        EXPECT_EQ(SoundData.echo_length, c.length) << c.rate << " " << c.edl;
        EXPECT_EQ(SoundData.echo_pos, c.length ? 1500 % c.length : 0) << c.rate << " " << c.edl;
    }
}

TEST_F(EchoTest, EchoReturnsAfterTheDelayWithFeedback)
{
    const int fbs[] = {int8_t(0x80), int8_t(0x7F), 0, 64, -64};
    for (int fb : fbs) {
        SetUp();
        start_echo(1, fb);
        ASSERT_EQ(SoundData.echo_fb, fb);
        const std::vector<int16_t> out = mix_frames(4);
        const int first = div128(INPUT * EV);
        const int second = div128((div128(INPUT * fb) + INPUT) * EV);
        for (int f = 0; f < 705; f++)
            ASSERT_EQ(out[2 * f], 0) << fb << " frame " << f;
        for (int f = 705; f < 1410; f++)
            ASSERT_EQ(out[2 * f], first) << fb << " frame " << f;
        EXPECT_EQ(out[2 * 1410], second) << fb;
        EXPECT_EQ(out[2 * 1763], second) << fb;
        for (int f = 0; f < 1764; f++)
            ASSERT_EQ(out[2 * f + 1], 0) << fb << " frame " << f; // right stays silent
    }
}

TEST_F(EchoTest, FilterPassThroughCases)
{
    struct Case {
        int taps[8];
        bool pass;
        int first; // first echo, left
    };
    const Case cases[] = {
        {{127, 0, 0, 0, 0, 0, 0, 0}, true, div128(INPUT * EV)},
        {{0, 0, 0, 0, 0, 0, 0, 0}, true, div128(INPUT * EV)},     // not silence
        {{64, 0, 0, 0, 0, 0, 0, 0}, false, div128(div128(INPUT * 64) * EV)},
        {{-128, 0, 0, 0, 0, 0, 0, 0}, false, div128(-INPUT * EV)},
        {{127, 0, 0, 0, 0, 0, 0, 1}, false, div128(div128(INPUT * 127) * EV)},
    };
    for (const Case &c : cases) {
        SetUp();
        for (int k = 0; k < 8; k++)
            KelSetFilterCoefficient(k + 8, c.taps[k]); // the tap number wraps at 8
        EXPECT_EQ(SoundData.fir_passthrough, c.pass) << c.taps[0];
        start_echo(1);
        const std::vector<int16_t> out = mix_frames(2);
        EXPECT_EQ(out[2 * 705], c.first) << c.taps[0] << " " << c.taps[7];
    }
}

TEST_F(EchoTest, FilterKeepsLeftAndRightApart)
{
    for (int k = 0; k < 8; k++)
        KelSetFilterCoefficient(k, 32);
    start_echo(1);
    const std::vector<int16_t> out = mix_frames(4);
    // Taps reach back one frame each: the k-th echo frame sums k+1 inputs.
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(out[2 * (705 + k)], int16_t(clamp16(div128(div128(INPUT * 32 * (k + 1)) * EV)))) << k;
    for (int f = 0; f < 1764; f++)
        ASSERT_EQ(out[2 * f + 1], 0) << f;
}

TEST_F(EchoTest, DelayZeroSilencesTheReturnAndKeepsTheLine)
{
    start_echo(1);
    mix_frames(3);
    ASSERT_NE(Echo[0], 0);
    static int32_t kept[ECHO_SIZE];
    std::memcpy(kept, Echo, sizeof Echo);

    KelSetEchoDelay(0);
    EXPECT_EQ(SoundData.echo_pos, 0);
    const std::vector<int16_t> silent = mix_frames(2);
    for (int16_t v : silent)
        ASSERT_EQ(v, 0);
    EXPECT_EQ(std::memcmp(kept, Echo, sizeof Echo), 0);

    KelSetEchoDelay(1);
    const std::vector<int16_t> back = mix_batch();
    EXPECT_EQ(back[0], int16_t(div128(kept[0] * EV)));
    EXPECT_NE(back[0], 0);
}

TEST_F(EchoTest, EchoDisabledGivesTheDryOutput)
{
    auto dry = [&] {
        SetUp();
        key_on_voice(0, 0, 0x1000, 0x7F, 127, 0);
        return mix_frames(3);
    }();
    enum { ECHO_OFF, WRITES_OFF, NO_VOICES, NO_DELAY };
    for (int how : {ECHO_OFF, WRITES_OFF, NO_VOICES, NO_DELAY}) {
        SetUp();
        Settings.echo_off = how == ECHO_OFF;
        APU.DSPRAM[0x4D] = how == NO_VOICES ? 0 : 0xFF;
        APU.DSPRAM[0x7D] = how == NO_DELAY ? 0 : 3;
        KelSetEchoFeedback(100);
        KelSetEchoVolume(127, 127);
        KelSetEchoWriteEnable(how == WRITES_OFF ? 0 : 1);
        key_on_voice(0, 0, 0x1000, 0x7F, 127, 0);
        if (how != NO_DELAY) {
            EXPECT_EQ(SoundData.echo_active, 0) << how;
            EXPECT_EQ(SoundData.voices[0].echo_target, DummyEchoBuffer) << how;
        }
        EXPECT_EQ(mix_frames(3), dry) << how;
    }
}

TEST_F(EchoTest, EnablingEchoClearsTheDelayLine)
{
    // Fill the delay line the way a tune does, then switch echo off.
    start_echo(1);
    mix_frames(3);
    ASSERT_NE(Echo[6], 0); // left values sit at even places
    const int32_t filled = Echo[6];
    APU.DSPRAM[0x4D] = 0x00;
    KelSetEchoEnable(0x00);
    Loop[3] = 99;
    KelSetEchoWriteEnable(0);
    KelSetEchoEnable(0x01); // writes are off: nothing happens
    EXPECT_EQ(SoundData.echo_voices, 0x01);
    EXPECT_EQ(SoundData.echo_active, 0);
    EXPECT_EQ(Echo[6], filled);

    APU.DSPRAM[0x4D] = 0x01;
    KelSetEchoWriteEnable(1);
    EXPECT_EQ(SoundData.echo_active, 0x01);
    EXPECT_EQ(SoundData.voices[0].echo_target, EchoBuffer);
    EXPECT_EQ(SoundData.voices[1].echo_target, DummyEchoBuffer);
    for (int i = 0; i < ECHO_SIZE; i++)
        ASSERT_EQ(Echo[i], 0) << i;
    EXPECT_EQ(Loop[3], 0);

    // Already active: a new mask does not clear again.
    Echo[7] = 55;
    KelSetEchoEnable(0x03);
    EXPECT_EQ(Echo[7], 55);
}

TEST_F(EchoTest, FeedbackClamps)
{
    const int in[] = {int8_t(0x80), int8_t(0x7F), 300, -300};
    const int out[] = {-128, 127, 127, -128};
    for (int k = 0; k < 4; k++) {
        KelSetEchoFeedback(in[k]);
        EXPECT_EQ(SoundData.echo_fb, out[k]);
    }
}

TEST_F(EchoTest, ClearingAfterAShorterLineStillClearsTheLongOne)
{
    // A long line filled, then a short one used: switching echo on again
    // must leave nothing of the long line for a later long delay to hear.
    start_echo(15);
    mix_frames(30);
    ASSERT_NE(Echo[21166], 0);
    KelSetEchoDelay(1);
    mix_frames(2);
    for (int round = 0; round < 3; round++) {
        APU.DSPRAM[0x4D] = 0x00;
        KelSetEchoEnable(0x00);
        APU.DSPRAM[0x4D] = 0x01;
        KelSetEchoEnable(0x01);
    }
    for (int i = 0; i < ECHO_SIZE; i++)
        ASSERT_EQ(Echo[i], 0) << i;
    KelSetEchoDelay(15);
    const std::vector<int16_t> out = mix_frames(1);
    // Voice 0 now sounds through an empty 21168-value line: a silent return.
    for (int16_t v : out)
        ASSERT_EQ(v, 0);
}

} // namespace
