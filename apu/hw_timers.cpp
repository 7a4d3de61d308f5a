#include "apu/hw_timers.h"
#include "apu/unit_state.h"

uint64_t KelHwTimerClock = 0;
uint64_t spc_accurate_cycles = 0;
uint64_t KelHwDspAccessCycle = 0;

namespace {

// Timer-2 ticks since the load, and the quarters of a tick gathered
// towards the next (always 0 at the hardware's tempo). Timers 0 and 1 tick
// with timer 2's ticks number 1, 9, 17, ...
uint64_t ticks2 = 0;
uint32_t quarters = 0;

// Timer-0/1 ticks among the first t timer-2 ticks.
constexpr uint64_t ticks01(uint64_t t) { return (t + 7) / 8; }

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

void KelHwTimersReset()
{
    KelHwTimerClock = 0;
    ticks2 = 0;
    quarters = 0;
}

void KelHwTimersTempoReset() { quarters = 0; }

void KelHwTimersCatchUpTo(uint64_t cycle)
{
    const uint64_t periods = kel_hw_ticks(cycle, KEL_HW_TIMER2_PERIOD) -
                             kel_hw_ticks(KelHwTimerClock, KEL_HW_TIMER2_PERIOD);
    KelHwTimerClock = cycle;
    if (periods == 0)
        return;
    const uint64_t gathered = quarters + periods * KelHwTimerQuarters;
    quarters = uint32_t(gathered % 4);
    const uint64_t from = ticks2;
    ticks2 += gathered / 4;
    tick(2, ticks2 - from);
    const uint64_t t01 = ticks01(ticks2) - ticks01(from);
    tick(0, t01);
    tick(1, t01);
}

uint64_t KelHwTimerNextStep(int n)
{
    if (!APU.TimerEnabled[n] || KelHwTimerQuarters == 0)
        return UINT64_MAX;
    // Timer-2 ticks still to come before the output steps.
    uint64_t more = ticks_to_match(n);
    if (n != 2) {
        // Timer 0/1 tick number j comes with timer-2 tick 8(j - 1) + 1.
        const uint64_t j = ticks01(ticks2) + more;
        more = 8 * (j - 1) + 1 - ticks2;
    }
    // Prescaler periods until that many whole ticks are gathered.
    const uint64_t periods = (4 * more - quarters + KelHwTimerQuarters - 1) / KelHwTimerQuarters;
    // Period number p (from 1) ends in cycle 16 (p - 1) + 1.
    const uint64_t p = kel_hw_ticks(KelHwTimerClock, KEL_HW_TIMER2_PERIOD) + periods;
    return (p - 1) * KEL_HW_TIMER2_PERIOD + 1;
}

void kel_hw_timer_regions(KelStateRegions &r)
{
    r.of(KelHwTimerClock);
    r.of(ticks2);
    r.of(quarters);
}

__attribute__((noinline)) void KelApuIoSync(uint32_t k)
{
    const uint64_t at = spc_accurate_cycles + k + 1;
    KelHwTimersCatchUp(at);
    KelHwDspAccessCycle = at;
}
