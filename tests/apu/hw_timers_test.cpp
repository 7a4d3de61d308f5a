// The timers as the hardware runs them: ticks in cycles 1, 17, 33, ... and
// 1, 129, 257, ... after the load, the stage equality rule with its 256-tick
// wrap, the 4-bit output counter, the enable transitions, the free-running
// prescaler, and catching up late or in pieces giving the same state as
// ticking every cycle.
#include <gtest/gtest.h>

#include <random>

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

TEST_F(HwTimers, OutputStepsOncePerTargetTicksFromCycleOne)
{
    struct Case {
        int timer;
        uint8_t target;
        uint64_t cycle; // caught up to
        uint8_t out;
    } cases[] = {
        {0, 1, 0, 0},           {0, 1, 1, 1},           {0, 1, 128, 1},
        {0, 1, 129, 2},         {0, 1, 128 * 4 + 1, 5}, {1, 3, 256, 0},
        {1, 3, 257, 1},         {1, 3, 128 * 8 + 1, 3}, {2, 1, 0, 0},
        {2, 1, 1, 1},           {2, 1, 16, 1},          {2, 1, 17, 2},
        {2, 1, 16 * 6 + 1, 7},  {2, 3, 32, 0},          {2, 3, 33, 1},
        {2, 3, 16 * 8 + 1, 3},
        {0, 0, 128 * 255, 0},   {0, 0, 128 * 255 + 1, 1}, // 0 stands for 256
        {2, 0, 16 * 256 * 3, 3},
        {2, 1, 16 * 16 + 1, 1}, // the counter keeps four bits: 17 -> 1
        {0, 1, 128 * 16, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        start(c.timer, c.target);
        const uint8_t before[3] = {out(0), out(1), out(2)};
        KelHwTimersCatchUp(c.cycle);
        EXPECT_EQ(out(c.timer), c.out)
            << "timer " << c.timer << " target " << int(c.target) << " at cycle " << c.cycle;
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
    EXPECT_EQ(out(2), 3); // ticks in cycles 1 .. 225: 15
    KelHwTimersRun(7);
    KelHwTimersRun(9 + 16 * 4);
    EXPECT_EQ(out(2), 4);
    KelHwTimersCatchUp(100); // the past: nothing happens
    EXPECT_EQ(out(2), 4);
    EXPECT_EQ(KelHwTimerClock, 320u);
}

TEST_F(HwTimers, TargetBelowTheStageWaitsForTheWrap)
{
    start(2, 10);
    KelHwTimersCatchUp(80); // ticks 1, 17, 33, 49, 65: stage 5
    EXPECT_EQ(APU.TimerCount[2], 5);
    KelAPUSetByte(3, ioreg::T2TARGET); // stage is not reset
    EXPECT_EQ(APU.TimerCount[2], 5);
    // 254 more ticks (6 .. 255, 0 .. 3), the last in cycle 81 + 16 * 253.
    KelHwTimersCatchUp(4128);
    EXPECT_EQ(out(2), 0);
    KelHwTimersCatchUp(4129);
    EXPECT_EQ(out(2), 1);
    KelHwTimersCatchUp(4129 + 16 * 3);
    EXPECT_EQ(out(2), 2);
}

TEST_F(HwTimers, TargetAboveTheStageIsReachedDirectly)
{
    start(0, 4);
    KelHwTimersCatchUp(256); // ticks 1, 129: stage 2
    KelAPUSetByte(6, ioreg::T0TARGET);
    KelHwTimersCatchUp(640); // 257, 385, 513
    EXPECT_EQ(out(0), 0);
    KelHwTimersCatchUp(641);
    EXPECT_EQ(out(0), 1);
}

TEST_F(HwTimers, EnablingClearsStageAndOutputOnlyOnARisingBit)
{
    start(1, 4);
    KelHwTimersCatchUp(641); // six ticks: out 1, stage 2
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
    // Enabled in cycle 8, timer 2's first tick is the prescaler's in cycle
    // 17, not 16 cycles after the enable; timer 0's is in cycle 129.
    KelHwTimersCatchUp(8);
    start(2, 1);
    KelHwTimersCatchUp(16);
    EXPECT_EQ(out(2), 0);
    KelHwTimersCatchUp(17);
    EXPECT_EQ(out(2), 1);

    SetUp();
    KelHwTimersCatchUp(100);
    start(0, 1);
    KelHwTimersCatchUp(128);
    EXPECT_EQ(out(0), 0);
    KelHwTimersCatchUp(129);
    EXPECT_EQ(out(0), 1);
}

TEST_F(HwTimers, NextStepIsTheCycleTheOutputSteps)
{
    start(2, 3);
    start(0, 2);
    KelAPUSetByte(0x05, ioreg::CONTROL);
    EXPECT_EQ(KelHwTimerNextStep(1), UINT64_MAX); // off
    for (int n : {0, 2}) {
        for (int round = 0; round < 5; round++) {
            const uint64_t step = KelHwTimerNextStep(n);
            const uint8_t before = out(n);
            KelHwTimersCatchUp(step - 1);
            EXPECT_EQ(out(n), before) << "timer " << n << " round " << round;
            EXPECT_EQ(KelHwTimerNextStep(n), step);
            KelHwTimersCatchUp(step);
            EXPECT_EQ(out(n), uint8_t((before + 1) & 0x0F)) << "timer " << n << " round " << round;
        }
    }
    EXPECT_EQ(KelHwTimerNextStep(2) % 16, 1u); // a prescaler tick
}

// Catching up in random pieces, with targets changed, timers switched and
// counters read on the way, against ticking every cycle by the rule; at
// the hardware's tempo and at others (quarters of a tick per prescaler
// period gathered, every whole one a timer-2 tick, every eighth of those a
// timer-0/1 tick). The cycle of the next step is checked on the way.
TEST_F(HwTimers, CatchingUpInPiecesIsTickingEveryCycle)
{
    for (uint32_t tempo : {4u, 1u, 2u, 3u, 5u, 8u}) {
        SetUp();
        KelHwTimerQuarters = tempo;
        KelHwTimersTempoReset();
        std::mt19937 rng(20 + tempo);
        struct Ref {
            unsigned stage[3] = {0, 0, 0}, out[3] = {0, 0, 0}, target[3] = {256, 256, 256};
            bool on[3] = {false, false, false};
            unsigned quarters = 0, ticks2 = 0;
        } ref;
        auto ref_tick = [&ref](int n) {
            if (!ref.on[n])
                return;
            ref.stage[n] = (ref.stage[n] + 1) & 0xFF;
            if (ref.stage[n] == (ref.target[n] & 0xFF)) {
                ref.stage[n] = 0;
                ref.out[n] = (ref.out[n] + 1) & 0x0F;
            }
        };
        KelAPUSetByte(0, ioreg::T0TARGET);
        KelAPUSetByte(0, ioreg::T1TARGET);
        KelAPUSetByte(0, ioreg::T2TARGET);
        for (int n = 0; n < 3; n++)
            IAPU.RAM[ioreg::T0OUT + n] = 0;
        uint64_t cycle = 0;
        for (int event = 0; event < 2000; event++) {
            const uint64_t next = cycle + rng() % 300;
            // The next step of each timer as predicted before the cycles run.
            uint64_t predicted[3];
            for (int n = 0; n < 3; n++)
                predicted[n] = KelHwTimerNextStep(n);
            for (uint64_t c = cycle + 1; c <= next; c++) {
                if (c % 16 != 1)
                    continue;
                for (ref.quarters += tempo; ref.quarters >= 4; ref.quarters -= 4) {
                    const unsigned before[3] = {ref.out[0], ref.out[1], ref.out[2]};
                    ref_tick(2);
                    if (ref.ticks2++ % 8 == 0) {
                        ref_tick(0);
                        ref_tick(1);
                    }
                    for (int n = 0; n < 3; n++) {
                        if (ref.out[n] != before[n] && predicted[n] != 0) {
                            ASSERT_EQ(predicted[n], c) << "timer " << n << " tempo " << tempo;
                            predicted[n] = 0; // only the first step is predicted
                        }
                    }
                }
            }
            cycle = next;
            KelHwTimersCatchUp(cycle);
            const int n = int(rng() % 3);
            switch (rng() % 4) {
            case 0: { // new target
                const uint8_t t = uint8_t(rng() % 8 == 0 ? 0 : 1 + rng() % 12);
                KelAPUSetByte(t, uint16_t(ioreg::T0TARGET + n));
                ref.target[n] = t ? t : 256;
                break;
            }
            case 1: { // switch one timer
                uint8_t control = 0;
                for (int m = 0; m < 3; m++) {
                    const bool on = m == n ? !ref.on[m] : ref.on[m];
                    if (on && !ref.on[m])
                        ref.stage[m] = ref.out[m] = 0;
                    ref.on[m] = on;
                    control |= uint8_t(on << m);
                }
                KelAPUSetByte(control, ioreg::CONTROL);
                break;
            }
            case 2: // read and clear
                ASSERT_EQ(KelAPUGetByte(uint16_t(ioreg::T0OUT + n)), ref.out[n]) << "cycle " << cycle;
                ref.out[n] = 0;
                break;
            default:
                break;
            }
            for (int m = 0; m < 3; m++) {
                ASSERT_EQ(out(m), ref.out[m]) << "timer " << m << " cycle " << cycle << " tempo " << tempo;
                ASSERT_EQ(APU.TimerCount[m], ref.stage[m])
                    << "timer " << m << " cycle " << cycle << " tempo " << tempo;
            }
        }
    }
    KelHwTimerQuarters = 4;
    KelHwTimersTempoReset();
}

} // namespace
