// The mix: voice volumes, main volume, clamping and wrapping, mute, soft
// reset, the output mask and the per-voice contributions.
#include "hw_dsp_fixture.h"

namespace {

struct HwOutputTest : ::testing::Test {
    void SetUp() override
    {
        hw_fresh();
        // Range 11, nibble 4: 8192 every sample.
        hw_put_flat_block(HWF_SAMPLES, 0xB3, 4);
        // Range 11, nibble -8: -16384 every sample.
        hw_put_flat_block(HWF_SAMPLES + 9, 0xB3, 8);
        hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
        hw_dir_entry(1, HWF_SAMPLES + 9, HWF_SAMPLES + 9);
    }
};

// 8192 at phase 0 is 4 * 2049 = 8196, at level 2032: 8132.
const int32_t OUT_POS = ((8196 * 2032) >> 11) & ~1;
// -16384: -8 * 2049 = -16392, at 2032: -16264.
const int32_t OUT_NEG = ((-16392 * 2032) >> 11) & ~1;

TEST_F(HwOutputTest, VolumesScaleEachChannel)
{
    hw_voice(0, 0, 0x1000, 0x7F, 100, -64);
    KelHwDspWrite(dspreg::MVOLL, 90);
    KelHwDspWrite(dspreg::MVOLR, -128);
    hw_key_on(0x01);
    hw_run(5);
    ASSERT_EQ(HwDsp.voice[0].out, OUT_POS);
    const HwFrame f = hw_run1();
    const int32_t amp_l = (OUT_POS * 100) >> 7, amp_r = (OUT_POS * -64) >> 7;
    EXPECT_EQ(KelHwDspVoiceOut[0][0], amp_l);
    EXPECT_EQ(KelHwDspVoiceOut[0][1], amp_r);
    EXPECT_EQ(f.l, (amp_l * 90) >> 7);
    EXPECT_EQ(f.r, (amp_r * -128) >> 7);
}

TEST_F(HwOutputTest, SumsClampPerVoiceAndMainVolumeWraps)
{
    // Three voices of -16137 clamp at -32768; times -128 that is 32768,
    // which wraps to -32768 (not +32767).
    for (int v = 0; v < 3; v++)
        hw_voice(v, 1, 0x1000);
    KelHwDspWrite(dspreg::MVOLL, uint8_t(-128));
    KelHwDspWrite(dspreg::MVOLR, 127);
    hw_key_on(0x07);
    hw_run(5);
    ASSERT_EQ(HwDsp.voice[2].out, OUT_NEG);
    const HwFrame f = hw_run1();
    EXPECT_EQ(f.l, -32768);
    EXPECT_EQ(f.r, (-32768 * 127) >> 7);
    // Two voices do not clamp: the sum is exact.
    KelHwDspWrite(dspreg::voice(2, dspreg::VOLL), 0);
    KelHwDspWrite(dspreg::voice(2, dspreg::VOLR), 0);
    const HwFrame g = hw_run1();
    EXPECT_EQ(g.r, ((2 * ((OUT_NEG * 127) >> 7)) * 127) >> 7);
}

TEST_F(HwOutputTest, MuteSilencesTheOutputOnly)
{
    hw_voice(0, 0, 0x1000);
    KelHwDspWrite(dspreg::EON, 0x01);
    KelHwDspWrite(dspreg::ESA, 0x40);
    KelHwDspWrite(dspreg::EDL, 1);
    KelHwDspWrite(dspreg::FLG, dspreg::FLG_MUTE);
    hw_key_on(0x01);
    const std::vector<HwFrame> f = hw_run(600);
    for (const HwFrame &x : f) {
        ASSERT_EQ(x.l, 0);
        ASSERT_EQ(x.r, 0);
    }
    EXPECT_EQ(HwDsp.voice[0].out, OUT_POS);
    EXPECT_EQ(KelHwDspRead(dspreg::voice(0, dspreg::ENVX)), 0x7F);
    EXPECT_NE(IAPU.RAM[0x4000 + 4 * 300], 0); // echo writes go on
    KelHwDspWrite(dspreg::FLG, 0);
    EXPECT_NE(hw_run1().l, 0);
}

TEST_F(HwOutputTest, SoftResetHoldsEveryVoiceSilent)
{
    hw_voice(0, 0, 0x1000);
    hw_voice(1, 0, 0x1000);
    hw_key_on(0x01);
    hw_run(10);
    ASSERT_EQ(HwDsp.voice[0].out, OUT_POS);
    KelHwDspWrite(dspreg::FLG, dspreg::FLG_RESET);
    hw_run1();
    EXPECT_EQ(HwDsp.voice[0].env, 0);
    EXPECT_EQ(HwDsp.voice[0].mode, HW_RELEASE);
    // A key-on meanwhile restarts the sample but is never heard.
    KelHwDspWrite(dspreg::KON, 0x02);
    for (int k = 0; k < 50; k++) {
        hw_run1();
        ASSERT_EQ(HwDsp.voice[1].out, 0);
        ASSERT_EQ(HwDsp.voice[0].out, 0);
    }
    EXPECT_EQ(HwDsp.voice[1].brr_addr, HWF_SAMPLES);
    // Leaving reset does not bring the voices back; a key-on does.
    KelHwDspWrite(dspreg::FLG, 0);
    KelHwDspWrite(dspreg::KON, 0);
    hw_run(10);
    EXPECT_EQ(HwDsp.voice[0].out, 0);
    hw_key_on(0x01);
    hw_run1();
    EXPECT_EQ(HwDsp.voice[0].out, OUT_POS);
}

TEST_F(HwOutputTest, ResetStateIsMutedSilentAndEchoWriteProtected)
{
    KelHwDspReset();
    EXPECT_EQ(KelHwDspRead(dspreg::FLG), 0xE0);
    EXPECT_EQ(HwDsp.noise, 0x4000);
    EXPECT_EQ(HwDsp.echo_off, 0);
    EXPECT_EQ(HwDsp.counter, 0);
    for (const HwVoice &v : HwDsp.voice) {
        EXPECT_EQ(v.mode, HW_RELEASE);
        EXPECT_EQ(v.env, 0);
    }
    // Whatever the registers say, nothing sounds and nothing is written.
    hw_voice(0, 0, 0x1000);
    KelHwDspWrite(dspreg::KON, 0x01);
    KelHwDspWrite(dspreg::EON, 0x01);
    KelHwDspWrite(dspreg::EVOLL, 127);
    for (int k = 0; k < 100; k++) {
        const HwFrame f = hw_run1();
        ASSERT_EQ(f.l, 0);
        ASSERT_EQ(HwDsp.voice[0].out, 0);
    }
    // ESA 0 and EDL 0: the echo sample would be $0000-$0003.
    for (int a = 0; a < 4; a++) {
        EXPECT_EQ(IAPU.RAM[a], 0);
        EXPECT_EQ(memsurface_data[memsurface_cell_offset(uint16_t(a)) + 1], 0);
    }
}

TEST_F(HwOutputTest, OutputMaskDropsAVoiceFromTheMixOnly)
{
    // Two runs, the second with voice 0 masked: the output loses exactly
    // voice 0's part; registers, echo RAM and voice state are the same.
    std::vector<HwFrame> out[2];
    std::vector<uint8_t> ram[2], regs[2];
    for (int run = 0; run < 2; run++) {
        SetUp();
        KelHwDspVoiceOutputMask = run ? 0xFE : 0xFF;
        hw_voice(0, 0, 0x1000, 0x7F, 100, 50);
        hw_voice(1, 1, 0x0800, 0x7F, -40, 80);
        KelHwDspWrite(dspreg::EON, 0x03);
        KelHwDspWrite(dspreg::ESA, 0x40);
        KelHwDspWrite(dspreg::EDL, 1);
        KelHwDspWrite(dspreg::EVOLL, 50);
        KelHwDspWrite(dspreg::EFB, 40);
        KelHwDspWrite(dspreg::voice(7, dspreg::FIR), 100);
        KelHwDspWrite(dspreg::FLG, 0);
        KelHwDspWrite(dspreg::MVOLL, 127);
        KelHwDspWrite(dspreg::MVOLR, 127);
        KelHwDspWrite(dspreg::KON, 0x03);
        for (int k = 0; k < 1200; k++)
            out[run].push_back(hw_run1());
        ram[run].assign(IAPU.RAM, IAPU.RAM + 0x10000);
        regs[run].assign(APU.DSPRAM, APU.DSPRAM + 128);
    }
    KelHwDspVoiceOutputMask = 0xFF;
    EXPECT_EQ(ram[0], ram[1]);
    EXPECT_EQ(regs[0], regs[1]);
    bool differs = false;
    for (size_t k = 0; k < out[0].size(); k++)
        differs = differs || out[0][k].l != out[1][k].l;
    EXPECT_TRUE(differs);
}

TEST_F(HwOutputTest, MaskedVoiceIsMissingFromTheDryMix)
{
    KelHwDspVoiceOutputMask = 0xFD;
    hw_voice(0, 0, 0x1000, 0x7F, 100, 100);
    hw_voice(1, 1, 0x1000, 0x7F, 100, 100);
    hw_key_on(0x03);
    hw_run(5);
    const HwFrame f = hw_run1();
    KelHwDspVoiceOutputMask = 0xFF;
    EXPECT_EQ(KelHwDspVoiceOut[1][0], (OUT_NEG * 100) >> 7); // still reported
    EXPECT_EQ(f.l, (((OUT_POS * 100) >> 7) * 127) >> 7);
    const HwFrame g = hw_run1();
    EXPECT_EQ(g.l, ((((OUT_POS * 100) >> 7) + ((OUT_NEG * 100) >> 7)) * 127) >> 7);
}

} // namespace
