// The timers as the hardware runs them: ticks per cycle count, the stage
// equality rule with its 256-tick wrap, the 4-bit output counter, the
// enable transitions and the free-running prescaler.
#include <gtest/gtest.h>

#include "apu/apu.h"
#include "apu/hw_timers.h"
#include "apu/memory.h"
#include "apu/registers.h"
#include "apu/reset.h"

namespace {

class HwTimers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(KelInitAPU(), 1);
        KelResetAPU();
        KelSetAPUControl(0x00);
        KelHwTimersReset();
    }
    // Sets the target register and enables timer n alone.
    void start(int n, uint8_t target)
    {
        KelAPUSetByte(target, ioreg::T0TARGET + n);
        KelAPUSetByte(uint8_t(1 << n), ioreg::CONTROL);
    }
    uint8_t out(int n) { return IAPU.RAM[ioreg::T0OUT + n]; }
};

TEST_F(HwTimers, OutputStepsOncePerTargetTicks)
{
    struct Case {
        int timer;
        uint8_t target;
        uint32_t cycles;
        uint8_t out;
    } cases[] = {
        {0, 1, 127, 0},        {0, 1, 128, 1},        {0, 1, 128 * 5, 5},
        {1, 3, 128 * 3 - 1, 0}, {1, 3, 128 * 3, 1},    {1, 3, 128 * 9, 3},
        {2, 1, 15, 0},         {2, 1, 16, 1},         {2, 1, 16 * 7, 7},
        {2, 3, 48 * 2 + 47, 2}, {2, 3, 48 * 3, 3},
        {0, 0, 128 * 256 - 1, 0}, {0, 0, 128 * 256, 1}, // 0 stands for 256
        {2, 0, 16 * 256 * 3, 3},
        {2, 1, 16 * 17, 1},    // the counter keeps four bits: 17 -> 1
        {0, 1, 128 * 16, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        start(c.timer, c.target);
        const uint8_t before[3] = {out(0), out(1), out(2)};
        KelHwTimersRun(c.cycles);
        EXPECT_EQ(out(c.timer), c.out)
            << "timer " << c.timer << " target " << int(c.target) << " after " << c.cycles;
        for (int other = 0; other < 3; other++) {
            if (other != c.timer) {
                EXPECT_EQ(out(other), before[other]) << "timer " << other << " is not enabled";
            }
        }
    }
}

TEST_F(HwTimers, ManySmallStepsCountLikeOneLargeStep)
{
    start(2, 5);
    for (int i = 0; i < 16 * 5 * 3; i++)
        KelHwTimersRun(1);
    EXPECT_EQ(out(2), 3);
    KelHwTimersRun(7);
    KelHwTimersRun(9 + 16 * 4);
    EXPECT_EQ(out(2), 4);
}

TEST_F(HwTimers, TargetBelowTheStageWaitsForTheWrap)
{
    start(2, 10);
    KelHwTimersRun(16 * 5); // stage 5
    EXPECT_EQ(APU.TimerCount[2], 5);
    KelAPUSetByte(3, ioreg::T2TARGET); // stage is not reset
    EXPECT_EQ(APU.TimerCount[2], 5);
    KelHwTimersRun(16 * (256 - 5 + 3) - 1);
    EXPECT_EQ(out(2), 0);
    KelHwTimersRun(1);
    EXPECT_EQ(out(2), 1);
    KelHwTimersRun(16 * 3);
    EXPECT_EQ(out(2), 2);
}

TEST_F(HwTimers, TargetAboveTheStageIsReachedDirectly)
{
    start(0, 4);
    KelHwTimersRun(128 * 2);
    KelAPUSetByte(6, ioreg::T0TARGET);
    KelHwTimersRun(128 * 4 - 1);
    EXPECT_EQ(out(0), 0);
    KelHwTimersRun(1);
    EXPECT_EQ(out(0), 1);
}

TEST_F(HwTimers, EnablingClearsStageAndOutputOnlyOnARisingBit)
{
    start(1, 4);
    KelHwTimersRun(128 * 6); // out 1, stage 2
    ASSERT_EQ(out(1), 1);
    KelAPUSetByte(0x02, ioreg::CONTROL); // already on: nothing happens
    EXPECT_EQ(out(1), 1);
    EXPECT_EQ(APU.TimerCount[1], 2);

    KelAPUSetByte(0x00, ioreg::CONTROL); // off: counting stops, values stay
    KelHwTimersRun(128 * 40);
    EXPECT_EQ(out(1), 1);
    EXPECT_EQ(APU.TimerCount[1], 2);

    KelAPUSetByte(0x02, ioreg::CONTROL); // 0 -> 1: both cleared
    EXPECT_EQ(out(1), 0);
    EXPECT_EQ(APU.TimerCount[1], 0);
    KelHwTimersRun(128 * 4);
    EXPECT_EQ(out(1), 1);
}

TEST_F(HwTimers, ReadingTheOutputClearsIt)
{
    start(2, 1);
    KelHwTimersRun(16 * 6);
    EXPECT_EQ(KelAPUGetByte(ioreg::T2OUT), 6);
    EXPECT_EQ(KelAPUGetByte(ioreg::T2OUT), 0);
    KelHwTimersRun(16);
    EXPECT_EQ(KelAPUGetByte(ioreg::T2OUT), 1);
}

TEST_F(HwTimers, PrescalerRunsWhileATimerIsOff)
{
    // Enabled 8 cycles into a period, timer 2's first tick comes 8 cycles
    // later, not 16; timer 0's 8 cycles before the next 128-cycle mark.
    KelHwTimersRun(8);
    start(2, 1);
    KelHwTimersRun(7);
    EXPECT_EQ(out(2), 0);
    KelHwTimersRun(1);
    EXPECT_EQ(out(2), 1);

    SetUp();
    KelHwTimersRun(100);
    start(0, 1);
    KelHwTimersRun(27);
    EXPECT_EQ(out(0), 0);
    KelHwTimersRun(1);
    EXPECT_EQ(out(0), 1);
}

} // namespace
