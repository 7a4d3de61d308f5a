// Key-on and key-off polling, the key-on delay, and the registers the DSP
// writes back (ENDX, ENVX, OUTX).
#include "hw_dsp_fixture.h"

namespace {

struct HwKeysTest : ::testing::Test {
    void SetUp() override
    {
        hw_fresh();
        hw_put_flat_block(HWF_SAMPLES, 0xC3, 4);
        hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
        hw_voice(0, 0, 0x1000, 0x7F, 127, 127);
    }
    int32_t out0() const { return HwDsp.voice[0].out; }
};

// Samples run from a KON write up to and including the first audible one.
int samples_to_sound()
{
    for (int n = 1; n <= 32; n++) {
        hw_run1();
        if (HwDsp.voice[0].out != 0)
            return n;
    }
    return -1;
}

TEST_F(HwKeysTest, KeyOnDelayDependsOnThePollPhase)
{
    // The poll comes in the first or the second sample after the write;
    // then five silent samples.
    int seen[2];
    for (int phase = 0; phase < 2; phase++) {
        SetUp();
        hw_run(phase);
        KelHwDspWrite(dspreg::KON, 0x01);
        seen[phase] = samples_to_sound();
    }
    EXPECT_EQ(seen[0], 7);
    EXPECT_EQ(seen[1], 8);
}

TEST_F(HwKeysTest, RekeyPlaysOldSoundOnceThenFiveSilentSamples)
{
    hw_key_on(0x01);
    hw_run(20);
    const int32_t playing = out0();
    ASSERT_NE(playing, 0);
    while (HwDsp.poll) // the next sample polls
        hw_run1();
    KelHwDspWrite(dspreg::KON, 0x01);
    std::vector<int32_t> o;
    std::vector<uint8_t> envx, outx;
    for (int k = 0; k < 8; k++) {
        hw_run1();
        o.push_back(out0());
        envx.push_back(KelHwDspRead(dspreg::voice(0, dspreg::ENVX)));
        outx.push_back(KelHwDspRead(dspreg::voice(0, dspreg::OUTX)));
    }
    // Voice 0 writes ENVX and OUTX back early in the next window: after
    // window k + 1 they show sample k.
    EXPECT_EQ(o[0], playing);
    EXPECT_EQ(envx[1], 0x7F);
    for (int k = 1; k <= 5; k++) {
        EXPECT_EQ(o[size_t(k)], 0) << k;
        EXPECT_EQ(envx[size_t(k) + 1], 0) << k;
        EXPECT_EQ(outx[size_t(k) + 1], 0) << k;
    }
    EXPECT_NE(o[6], 0);
}

TEST_F(HwKeysTest, KonReadsBackAndIsActedOnOnce)
{
    KelHwDspWrite(dspreg::KON, 0x01);
    EXPECT_EQ(KelHwDspRead(dspreg::KON), 0x01);
    hw_run(10);
    EXPECT_EQ(KelHwDspRead(dspreg::KON), 0x01); // never cleared by the DSP
    hw_run(20);
    EXPECT_EQ(HwDsp.voice[0].delay, 0); // not keyed again and again
    EXPECT_NE(out0(), 0);
}

TEST_F(HwKeysTest, KonZeroBeforeThePollCancels)
{
    while (HwDsp.poll == 0)
        hw_run1();
    KelHwDspWrite(dspreg::KON, 0x01); // the next sample does not poll
    KelHwDspWrite(dspreg::KON, 0x00);
    hw_run(20);
    EXPECT_EQ(out0(), 0);
    EXPECT_EQ(HwDsp.voice[0].mode, HW_RELEASE);
}

TEST_F(HwKeysTest, RekeyRightAfterThePollIsDropped)
{
    while (HwDsp.poll) // the next sample polls
        hw_run1();
    KelHwDspWrite(dspreg::KON, 0x01);
    hw_run1(); // keyed here
    ASSERT_EQ(HwDsp.voice[0].delay, HW_KON_DELAY);
    KelHwDspWrite(dspreg::KON, 0x01); // removed again at the next poll
    hw_run(2);
    EXPECT_EQ(HwDsp.voice[0].delay, HW_KON_DELAY - 2);
    // Two samples later it counts.
    KelHwDspWrite(dspreg::KON, 0x01);
    hw_run(2);
    EXPECT_EQ(HwDsp.voice[0].delay, HW_KON_DELAY);
}

TEST_F(HwKeysTest, KoffIsLevelTriggeredAndSilencesAKeyOn)
{
    hw_key_on(0x01);
    hw_run(10);
    KelHwDspWrite(dspreg::KOF, 0x01);
    hw_run(300);
    EXPECT_EQ(HwDsp.voice[0].env, 0);
    EXPECT_EQ(KelHwDspRead(dspreg::KOF), 0x01); // the DSP never clears it
    // KON while KOFF is set restarts the sample but is never heard.
    KelHwDspWrite(dspreg::KON, 0x01);
    for (int k = 0; k < 300; k++) {
        hw_run1();
        ASSERT_EQ(out0(), 0) << k;
    }
    EXPECT_EQ(HwDsp.voice[0].mode, HW_RELEASE);
    // With KOFF cleared the next key-on sounds.
    KelHwDspWrite(dspreg::KOF, 0x00);
    KelHwDspWrite(dspreg::KON, 0x00);
    hw_run(4);
    KelHwDspWrite(dspreg::KON, 0x01);
    EXPECT_GT(samples_to_sound(), 0);
}

TEST_F(HwKeysTest, EndxSetAtEveryLoopClearedByKonAndByAnyWrite)
{
    hw_key_on(0x01);
    // 16 samples per pass at $1000; the first 12 were decoded at key-on.
    int first = -1;
    for (int k = 0; k < 20 && first < 0; k++) {
        hw_run1();
        if (KelHwDspRead(dspreg::ENDX) & 1)
            first = k;
    }
    ASSERT_GE(first, 0);
    KelHwDspWrite(dspreg::ENDX, 0x00);
    EXPECT_EQ(KelHwDspRead(dspreg::ENDX), 0);
    hw_run(15);
    EXPECT_EQ(KelHwDspRead(dspreg::ENDX), 0); // not yet round again
    hw_run1();
    EXPECT_EQ(KelHwDspRead(dspreg::ENDX), 1);
    KelHwDspWrite(dspreg::ENDX, 0x5A); // the value does not matter
    EXPECT_EQ(KelHwDspRead(dspreg::ENDX), 0);
    hw_run(16);
    ASSERT_EQ(KelHwDspRead(dspreg::ENDX), 1);
    // Released voices go on looping and setting it.
    KelHwDspWrite(dspreg::KOF, 0x01);
    hw_run(300);
    KelHwDspWrite(dspreg::ENDX, 0);
    hw_run(16);
    EXPECT_EQ(KelHwDspRead(dspreg::ENDX), 1);
    // A key-on clears it in the sample that latches it.
    KelHwDspWrite(dspreg::KOF, 0);
    while (HwDsp.poll)
        hw_run1();
    KelHwDspWrite(dspreg::KON, 0x01);
    hw_run1();
    EXPECT_EQ(HwDsp.voice[0].delay, HW_KON_DELAY);
    // Voice 0's ENDX reaches the register early in the next window.
    EXPECT_EQ(KelHwDspRead(dspreg::ENDX), 1);
    hw_run1();
    EXPECT_EQ(KelHwDspRead(dspreg::ENDX), 0);
}

TEST_F(HwKeysTest, EndWithoutLoopNeverSoundsAndStillSetsEndx)
{
    hw_put_flat_block(HWF_SAMPLES + 9, 0xC1, 4); // end, no loop
    hw_dir_entry(1, HWF_SAMPLES + 9, HWF_SAMPLES);
    KelHwDspWrite(dspreg::voice(0, dspreg::SRCN), 1);
    KelHwDspWrite(dspreg::KON, 0x01);
    bool endx = false;
    for (int k = 0; k < 40; k++) {
        hw_run1();
        ASSERT_EQ(out0(), 0) << k;
        endx = endx || (KelHwDspRead(dspreg::ENDX) & 1);
    }
    EXPECT_TRUE(endx);
    EXPECT_EQ(HwDsp.voice[0].mode, HW_RELEASE);
}

TEST_F(HwKeysTest, EndBlockMutesFromItsStart)
{
    // Two blocks: a loud one, then an end block without loop.
    hw_put_flat_block(HWF_SAMPLES + 18, 0xC0, 4);
    hw_put_flat_block(HWF_SAMPLES + 27, 0xC1, 4);
    hw_dir_entry(2, HWF_SAMPLES + 18, HWF_SAMPLES + 18);
    KelHwDspWrite(dspreg::voice(0, dspreg::SRCN), 2);
    hw_key_on(0x01);
    int loud = 0;
    for (int k = 0; k < 40; k++) {
        hw_run1();
        if (out0() != 0)
            loud++;
    }
    // Samples 0-11 were decoded at key-on; the 4th group is decoded in the
    // 5th sample, and the sample after it, the first with the end block
    // current, still uses the old level before the mute: 6 audible samples.
    EXPECT_EQ(loud, 6);
    EXPECT_EQ(HwDsp.voice[0].env, 0);
}

TEST_F(HwKeysTest, EnvxAndOutxFollowTheVoice)
{
    hw_key_on(0x01);
    hw_run(3);
    EXPECT_EQ(KelHwDspRead(dspreg::voice(0, dspreg::ENVX)), 0x7F);
    EXPECT_EQ(KelHwDspRead(dspreg::voice(0, dspreg::OUTX)), uint8_t(out0() >> 8));
    // Written values hold only until the next sample.
    KelHwDspWrite(dspreg::voice(0, dspreg::ENVX), 0x11);
    KelHwDspWrite(dspreg::voice(0, dspreg::OUTX), 0x22);
    EXPECT_EQ(KelHwDspRead(dspreg::voice(0, dspreg::ENVX)), 0x11);
    EXPECT_EQ(KelHwDspRead(dspreg::voice(0, dspreg::OUTX)), 0x22);
    hw_run1();
    EXPECT_EQ(KelHwDspRead(dspreg::voice(0, dspreg::ENVX)), 0x7F);
    EXPECT_EQ(KelHwDspRead(dspreg::voice(0, dspreg::OUTX)), uint8_t(out0() >> 8));
    // Reads mirror at $80-$FF.
    EXPECT_EQ(KelHwDspRead(0x80 | dspreg::voice(0, dspreg::ENVX)), 0x7F);
    // Writes there do nothing.
    KelHwDspWrite(0x80 | dspreg::MVOLL, 0x33);
    EXPECT_EQ(KelHwDspRead(dspreg::MVOLL), 127);
    // A negative output reads as its signed high byte.
    hw_put_flat_block(HWF_SAMPLES, 0xC3, 12);
    hw_run(20);
    ASSERT_LT(out0(), 0);
    EXPECT_EQ(int8_t(KelHwDspRead(dspreg::voice(0, dspreg::OUTX))), out0() >> 8);
}

TEST_F(HwKeysTest, LoadStoresRegistersWithoutSideEffects)
{
    hw_key_on(0x01);
    hw_run(20);
    uint8_t regs[128] = {};
    regs[dspreg::KON] = 0x01;
    regs[dspreg::ENDX] = 0xA5;
    regs[dspreg::FLG] = 0x00;
    regs[dspreg::EDL] = 3;
    regs[dspreg::DIR] = HWF_DIR_PAGE;
    regs[dspreg::voice(0, dspreg::GAIN)] = 0x7F;
    regs[dspreg::voice(0, dspreg::PH)] = 0x10;
    KelHwDspLoad(regs);
    EXPECT_EQ(std::memcmp(APU.DSPRAM, regs, 128), 0);
    EXPECT_EQ(HwDsp.voice[0].env, 0);
    EXPECT_EQ(HwDsp.voice[0].delay, 0);
    // The length is latched at the first offset step; the stored KON is
    // pending, and window 0 polls nothing.
    EXPECT_EQ(HwDsp.echo_len, 0);
    hw_run1();
    EXPECT_EQ(HwDsp.echo_len, 3 * 0x800);
    EXPECT_EQ(HwDsp.voice[0].delay, 0);
    EXPECT_EQ(KelHwDspRead(dspreg::ENDX), 0xA5);
    // Window 1 polls: voice 0 keys on at its step 30.
    hw_run1();
    EXPECT_EQ(HwDsp.voice[0].delay, HW_KON_DELAY);
    EXPECT_EQ(KelHwDspRead(dspreg::ENDX), 0xA5); // written back in window 2
    hw_run1();
    EXPECT_EQ(KelHwDspRead(dspreg::ENDX), 0xA4);
}

TEST_F(HwKeysTest, LoadKeysTheStoredKonAtTheFirstPoll)
{
    // Voices 1-7 key on one window after voice 0: their S3c of window 2
    // comes after the same poll as voice 0's of window 1.
    uint8_t regs[128] = {};
    regs[dspreg::KON] = 0x03;
    regs[dspreg::DIR] = HWF_DIR_PAGE;
    KelHwDspLoad(regs);
    const int delay_after[3][2] = {{0, 0}, {HW_KON_DELAY, 0}, {HW_KON_DELAY - 1, HW_KON_DELAY}};
    for (const auto &d : delay_after) {
        hw_run1();
        EXPECT_EQ(HwDsp.voice[0].delay, d[0]);
        EXPECT_EQ(HwDsp.voice[1].delay, d[1]);
    }
    // One counter step per window, from 0.
    EXPECT_EQ(HwDsp.counter, HW_COUNTER_PERIOD - 3);
}

} // namespace

