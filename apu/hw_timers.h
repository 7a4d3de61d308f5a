// The timers as the hardware runs them, for the cycle-timed mode: a free
// prescaler ticks every 16 cycles (timer 2) and every 128 cycles (timers 0
// and 1); each tick of an enabled timer steps its 8-bit stage, and a stage
// equal to the target (0 standing for 256) clears the stage and steps the
// 4-bit output counter at $FD-$FF.
// The stage lives in APU.TimerCount, the target in APU.TimerTarget (1..256),
// the enables in APU.TimerEnabled; the control register's 0->1 enable rule
// (stage and output cleared) is KelSetAPUControl's, the same for all three.
//
// Time is the cycle count since the load, the first cycle after it being
// cycle 1. The prescalers tick in cycles 1, 17, 33, ... (timer 2) and 1,
// 129, 257, ... (timers 0 and 1). The timers are brought up to a cycle only
// when something looks at them (an access to $F0-$FF): catching up is
// closed-form, so doing it late or in pieces gives the same state.
#pragma once

#include <cstdint>

#include "apu/apu.h"
#include "apu/registers.h"

enum {
    KEL_HW_TIMER2_PERIOD = 16,   // cycles per timer-2 tick
    KEL_HW_TIMER01_PERIOD = 128, // cycles per timer-0/1 tick
};

// The last cycle whose ticks have been applied.
extern uint64_t KelHwTimerClock;

// Tempo (hw_timers_tempo.cpp): quarters of a tick per prescaler period, 4
// as the hardware runs. Each period's quarters are gathered and every whole
// four ticks timer 2, and every eighth of those timers 0 and 1.
extern uint32_t KelHwTimerQuarters;
// A load: no quarters gathered.
void KelHwTimersTempoReset();

// Back to the load: no cycle has run, so the first ticks come in cycle 1.
// Stages and outputs are left alone.
void KelHwTimersReset();

// Prescaler ticks in cycles 1..c.
constexpr uint64_t kel_hw_ticks(uint64_t c, int period) { return (c + period - 1) / period; }

// Applies every tick of the cycles up to and including `cycle`.
void KelHwTimersCatchUpTo(uint64_t cycle);

inline void KelHwTimersCatchUp(uint64_t cycle)
{
    if (cycle > KelHwTimerClock)
        KelHwTimersCatchUpTo(cycle);
}

// The `cycles` cycles after the clock.
inline void KelHwTimersRun(uint64_t cycles) { KelHwTimersCatchUp(KelHwTimerClock + cycles); }

// The processor's clock in the hardware-timed run: cycles run since the
// load before its next instruction. Access k (from 0) of that instruction
// is in cycle spc_accurate_cycles + k + 1, the first cycle after the load
// being 1.
extern uint64_t spc_accurate_cycles;
// The processor's bus access under way, as a cycle number: the hardware DSP
// runs through that cycle before the access acts on it (KelHwDspCatchUp).
extern uint64_t KelHwDspAccessCycle;

// Before the processor's access k (from 0) of the current instruction to an
// I/O register: the timers up to that cycle, and the cycle noted for the
// DSP, which catches up only if the access reaches it ($F3). Out of line:
// the bus's flattened loop runs faster without it.
void KelApuIoSync(uint32_t k);

// The cycle in which timer n's output next steps, with the timers caught up
// to the clock and the tempo as it is; UINT64_MAX while it is off.
uint64_t KelHwTimerNextStep(int n);
