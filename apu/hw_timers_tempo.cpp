// The hardware timers at another tempo: every prescaler period brings
// KelHwTimerQuarters quarters of a tick, and each whole one ticks timer 2
// (and every eighth timers 0 and 1) as a normal period would.
#include "apu/hw_timers.h"

uint32_t KelHwTimerQuarters = 4;

namespace {

uint32_t tick_phase = 0;

} // namespace

void KelHwTimersTempoReset()
{
    tick_phase = 0;
}

void KelHwTimersTickUntilTempo(uint32_t cycles)
{
    while (cycles >= KelHwTimerCycles) {
        cycles -= KelHwTimerCycles;
        KelHwTimerCycles = KEL_HW_TIMER2_PERIOD;
        for (tick_phase += KelHwTimerQuarters; tick_phase >= 4; tick_phase -= 4) {
            KelHwTimerTick(2);
            if (--KelHwTimer01Ticks == 0) {
                KelHwTimer01Ticks = KEL_HW_TIMER01_TICKS;
                KelHwTimerTick(0);
                KelHwTimerTick(1);
            }
        }
    }
    KelHwTimerCycles -= cycles;
}
