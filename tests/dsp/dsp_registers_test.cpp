/*
 * Drives the sound chip's register interface with dsp_write and dsp_read and checks what reaches
 * the shared state: SoundData, so, FilterTaps, the key-on latches and the stored bytes in
 * APU.DSPRAM. The fixture prepares a looping sample and eight voices ready to key on by poking
 * DSPRAM, which stores the bytes without the side effects of a write. Tests that loop over cases
 * call SetUp again by hand, since a case would otherwise start from the state left by the one
 * before.
 */
#include "dsp_fixture.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

struct RegistersTest : ::testing::Test {
    void SetUp() override
    {
        dsp_fresh();
        put_flat_block(FIX_SAMPLES, 0xC3, 7);
        // Start and loop address are the same, so the sample repeats for as long as a test needs
        // it.
        set_dir_entry(0, FIX_SAMPLES, FIX_SAMPLES);
        for (int v = 0; v < 8; v++) {
            APU.DSPRAM[16 * v + 7] = 0x7F; // direct gain 127
            APU.DSPRAM[16 * v + 3] = 0x10;
        }
    }
    Channel &ch(int v) { return SoundData.voices[v]; }
    // A voice in release still counts as sounding; ENV_SILENT is the one state that does not.
    bool sounding(int v) { return ch(v).env_state != ENV_SILENT; }
};

TEST_F(RegistersTest, KeyOnWithKeyOffClearStartsAtOnce)
{
    APU.DSPRAM[0x4C] = 0x80; // as loaded
    // End flags for voices 0 and 1. Keying on voice 0 must clear its own bit and leave 0x02.
    APU.DSPRAM[0x7C] = 0x03;
    dsp_write(0x4C, 0x01);
    EXPECT_TRUE(sounding(0));
    EXPECT_EQ(ch(0).env_level, 127);
    EXPECT_EQ(APU.KeyedVoices, 0x01);
    EXPECT_EQ(APU.DSPRAM[0x7C], 0x02);
    EXPECT_EQ(dsp_read(0x4C), 0x80); // KON keeps its stored value
    EXPECT_FALSE(sounding(1));
}

// A key-on written while the voice's KOF bit is set has to wait. A later KOF write that clears the
// bit starts it, provided a write other than KON came in between; an unmapped address will do. In
// the last case EDL is that write, the KOF that keeps bit 0 set starts nothing, and the next KOF
// starts the voice.
TEST_F(RegistersTest, DeferredKeyOnNeedsAnotherWriteBeforeKeyOff)
{
    using Writes = std::vector<std::pair<int, uint8_t>>;
    struct Case {
        const char *name;
        Writes writes;
        bool on;
    };
    const Case cases[] = {
        {"KON then KOF", {{0x5C, 0x01}, {0x4C, 0x01}, {0x5C, 0x00}}, false},
        {"KON, EDL, KOF", {{0x5C, 0x01}, {0x4C, 0x01}, {0x7D, 0x00}, {0x5C, 0x00}}, true},
        {"KON, unmapped, KOF", {{0x5C, 0x01}, {0x4C, 0x01}, {0x8C, 0x55}, {0x5C, 0x00}}, true},
        {"KON, KON, KOF", {{0x5C, 0x01}, {0x4C, 0x01}, {0x4C, 0x02}, {0x5C, 0x00}}, false},
        {"KOF keeps the bit set", {{0x5C, 0x01}, {0x4C, 0x01}, {0x7D, 0x00}, {0x5C, 0x01}}, false},
        {"one more KOF later", {{0x5C, 0x01}, {0x4C, 0x01}, {0x7D, 0x00}, {0x5C, 0x01}, {0x5C, 0x00}}, true},
    };
    for (const Case &c : cases) {
        SetUp();
        // The fifth case ends with its key-on still waiting, as the sixth shows by going one write
        // further. Without this line it could start voice 0 in the next case.
        KeyOn = KeyOnPrev = 0;
        for (const auto &w : c.writes)
            dsp_write(uint8_t(w.first), w.second);
        EXPECT_EQ(sounding(0), c.on) << c.name;
        EXPECT_EQ((APU.KeyedVoices & 1) != 0, c.on) << c.name;
        if (c.on) {
            // A key-on that has started must leave the latch, or a later KOF write could start it
            // again.
            EXPECT_EQ(KeyOnPrev & 1, 0) << c.name;
        }
    }
}

