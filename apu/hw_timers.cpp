#include "apu/hw_timers.h"

uint32_t KelHwTimerCycles = KEL_HW_TIMER2_PERIOD;
uint32_t KelHwTimer01Ticks = KEL_HW_TIMER01_TICKS;

void KelHwTimersReset()
{
    KelHwTimerCycles = KEL_HW_TIMER2_PERIOD;
    KelHwTimer01Ticks = KEL_HW_TIMER01_TICKS;
}

void KelHwTimersTickUntil(uint32_t cycles)
{
    if (__builtin_expect(KelHwTimerQuarters != 4, 0)) {
        KelHwTimersTickUntilTempo(cycles);
        return;
    }
    while (cycles >= KelHwTimerCycles) {
        cycles -= KelHwTimerCycles;
        KelHwTimerCycles = KEL_HW_TIMER2_PERIOD;
        KelHwTimerTick(2);
        if (--KelHwTimer01Ticks == 0) {
            KelHwTimer01Ticks = KEL_HW_TIMER01_TICKS;
            KelHwTimerTick(0);
            KelHwTimerTick(1);
        }
    }
    KelHwTimerCycles -= cycles;
}
