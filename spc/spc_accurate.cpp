#include "spc/spc_accurate.h"

#include "apu/access_marks.h"
#include "apu/apu.h"
#include "apu/dsp_registers.h"
#include "apu/hw_timers.h"
#include "apu/memory.h"
#include "apu/registers.h"
#include "apu/spc700.h"
#include "apu/spc700_cycles.h"
#include "apu/spc700_ops.h"
#include "dsp/hw_dsp.h"
#include "spc/spc.h"
#include "spc/spc_events.h"
#include "spc/spc_resample.h"
#include "spc/spc_stems.h"

bool spc_accurate = false;
int spc_accurate_rate = 44100;
uint64_t spc_accurate_cycles = 0;
bool spc_accurate_halted = false;
bool spc_accurate_skip_waits = true;

namespace {

// Cycle of the current sample window at which the next instruction starts.
// An instruction that would end past the window runs after the window's
// sample, so that its accesses land in the sample in which they happen; it
// then starts before the next window (a negative value here).
int32_t window_used = 0;

// Timers after n more cycles, with the cycles to their next tick held in
// a register by the caller.
inline uint32_t advance_timers(uint32_t due, uint32_t n)
{
    if (__builtin_expect(n < due, 1))
        return due - n;
    KelHwTimerCycles = due;
    KelHwTimersTickUntil(n);
    return KelHwTimerCycles;
}

// Counter address of a timer wait loop MOV A,$FD-$FF / BEQ back
// (E4 xx F0 FC) at pc, or -1.
inline int timer_wait_counter(uint16_t pc)
{
    const uint8_t *ram = IAPU.RAM;
    const uint8_t d = ram[uint16_t(pc + 1)];
    if (d < ioreg::T0OUT || ram[uint16_t(pc + 2)] != 0xF0 || ram[uint16_t(pc + 3)] != 0xFC ||
        IAPU.DirectPage != ram)
        return -1;
    return d;
}

// The wait loop whose MOV ran for real in this call of SPC_run_accurate,
// so that its marks are lit; -1 when none.
int32_t wait_loop_marked = -1;

// Instructions until the next one would end past the window; used is the
// cycle of the window at which the next one starts. Returns the new value.
// Inlined into each run loop, as when there was one.
__attribute__((always_inline)) inline int32_t run_instructions(int32_t used)
{
    uint32_t due = KelHwTimerCycles;
    for (;;) {
        const uint8_t op = *IAPU.PCPtr;
        const int32_t base = KelApuCycles[op];
        if (used + base > SPC_CYCLES_PER_SAMPLE)
            break;
        const uint16_t pc = uint16_t(IAPU.PCPtr - IAPU.RAM);
        if (op == 0xE4 && int32_t(pc) == wait_loop_marked && A_ == 0 && ZN_ == 0 &&
            spc_accurate_skip_waits) {
            const int counter = timer_wait_counter(pc);
            if (counter >= 0) {
                // Going round the loop while the counter reads 0 changes
                // nothing but time: the read clears a 0, A and Z stay 0, and
                // the marks are lit. So only the timers run, cycle for
                // cycle as the two instructions would run them.
                const uint8_t *out = IAPU.RAM + counter;
                bool stepped = false;
                while (used + 3 <= SPC_CYCLES_PER_SAMPLE) {
                    due = advance_timers(due, 3);
                    if (*out != 0) {
                        stepped = true; // this read sees it: the real MOV runs
                        break;
                    }
                    used += 3;
                    last_pc = pc;
                    if (used + 2 > SPC_CYCLES_PER_SAMPLE) {
                        IAPU.PCPtr = IAPU.RAM + uint16_t(pc + 2);
                        KelHwTimerCycles = due;
                        return used;
                    }
                    due = advance_timers(due, 2 + KEL_APU_TAKEN_CYCLES);
                    used += 2 + KEL_APU_TAKEN_CYCLES;
                    KelApuBranchesTaken++;
                    last_pc = uint16_t(pc + 2);
                }
                if (!stepped)
                    break; // the MOV starts in the next window
                last_pc = pc;
                KelHwTimerCycles = due;
                KelApuOpcodes[op]();
                used += base;
                continue;
            }
        }
        mark_exec_bytes(pc, KelApuLength[op]);
        last_pc = pc;
        if (op == 0xE4 && timer_wait_counter(pc) >= 0)
            wait_loop_marked = pc;
        // The timers reach the instruction's last cycle before it reads;
        // the handlers never touch the prescaler.
        due = advance_timers(due, uint32_t(base));
        KelHwTimerCycles = due;
        const uint32_t taken = KelApuBranchesTaken;
        KelApuOpcodes[op]();
        used += base;
        if (KelApuBranchesTaken != taken) {
            used += KelApuTakenCycles[op];
            due = advance_timers(due, KelApuTakenCycles[op]);
        }
        if (__builtin_expect(op == 0xEF || op == 0xFF, 0)) {
            spc_accurate_halted = true; // SLEEP, STOP: nothing wakes it
            break;
        }
    }
    KelHwTimerCycles = due;
    return used;
}

} // namespace