TEST_F(RegistersTest, KeyOffReleasesOnlyKeyedVoices)
{
    dsp_write(0x4C, 0x01);
    KelPlaySample(1); // sounding but not keyed through KON
    // Poked, not written, because a KON write would key voice 1 on and keep the old stored value.
    APU.DSPRAM[0x4C] = 0x03;
    dsp_write(0x5C, 0x03);
    EXPECT_EQ(ch(0).env_state, ENV_RELEASE);
    EXPECT_EQ(ch(1).env_state, ENV_DIRECT);
    EXPECT_EQ(APU.KeyedVoices, 0);
    // The released voice alone loses its KON bit, so 0x03 becomes 0x02.
    EXPECT_EQ(dsp_read(0x4C), 0x02);
    EXPECT_EQ(dsp_read(0x5C), 0x03);
}

TEST_F(RegistersTest, EndxWritesStoreZero)
{
    APU.DSPRAM[0x7C] = 0x0F;
    dsp_write(0x7C, 0xFF);
    EXPECT_EQ(dsp_read(0x7C), 0);
}

TEST_F(RegistersTest, FlgSoftResetIgnoresTheOtherBits)
{
    // Bits 6 and 5 vary here. Even 0x80, with the mute and echo-off bits clear, must mute the
    // sound and stop echo writes.
    for (uint8_t flg : {uint8_t(0xE0), uint8_t(0xA0), uint8_t(0x80)}) {
        SetUp();
        dsp_write(0x7D, 1);
        dsp_write(0x4D, 0x01);
        dsp_write(0x6C, 0x00);
        dsp_write(0x4C, 0x03);
        APU.DSPRAM[0x5C] = 0x04;
        // A write to ENDX would store 0 and leave nothing for the reset to clear.
        APU.DSPRAM[0x7C] = 0x08;
        ASSERT_EQ(SoundData.echo_active, 0x01);
        ASSERT_FALSE(so.muted);
        dsp_write(0x6C, flg);
        EXPECT_EQ(dsp_read(0x4C), 0) << int(flg);
        EXPECT_EQ(dsp_read(0x5C), 0) << int(flg);
        EXPECT_EQ(dsp_read(0x7C), 0) << int(flg);
        EXPECT_EQ(dsp_read(0x6C), flg);
        EXPECT_EQ(SoundData.echo_writes_on, 0);
        EXPECT_EQ(SoundData.echo_active, 0);
        EXPECT_EQ(SoundData.echo_voices, 0x01); // the mask itself is kept
        EXPECT_TRUE(so.muted) << int(flg);
        EXPECT_FALSE(sounding(0));
        EXPECT_FALSE(sounding(1));
    }
}

TEST_F(RegistersTest, FlgSetsEchoWritesMuteAndNoiseClock)
{
    dsp_write(0x3D, 0x02);
    dsp_write(0x4C, 0x07);
    ASSERT_EQ(ch(1).source_kind, SOURCE_NOISE);
    // Voices 0 and 2 have the same pitch, so this step stands for both.
    const uint32_t sample_step = ch(0).step;
    // Switching voice 2 to noise alone does not retune it.
    dsp_write(0x3D, 0x06);
    EXPECT_EQ(ch(2).source_kind, SOURCE_NOISE);
    EXPECT_EQ(ch(2).step, sample_step);

    // Clock index 31 is 32000 Hz, and steps are 16.16 fixed point: 32000 * 65536 / 44100 = 47554.
    // The write also retunes voice 2, which NON had left at its sample step.
    dsp_write(0x6C, 0x1F);
    EXPECT_EQ(SoundData.echo_writes_on, 1);
    EXPECT_FALSE(so.muted);
    EXPECT_EQ(SoundData.noise_hz, 32000);
    EXPECT_EQ(ch(1).step, uint32_t(32000LL * 65536 / 44100));
    EXPECT_EQ(ch(2).step, ch(1).step);
    EXPECT_EQ(ch(0).step, sample_step);

    // Bit 6 mutes, bit 5 stops echo writes, and clock index 5 is 42 Hz, a step of 62.
    dsp_write(0x6C, 0x60 | 0x05);
    EXPECT_EQ(SoundData.echo_writes_on, 0);
    EXPECT_TRUE(so.muted);
    EXPECT_EQ(ch(1).step, uint32_t(42LL * 65536 / 44100));

    // Every write applies, changed or not.
    so.muted = false;
    dsp_write(0x6C, 0x60 | 0x05);
    EXPECT_TRUE(so.muted);
}

