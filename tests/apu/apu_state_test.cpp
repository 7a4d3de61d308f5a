#include <gtest/gtest.h>

#include "apu/apu.h"

extern bool kel_fail_next_alloc;

namespace {

TEST(ApuState, InitGivesZeroedRamAndKeepsItsBlock)
{
    KelDeinitAPU();
    ASSERT_EQ(KelInitAPU(), 1);
    ASSERT_NE(IAPU.RAM, nullptr);
    for (int a = 0; a < 0x10000; a++)
        ASSERT_EQ(IAPU.RAM[a], 0) << a;

    uint8_t *block = IAPU.RAM;
    for (int a = 0; a < 0x10000; a += 7)
        IAPU.RAM[a] = 0x5A;
    ASSERT_EQ(KelInitAPU(), 1);
    EXPECT_EQ(IAPU.RAM, block);
    for (int a = 0; a < 0x10000; a += 7)
        ASSERT_EQ(IAPU.RAM[a], 0) << a;
}

TEST(ApuState, DeinitIsSafeWithoutABlock)
{
    ASSERT_EQ(KelInitAPU(), 1);
    KelDeinitAPU();
    EXPECT_EQ(IAPU.RAM, nullptr);
    KelDeinitAPU();
    EXPECT_EQ(IAPU.RAM, nullptr);
}

TEST(ApuState, FailedAllocationLeavesNoBlock)
{
    KelDeinitAPU();
    kel_fail_next_alloc = true;
    EXPECT_EQ(KelInitAPU(), 0);
    EXPECT_EQ(IAPU.RAM, nullptr);
    EXPECT_EQ(KelInitAPU(), 1);
    KelDeinitAPU();
}

TEST(ApuState, RomImageEndsWithResetVector)
{
    EXPECT_EQ(APUROM[0], 0xCD);
    EXPECT_EQ(APUROM[62] | APUROM[63] << 8, 0xFFC0);
}

TEST(ApuState, YAPairSharesBytes)
{
    APURegisters.YA.W = 0x1234;
    EXPECT_EQ(APURegisters.YA.B.A, 0x34);
    EXPECT_EQ(APURegisters.YA.B.Y, 0x12);
    APURegisters.YA.B.Y = 0xAB;
    EXPECT_EQ(APURegisters.YA.W, 0xAB34);
}

} // namespace
