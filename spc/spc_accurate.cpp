#include "spc/spc_accurate.h"

#include "apu/access_marks.h"
#include "apu/apu.h"
#include "apu/dsp_registers.h"
#include "apu/hw_timers.h"
#include "apu/memory.h"
#include "apu/registers.h"
#include "apu/spc700.h"
#include "apu/spc700_cycles.h"
#include "dsp/hw_dsp.h"
#include "spc/spc.h"
#include "spc/spc_resample.h"

bool spc_accurate = false;
int spc_accurate_rate = 44100;
uint64_t spc_accurate_cycles = 0;
bool spc_accurate_halted = false;

namespace {

// Cycle of the current sample window at which the next instruction starts.
// An instruction that would end past the window runs after the window's
// sample, so that its accesses land in the sample in which they happen; it
// then starts before the next window (a negative value here).
int32_t window_used = 0;

int16_t dsp_out[2 * SPC_SAMPLES_PER_BATCH];

inline void mark_instruction(uint16_t pc, uint8_t op)
{
    mark_exec_bytes(pc, KelApuLength[op]);
    last_pc = pc;
}

// Instructions until the window is full, then the window's DSP sample.
inline void run_window(int16_t *l, int16_t *r)
{
    while (!spc_accurate_halted) {
        const uint8_t op = *IAPU.PCPtr;
        const int32_t base = KelApuCycles[op];
        if (window_used + base > SPC_CYCLES_PER_SAMPLE)
            break;
        mark_instruction(uint16_t(IAPU.PCPtr - IAPU.RAM), op);
        // The timers reach the instruction's last cycle before it reads.
        KelHwTimersRun(base);
        const uint32_t taken = KelApuBranchesTaken;
        KelApuOpcodes[op]();
        int32_t spent = base;
        if (KelApuBranchesTaken != taken) {
            spent += KelApuTakenCycles[op];
            KelHwTimersRun(KelApuTakenCycles[op]);
        }
        window_used += spent;
        if (__builtin_expect(op == 0xEF || op == 0xFF, 0))
            spc_accurate_halted = true; // SLEEP, STOP: nothing wakes it
    }
    if (spc_accurate_halted && window_used < SPC_CYCLES_PER_SAMPLE) {
        KelHwTimersRun(uint32_t(SPC_CYCLES_PER_SAMPLE - window_used));
        window_used = SPC_CYCLES_PER_SAMPLE;
    }
    KelHwDspRunSample(l, r);
    window_used -= SPC_CYCLES_PER_SAMPLE;
    spc_accurate_cycles += SPC_CYCLES_PER_SAMPLE;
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
}

void SPC_run_accurate(int16_t *out32k, int samples)
{
    for (int i = 0; i < samples; i++)
        run_window(&out32k[2 * i], &out32k[2 * i + 1]);
    APURegisters.PC = uint16_t(IAPU.PCPtr - IAPU.RAM);
}

void SPC_update_accurate(int16_t *out, int out_frames)
{
    SPC_run_accurate(dsp_out, SPC_SAMPLES_PER_BATCH);
    SPC_resample(dsp_out, SPC_SAMPLES_PER_BATCH, out, out_frames);
}