TEST_F(RegistersTest, SomeWritesCallOnlyWhenTheByteChanges)
{
    // disturb overwrites a field that the register write sets, and called looks whether it has
    // been set again, so the call shows by its effect. always says whether writing the same byte
    // twice must make the call both times.
    struct Case {
        const char *name;
        uint8_t reg, value;
        bool always;
        std::function<void()> disturb; // undo what the call did
        std::function<bool()> called;  // did the call happen again?
    };
    // A value must differ from the byte stored before it, or the registers that act on a change
    // would ignore even the first write.
    const Case cases[] = {
        {"VOL(L)", 0x10, 0x40, true, [&] { ch(1).vol_left = 0; }, [&] { return ch(1).vol_left == 0x40; }},
        {"VOL(R)", 0x11, 0x40, true, [&] { ch(1).vol_right = 0; }, [&] { return ch(1).vol_right == 0x40; }},
        {"P(L)", 0x12, 0x40, true, [&] { ch(1).pitch_hz = 0; }, [&] { return ch(1).pitch_hz != 0; }},
        {"P(H)", 0x13, 0x05, true, [&] { ch(1).pitch_hz = 0; }, [&] { return ch(1).pitch_hz != 0; }},
        {"ADSR1", 0x15, 0x8F, false, [&] { ch(1).attack_ms = 99; }, [&] { return ch(1).attack_ms != 99; }},
        {"ADSR2", 0x16, 0x20, false, [&] { ch(1).sustain_level = 99; }, [&] { return ch(1).sustain_level != 99; }},
        {"GAIN", 0x17, 0x30, false, [&] { ch(1).env_level = 99; }, [&] { return ch(1).env_level != 99; }},
        {"FIR", 0x1F, 0x10, true, [&] { FilterTaps[1] = 0; }, [&] { return FilterTaps[1] == 0x10; }},
        {"MVOL(L)", 0x0C, 0x30, false, [&] { SoundData.main_vol[0] = 0; }, [&] { return SoundData.main_vol[0] != 0; }},
        {"MVOL(R)", 0x1C, 0x30, false, [&] { SoundData.main_vol[1] = 0; }, [&] { return SoundData.main_vol[1] != 0; }},
        {"EVOL(L)", 0x2C, 0x30, false, [&] { SoundData.echo_vol[0] = 0; }, [&] { return SoundData.echo_vol[0] != 0; }},
        {"EVOL(R)", 0x3C, 0x30, false, [&] { SoundData.echo_vol[1] = 0; }, [&] { return SoundData.echo_vol[1] != 0; }},
        {"EFB", 0x0D, 0x30, true, [&] { SoundData.echo_fb = 0; }, [&] { return SoundData.echo_fb == 0x30; }},
        {"PMON", 0x2D, 0x06, false, [&] { SoundData.pitch_mod_mask = 0; }, [&] { return SoundData.pitch_mod_mask != 0; }},
        {"NON", 0x3D, 0x04, false, [&] { ch(2).source_kind = 0; }, [&] { return ch(2).source_kind != 0; }},
        {"EON", 0x4D, 0x04, false, [&] { SoundData.echo_voices = 0; }, [&] { return SoundData.echo_voices != 0; }},
        {"EDL", 0x7D, 0x03, true, [&] { SoundData.echo_length = 0; }, [&] { return SoundData.echo_length != 0; }},
    };
    for (const Case &c : cases) {
        SetUp();
        // This comes before the key-on so that voice 1 starts in ADSR mode. The test byte 0x8F for
        // ADSR1 still differs from 0x80.
        if (c.reg == 0x15 || c.reg == 0x16)
            APU.DSPRAM[0x15] = 0x80; // ADSR envelope, so ADSR writes take
        dsp_write(0x4C, 0x02);
        c.disturb();
        // If the probe were true already, the check after the write would prove nothing.
        ASSERT_FALSE(c.called()) << c.name;
        dsp_write(c.reg, c.value);
        ASSERT_TRUE(c.called()) << c.name << ": first write";
        EXPECT_EQ(dsp_read(c.reg), c.value) << c.name;
        c.disturb();
        dsp_write(c.reg, c.value);
        EXPECT_EQ(c.called(), c.always) << c.name << ": same byte again";
    }
}

