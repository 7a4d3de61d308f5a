// Power-up reset of the sound unit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "apu/apu.h"
#include "dsp/dsp_registers.h"
#include "apu/reset.h"
#include "marks_fixture.h"

namespace {

void scramble()
{
    std::memset(IAPU.RAM, 0xA5, 0x10000);
    APU.RomShown = 0;
    APU.KeyedVoices = 0xFF;
    std::memset(APU.OutPorts, 0x5A, sizeof APU.OutPorts);
    std::memset(APU.DSPRAM, 0x5A, sizeof APU.DSPRAM);
    std::memset(APU.ExtraRAM, 0x5A, sizeof APU.ExtraRAM);
    for (int n = 0; n < 3; n++) {
        APU.TimerCount[n] = 0x5A5A;
        APU.TimerTarget[n] = 0x5A;
        APU.TimerEnabled[n] = 1;
    }
    APURegisters.X = 7;
    APURegisters.SP = 3;
    APURegisters.YA.W = 0x1234;
    APURegisters.PC = 0x4567;
    APURegisters.PSW = 0xFF;
    IAPU.Carry = 1;
    IAPU.Overflow = 1;
    IAPU.ZeroNegative = 0;
    IAPU.DirectPage = IAPU.RAM + 256;
}

TEST(Reset, PowerUpState)
{
    clear_marks();
    ASSERT_TRUE(KelInitAPU());
    scramble();
    IAPU.Timer01Prescaler = 5;
    KelResetAPU();

    for (uint32_t a = 0; a < 0xFFC0; a++) {
        uint8_t want = (a & 0x20) ? 0xFF : 0x00;
        if (a == 0xF1)
            want = 0x80;
        ASSERT_EQ(IAPU.RAM[a], want) << "address " << a;
    }
    EXPECT_EQ(0, std::memcmp(IAPU.RAM + 0xFFC0, APUROM, 64));
    EXPECT_EQ(0, std::memcmp(APU.ExtraRAM, APUROM, 64));
    EXPECT_EQ(IAPU.PCPtr - IAPU.RAM, 0xFFC0);
    EXPECT_EQ(IAPU.DirectPage, IAPU.RAM);
    EXPECT_EQ(APURegisters.X, 0);
    EXPECT_EQ(APURegisters.SP, 0xFF);
    EXPECT_EQ(APURegisters.YA.W, 0);
    EXPECT_EQ(APURegisters.PC, 0);
    EXPECT_EQ(APURegisters.PSW, 0);
    EXPECT_EQ(IAPU.ZeroNegative, 1);
    EXPECT_EQ(IAPU.Carry, 0);
    EXPECT_EQ(IAPU.Overflow, 0);
    EXPECT_EQ(APU.RomShown, 1);
    for (int n = 0; n < 4; n++)
        EXPECT_EQ(APU.OutPorts[n], 0);
    for (int n = 0; n < 3; n++) {
        EXPECT_EQ(APU.TimerCount[n], 0);
        EXPECT_EQ(APU.TimerTarget[n], 0);
        EXPECT_EQ(APU.TimerEnabled[n], 0);
    }
    for (int r = 0; r < 128; r++)
        EXPECT_EQ(APU.DSPRAM[r], r == 0x6C ? 0x60 : 0) << "register " << r;
    EXPECT_EQ(APU.KeyedVoices, 0);
    EXPECT_EQ(IAPU.Timer01Prescaler, 5u); // the loader's business
}

TEST(Reset, RepeatsExactlyAndKeepsPendingKeyOns)
{
    clear_marks();
    ASSERT_TRUE(KelInitAPU());
    KeyOn = 0x21;
    KeyOnPrev = 0x84;
    KelResetAPU();
    std::vector<uint8_t> ram(IAPU.RAM, IAPU.RAM + 0x10000);
    SAPU apu = APU;
    scramble();
    KelResetAPU();
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), IAPU.RAM));
    EXPECT_EQ(apu.RomShown, APU.RomShown);
    EXPECT_EQ(apu.KeyedVoices, APU.KeyedVoices);
    EXPECT_EQ(0, std::memcmp(apu.OutPorts, APU.OutPorts, sizeof APU.OutPorts));
    EXPECT_EQ(0, std::memcmp(apu.DSPRAM, APU.DSPRAM, sizeof APU.DSPRAM));
    EXPECT_EQ(0, std::memcmp(apu.ExtraRAM, APU.ExtraRAM, sizeof APU.ExtraRAM));
    EXPECT_EQ(0, std::memcmp(apu.TimerCount, APU.TimerCount, sizeof APU.TimerCount));
    EXPECT_EQ(0, std::memcmp(apu.TimerTarget, APU.TimerTarget, sizeof APU.TimerTarget));
    EXPECT_EQ(0, std::memcmp(apu.TimerEnabled, APU.TimerEnabled, sizeof APU.TimerEnabled));
    EXPECT_EQ(KeyOn, 0x21);
    EXPECT_EQ(KeyOnPrev, 0x84);
    KeyOn = KeyOnPrev = 0;
}

} // namespace