void SPC_load_accurate()
{
    uint8_t *ram = IAPU.RAM;
    // The snapshot's $F1 is state, not a fresh write: no port clears, and
    // the output counters keep their four bits.
    const uint8_t control = ram[ioreg::CONTROL];
    uint8_t out[ioreg::TIMER_COUNT];
    for (int n = 0; n < ioreg::TIMER_COUNT; n++)
        out[n] = ram[ioreg::T0OUT + n] & 0x0F;
    for (int n = 0; n < ioreg::TIMER_COUNT; n++)
        APU.TimerEnabled[n] = 0;
    KelSetAPUControl(uint8_t(control & ~(ioreg::CONTROL_CLEAR_PORTS01 | ioreg::CONTROL_CLEAR_PORTS23)));
    ram[ioreg::CONTROL] = control;
    for (int n = 0; n < ioreg::TIMER_COUNT; n++) {
        ram[ioreg::T0OUT + n] = out[n];
        APU.TimerCount[n] = 0;
    }
    KelHwTimersReset();

    KelHwDspLoad(APU.DSPRAM); // over a fresh internal state
    // As the default model does, the voices the snapshot's KON names start
    // again: queued for the first poll, not a hardware fact.
    if (APU.DSPRAM[dspreg::KON])
        KelHwDspWrite(dspreg::KON, APU.DSPRAM[dspreg::KON]);

    window_used = 0;
    spc_accurate_cycles = 0;
    spc_accurate_halted = false;
    SPC_resample_reset(spc_accurate_rate);
    if (spc_stems_on)
        SPC_stems_reset();
}

namespace {

// With Stems the partial mixes of each sample are kept for the stems'
// streams (samples at most one batch); without, the plain run.
template <bool Stems>
void run_windows(int16_t *out32k, int samples)
{
    int32_t used = window_used;
    wait_loop_marked = -1;
    const uint64_t first = spc_accurate_cycles / SPC_CYCLES_PER_SAMPLE;
    for (int i = 0; i < samples; i++) {
        SPC_events_sample(first + uint64_t(i));
        if (!spc_accurate_halted)
            used = run_instructions(used);
        if (spc_accurate_halted && used < SPC_CYCLES_PER_SAMPLE) {
            KelHwTimersRun(uint32_t(SPC_CYCLES_PER_SAMPLE - used));
            used = SPC_CYCLES_PER_SAMPLE;
        }
        KelHwDspRunSample(&out32k[2 * i], &out32k[2 * i + 1]);
        if (spc_events_on)
            SPC_events_hw_sample_done();
        if (Stems)
            KelHwDspPartialMixes(&spc_stems_32k[0][2 * i], 2 * SPC_SAMPLES_PER_BATCH);
        used -= SPC_CYCLES_PER_SAMPLE;
    }
    window_used = used;
    SPC_events_sample(first + uint64_t(samples));
    spc_accurate_cycles += uint64_t(samples) * SPC_CYCLES_PER_SAMPLE;
    APURegisters.PC = uint16_t(IAPU.PCPtr - IAPU.RAM);
}

} // namespace

void SPC_run_accurate(int16_t *out32k, int samples)
{
    // The stems' partial mixes are kept for one batch at most.
    if (spc_stems_on && samples <= SPC_SAMPLES_PER_BATCH)
        run_windows<true>(out32k, samples);
    else
        run_windows<false>(out32k, samples);
}