TEST_F(RegistersTest, RegisterValuesReachTheSynthesiserAsMeant)
{
    dsp_write(0x20, 0xF0);
    EXPECT_EQ(ch(2).vol_left, -16);
    // Pitch has 14 bits: 0xFF is cut to 0x3F, which with the low byte 0x34 gives 0x3F34, and 16180
    // * 8 = 129440 Hz.
    dsp_write(0x23, 0xFF);
    dsp_write(0x22, 0x34);
    EXPECT_EQ(ch(2).pitch_hz, uint32_t(0x3F34 * 8));
    dsp_write(0x0C, 0x80);
    EXPECT_EQ(SoundData.main_vol[0], -128);
    dsp_write(0x0D, 0x80);
    EXPECT_EQ(SoundData.echo_fb, -128);
    // Voice 0 has no voice before it to modulate it, so bit 0 is dropped.
    dsp_write(0x2D, 0xFF);
    EXPECT_EQ(SoundData.pitch_mod_mask, 0xFE);

    // Attack index 15 is passed as no attack at all.
    dsp_write(0x25, 0x8F);
    EXPECT_EQ(ch(2).attack_ms, 0u);
    dsp_write(0x24, 0);
    dsp_write(0x4C, 0x04);
    EXPECT_EQ(ch(2).env_state, ENV_DECAY);

    // GAIN $A0 with ADSR off: exponential decrease, time 0x7FFFFFFF.
    dsp_write(0x35, 0x00);
    dsp_write(0x37, 0xA0);
    dsp_write(0x4C, 0x08);
    EXPECT_EQ(ch(3).env_state, ENV_EXP_DECREASE);
    // The expected rate comes from the same routine run on a blank channel, which checks the time
    // passed for the register without repeating the rate formula.
    Channel probe{};
    probe.env_state = ENV_EXP_DECREASE;
    KelSetEnvRate(&probe, 0x7FFFFFFF, 0);
    EXPECT_EQ(ch(3).env_rate, probe.env_rate);
}

// The top address bit blocks a write, while a read drops it, so 0x8C reads 0x0C. If 0xCC wrapped
// on a write it would land on KON and start voice 0. Such a write still lets a deferred key-on go
// ahead, as the unmapped case above shows.
TEST_F(RegistersTest, AddressesFrom80WriteNothingAndReadTheLowRegister)
{
    APU.DSPRAM[0x0C] = 0x22;
    uint8_t before[128];
    std::memcpy(before, APU.DSPRAM, 128);
    const int32_t vol = SoundData.main_vol[0];
    dsp_write(0x8C, 0x77);
    dsp_write(0xCC, 0x01);
    EXPECT_EQ(std::memcmp(before, APU.DSPRAM, 128), 0);
    EXPECT_EQ(SoundData.main_vol[0], vol);
    EXPECT_FALSE(sounding(0));
    EXPECT_EQ(dsp_read(0x8C), 0x22);
}

TEST_F(RegistersTest, EnvxAndOutxReportTheLiveVoice)
{
    dsp_write(0x4C, 0x01);
    ch(0).cur_sample = 0x1234;
    // Different values in the stored registers show that the reads come from the channel.
    APU.DSPRAM[0x08] = 0x55;
    APU.DSPRAM[0x09] = 0x66;
    EXPECT_EQ(dsp_read(0x08), 127);
    EXPECT_EQ(dsp_read(0x88), 127);
    // OUTX is the two bytes of the sample ORed together: 0x12 | 0x34 = 0x36, and below 0x80 | 0x01
    // = 0x81.
    EXPECT_EQ(dsp_read(0x09), 0x36);
    ch(0).cur_sample = int16_t(0x8001);
    EXPECT_EQ(dsp_read(0x09), 0x81);

    // A silent voice reads 0 for both, whatever it left behind.
    KelAPUSetEndOfSample(0, &ch(0));
    EXPECT_EQ(ch(0).env_level, 127);
    EXPECT_EQ(dsp_read(0x08), 0);
    EXPECT_EQ(dsp_read(0x09), 0);
    // Writes to them are only stored.
    dsp_write(0x18, 0x42);
    EXPECT_EQ(APU.DSPRAM[0x18], 0x42);
}

} // namespace