namespace {

TEST_F(HwKeysTest, DirectoryIsReadAgainAtEveryBlockEnd)
{
    // Voice 0 loops a one-block sample; pointing its entry's loop word (or
    // its SRCN) elsewhere moves only the next jump, with no restart.
    hw_put_flat_block(HWF_SAMPLES + 9, 0xC3, 2);
    hw_dir_entry(1, HWF_SAMPLES + 9, HWF_SAMPLES + 9);
    hw_key_on(0x01);
    hw_run(20);
    ASSERT_EQ(HwDsp.voice[0].brr_addr, HWF_SAMPLES);
    hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES + 9);
    hw_run(16);
    EXPECT_EQ(HwDsp.voice[0].brr_addr, HWF_SAMPLES + 9);
    EXPECT_EQ(HwDsp.voice[0].delay, 0);
    // SRCN 0 -> 1 while playing block +9, whose loop word is itself.
    hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
    KelHwDspWrite(dspreg::voice(0, dspreg::SRCN), 1);
    hw_run(32);
    EXPECT_EQ(HwDsp.voice[0].brr_addr, HWF_SAMPLES + 9);
    KelHwDspWrite(dspreg::voice(0, dspreg::SRCN), 0);
    hw_run(16);
    EXPECT_EQ(HwDsp.voice[0].brr_addr, HWF_SAMPLES);
}

TEST_F(HwKeysTest, SwitchingFromGainToAdsrKeepsTheMode)
{
    // Keyed in direct GAIN, the voice stays in ATTACK; ADSR then attacks
    // from the current level instead of starting over.
    KelHwDspWrite(dspreg::voice(0, dspreg::GAIN), 0x40);
    hw_key_on(0x01);
    hw_run(2);
    ASSERT_EQ(HwDsp.voice[0].env, 0x400);
    ASSERT_EQ(HwDsp.voice[0].mode, HW_ATTACK);
    KelHwDspWrite(dspreg::voice(0, dspreg::ADSR2), 0xE0);
    KelHwDspWrite(dspreg::voice(0, dspreg::ADSR1), 0x8F); // attack +1024 per sample
    hw_run1();
    EXPECT_EQ(HwDsp.voice[0].env, 0x7FF); // 1024 + 1024 clamps
    EXPECT_EQ(HwDsp.voice[0].mode, HW_DECAY);
}

} // namespace
