#include "apu/hw_timers.h"

uint64_t KelHwTimerClock = 0;

void KelHwTimersReset() { KelHwTimerClock = 0; }

namespace {

int period_of(int n) { return n == 2 ? KEL_HW_TIMER2_PERIOD : KEL_HW_TIMER01_PERIOD; }

// Ticks from the stage to the next match: the stage counts up and wraps at
// 256, so a target at or below it is reached only after the wrap.
uint32_t ticks_to_match(int n)
{
    const uint32_t target = APU.TimerTarget[n] & 0xFF; // 256 matches as 0
    return ((target - APU.TimerCount[n] - 1) & 0xFF) + 1;
}

void tick(int n, uint64_t ticks)
{
    if (!APU.TimerEnabled[n] || ticks == 0)
        return;
    const uint32_t first = ticks_to_match(n);
    if (ticks < first) {
        APU.TimerCount[n] = uint16_t((APU.TimerCount[n] + ticks) & 0xFF);
        return;
    }
    ticks -= first;
    const uint32_t period = APU.TimerTarget[n]; // 1..256
    uint8_t *out = IAPU.RAM + ioreg::T0OUT + n;
    *out = uint8_t((*out + 1 + ticks / period) & 0x0F);
    APU.TimerCount[n] = uint16_t(ticks % period);
}

} // namespace

void KelHwTimersCatchUpTo(uint64_t cycle)
{
    const uint64_t from = KelHwTimerClock;
    KelHwTimerClock = cycle;
    const uint64_t t2 = kel_hw_ticks(cycle, KEL_HW_TIMER2_PERIOD) -
                        kel_hw_ticks(from, KEL_HW_TIMER2_PERIOD);
    if (t2 == 0)
        return;
    tick(2, t2);
    const uint64_t t01 = kel_hw_ticks(cycle, KEL_HW_TIMER01_PERIOD) -
                         kel_hw_ticks(from, KEL_HW_TIMER01_PERIOD);
    tick(0, t01);
    tick(1, t01);
}

uint64_t KelHwTimerNextStep(int n)
{
    if (!APU.TimerEnabled[n])
        return UINT64_MAX;
    const int period = period_of(n);
    // Tick number k (from 1) falls in cycle (k - 1) * period + 1.
    const uint64_t k = kel_hw_ticks(KelHwTimerClock, period) + ticks_to_match(n);
    return (k - 1) * period + 1;
}
