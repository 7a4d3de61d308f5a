// The timers as the hardware runs them, for the cycle-timed mode: a free
// prescaler ticks every 16 cycles (timer 2) and every 128 cycles (timers 0
// and 1); each tick of an enabled timer steps its 8-bit stage, and a stage
// equal to the target (0 standing for 256) clears the stage and steps the
// 4-bit output counter at $FD-$FF.
// The stage lives in APU.TimerCount, the target in APU.TimerTarget (1..256),
// the enables in APU.TimerEnabled; the control register's 0->1 enable rule
// (stage and output cleared) is KelSetAPUControl's, the same for all three.
#pragma once

#include <cstdint>

#include "apu/apu.h"
#include "apu/registers.h"

enum {
    KEL_HW_TIMER2_PERIOD = 16,   // cycles per timer-2 tick
    KEL_HW_TIMER01_TICKS = 8,    // timer-2 ticks per timer-0/1 tick (128 cycles)
};

// Cycles until the next timer-2 tick (1..16), and timer-2 ticks until the
// next timer-0/1 tick (1..8).
extern uint32_t KelHwTimerCycles;
extern uint32_t KelHwTimer01Ticks;

// Prescaler phase to the start of a period; stages are left alone.
void KelHwTimersReset();

// One tick of timer n.
inline void KelHwTimerTick(int n)
{
    if (!APU.TimerEnabled[n])
        return;
    uint8_t stage = uint8_t(APU.TimerCount[n] + 1);
    if (stage == uint8_t(APU.TimerTarget[n])) {
        stage = 0;
        uint8_t *out = IAPU.RAM + ioreg::T0OUT + n;
        *out = uint8_t((*out + 1) & 0x0F);
    }
    APU.TimerCount[n] = stage;
}

// Ticks falling in the next `cycles` cycles.
void KelHwTimersTickUntil(uint32_t cycles);

// Tempo (hw_timers_tempo.cpp): quarters of a tick per prescaler period,
// 4 as the hardware runs; other values go through the tempo's own loop.
extern uint32_t KelHwTimerQuarters;
void KelHwTimersTickUntilTempo(uint32_t cycles);
void KelHwTimersTempoReset();

inline void KelHwTimersRun(uint32_t cycles)
{
    if (__builtin_expect(cycles < KelHwTimerCycles, 1)) {
        KelHwTimerCycles -= cycles;
        return;
    }
    KelHwTimersTickUntil(cycles);
}
