#include <gtest/gtest.h>

#include <sys/stat.h>

#include "apu/apu.h"
#include "dsp/dsp_registers.h"
#include "apu/spc700.h"
#include "dsp/sound.h"
#include "marks_fixture.h"
#include "spc/spc.h"
#include "spc_fixture.h"
#include "temp_dir_fixture.h"

extern bool kel_fail_next_alloc;

namespace {

class SpcLoad : public TempDirTest {
protected:
    void SetUp() override
    {
        clear_marks();
        SpcConfig cfg;
        SPC_init(&cfg);
        TempDirTest::SetUp();
    }
    int load(const fixture::Spc &spc, size_t length = fixture::SPC_SIZE)
    {
        std::string path = dir + "/t.spc";
        EXPECT_TRUE(spc.save(path, length));
        return SPC_load(path.c_str());
    }
};

TEST_F(SpcLoad, RegistersRamAndDsp)
{
    fixture::Spc spc;
    spc.pc(0x1234);
    spc.a(0x11);
    spc.x(0x22);
    spc.y(0x33);
    spc.psw(0x81);
    spc.sp(0xCD);
    spc.ram(0x5678) = 0x9A;
    spc.dsp(0x5D) = 0x42;
    spc.ram(0xF1) = 0x80;
    ASSERT_EQ(load(spc), 1);
    EXPECT_EQ(APURegisters.PC, 0x1234);
    EXPECT_EQ(IAPU.PCPtr - IAPU.RAM, 0x1234);
    EXPECT_EQ(APURegisters.YA.B.A, 0x11);
    EXPECT_EQ(APURegisters.X, 0x22);
    EXPECT_EQ(APURegisters.YA.B.Y, 0x33);
    EXPECT_EQ(APURegisters.SP, 0xCD);
    EXPECT_EQ(IAPU.Carry, 1);
    EXPECT_EQ(IAPU.ZeroNegative & 0x80, 0x80);
    EXPECT_EQ(IAPU.DirectPage, IAPU.RAM);
    EXPECT_EQ(IAPU.RAM[0x5678], 0x9A);
    EXPECT_EQ(APU.DSPRAM[0x5D], 0x42);
    EXPECT_EQ(IAPU.Timer01Prescaler, 0u);
}

TEST_F(SpcLoad, StatusWord22SelectsPageOneAndSetsZero)
{
    fixture::Spc spc;
    spc.psw(0x22);
    ASSERT_EQ(load(spc), 1);
    EXPECT_EQ(IAPU.DirectPage, IAPU.RAM + 256);
    EXPECT_EQ(IAPU.ZeroNegative, 0);
    EXPECT_EQ(IAPU.Carry, 0);
    EXPECT_EQ(IAPU.Overflow, 0);
}

TEST_F(SpcLoad, RomWindowFollowsControlBit7)
{
    // The RAM under the ROM is the candidate that is not the ROM image: the
    // separate block when the RAM image holds the ROM, else the image.
    for (bool shown : {false, true}) {
        for (bool image_is_rom : {false, true}) {
            fixture::Spc spc;
            spc.ram(0xF1) = shown ? 0x80 : 0x00;
            for (int i = 0; i < 64; i++) {
                spc.ram(uint16_t(0xFFC0 + i)) = image_is_rom ? APUROM[i] : uint8_t(0x40 + i);
                spc.extra(i) = image_is_rom ? uint8_t(0x80 + i) : APUROM[i];
            }
            ASSERT_EQ(load(spc), 1);
            EXPECT_EQ(APU.RomShown, shown ? 1 : 0);
            const int ram_base = image_is_rom ? 0x80 : 0x40;
            for (int i = 0; i < 64; i++) {
                // Shown, the window keeps the image's bytes.
                const int seen = shown ? spc.ram(uint16_t(0xFFC0 + i)) : ram_base + i;
                EXPECT_EQ(IAPU.RAM[0xFFC0 + i], seen) << shown << image_is_rom << " " << i;
                EXPECT_EQ(APU.ExtraRAM[i], ram_base + i) << shown << image_is_rom << " " << i;
            }
        }
    }
}

TEST_F(SpcLoad, TimersAndPortsFromControlRegister)
{
    fixture::Spc spc;
    spc.ram(0xF1) = 0x80 | 0x10 | 0x01; // timer 0, port-clear bit for ports 0/1
    spc.ram(0xFA) = 0x00;
    spc.ram(0xFB) = 0x10;
    spc.ram(0xFC) = 0x03;
    spc.ram(0xFD) = 0x0C;
    spc.ram(0xFE) = 0x07;
    for (int i = 0; i < 4; i++)
        spc.ram(uint16_t(0xF4 + i)) = uint8_t(0xA0 + i);
    ASSERT_EQ(load(spc), 1);
    EXPECT_EQ(APU.TimerEnabled[0], 1);
    EXPECT_EQ(APU.TimerEnabled[1], 0);
    EXPECT_EQ(APU.TimerEnabled[2], 0);
    EXPECT_EQ(APU.TimerTarget[0], 256);
    EXPECT_EQ(APU.TimerTarget[1], 0x10);
    EXPECT_EQ(APU.TimerTarget[2], 3);
    EXPECT_EQ(IAPU.RAM[0xFD], 0); // restarted
    EXPECT_EQ(IAPU.RAM[0xFE], 7); // not enabled, left alone
    // The clear bits were applied when the program wrote them, long before
    // the snapshot: the ports keep what the other side put there.
    EXPECT_EQ(IAPU.RAM[0xF4], 0xA0);
    EXPECT_EQ(IAPU.RAM[0xF5], 0xA1);
    EXPECT_EQ(IAPU.RAM[0xF6], 0xA2);
    EXPECT_EQ(IAPU.RAM[0xF7], 0xA3);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(APU.OutPorts[i], 0xA0 + i);

    fixture::Spc spc2;
    spc2.ram(0xF1) = 0x20 | 0x06;
    spc2.ram(0xF6) = 0x55;
    spc2.ram(0xF4) = 0x66;
    ASSERT_EQ(load(spc2), 1);
    EXPECT_EQ(APU.TimerEnabled[0], 0);
    EXPECT_EQ(APU.TimerEnabled[1], 1);
    EXPECT_EQ(APU.TimerEnabled[2], 1);
    EXPECT_EQ(IAPU.RAM[0xF6], 0x55);
    EXPECT_EQ(IAPU.RAM[0xF4], 0x66);
    EXPECT_EQ(APU.OutPorts[2], 0x55);
}

TEST_F(SpcLoad, VoicesFollowDspRegisters)
{
    fixture::Spc spc;
    spc.dsp(0x00) = 0xF0;          // voice 0 VOL(L) = -16
    spc.dsp(0x01) = 0x7F;
    spc.dsp(0x12) = 0x34;          // voice 1 pitch $1234 -> masked & *8
    spc.dsp(0x13) = 0xD2;
    spc.dsp(0x0C) = 0x80;          // MVOL(L) = -128
    spc.dsp(0x1C) = 0x40;
    spc.dsp(0x2C) = 0xFF;          // EVOL(L) = -1
    spc.dsp(0x2D) = 0xFF;          // PMON
    spc.dsp(0x3D) = 0x04;          // NON: voice 2 noise
    spc.dsp(0x4C) = 0x05;          // KON voices 0 and 2
    spc.dsp(0x05) = 0x8F;
    spc.dsp(0x25) = 0x8F;
    spc.dsp(0x6C) = 0x40;          // mute bit is not applied
    ASSERT_EQ(load(spc), 1);
    EXPECT_EQ(SoundData.voices[0].vol_left, -16);
    EXPECT_EQ(SoundData.voices[0].vol_right, 127);
    EXPECT_EQ(SoundData.voices[1].pitch_hz, uint32_t((0xD234 & 0x3FFF) * 8));
    EXPECT_EQ(SoundData.main_vol_left, -128);
    EXPECT_EQ(SoundData.main_vol_right, 64);
    EXPECT_EQ(SoundData.echo_vol_left, -1);
    EXPECT_EQ(SoundData.pitch_mod_mask, 0xFE);
    EXPECT_EQ(SoundData.voices[2].source_kind, SOURCE_NOISE);
    EXPECT_EQ(SoundData.voices[0].source_kind, SOURCE_SAMPLE);
    EXPECT_EQ(APU.KeyedVoices, 0x05);
    EXPECT_NE(SoundData.voices[0].env_state, 0);
    EXPECT_EQ(SoundData.voices[1].env_state, 0);
    EXPECT_NE(SoundData.voices[2].env_state, 0);
    EXPECT_FALSE(so.muted);
}

TEST_F(SpcLoad, IncompleteFilesAndDirectoriesFail)
{
    fixture::Spc good;
    good.ram(0x3000) = 0x77;
    good.dsp(0x5D) = 0x33;
    ASSERT_EQ(load(good), 1);

    // Shorter than the RAM image plus DSP registers: refused, where the
    // earlier tune's bytes would otherwise fill the gap.
    fixture::Spc other;
    for (size_t length : {size_t(0), size_t(0x30), size_t(0x8000), size_t(0x10100),
                          size_t(0x1017F)})
        EXPECT_EQ(load(other, length), 0) << length;
    EXPECT_EQ(SPC_load(dir.c_str()), 0); // a directory
    EXPECT_EQ(SPC_load((dir + "/missing.spc").c_str()), 0);
    EXPECT_EQ(SPC_loadFP(nullptr), 0);

    // The shortest accepted file carries its own RAM and DSP registers.
    ASSERT_EQ(load(other, 0x10180), 1);
    EXPECT_EQ(IAPU.RAM[0x3000], 0);
    EXPECT_EQ(APU.DSPRAM[0x5D], 0);
}

TEST_F(SpcLoad, FailedAllocationFailsTheLoadAndTouchesNothing)
{
    fixture::Spc spc;
    spc.pc(0x1234);
    spc.dsp(0x5D) = 0x42;
    std::string path = dir + "/t.spc";
    ASSERT_TRUE(spc.save(path));
    KelDeinitAPU();
    APURegisters.PC = 0x0777;
    APU.DSPRAM[0x5D] = 0x11;
    for (int use_stream : {0, 1}) {
        SCOPED_TRACE(use_stream);
        kel_fail_next_alloc = true;
        if (use_stream) {
            FILE *fp = fopen(path.c_str(), "rb");
            ASSERT_NE(fp, nullptr);
            EXPECT_EQ(SPC_loadFP(fp), 0);
            fclose(fp);
        } else {
            EXPECT_EQ(SPC_load(path.c_str()), 0);
        }
        EXPECT_EQ(IAPU.RAM, nullptr);
        EXPECT_EQ(APURegisters.PC, 0x0777);
        EXPECT_EQ(APU.DSPRAM[0x5D], 0x11);
    }
    kel_fail_next_alloc = false;
    ASSERT_EQ(SPC_load(path.c_str()), 1);
    EXPECT_EQ(APURegisters.PC, 0x1234);
}

TEST_F(SpcLoad, MissingExtraRamComesFromTheImage)
{
    fixture::Spc first;
    for (int i = 0; i < 64; i++)
        first.extra(i) = 0xEE;
    ASSERT_EQ(load(first), 1);

    fixture::Spc spc;
    spc.ram(0xF1) = 0x00; // ROM hidden: RAM under it is visible
    for (int i = 0; i < 64; i++)
        spc.ram(uint16_t(0xFFC0 + i)) = uint8_t(i);
    ASSERT_EQ(load(spc, 0x10180), 1);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(APU.ExtraRAM[i], i);
        EXPECT_EQ(IAPU.RAM[0xFFC0 + i], i);
    }
}

} // namespace
