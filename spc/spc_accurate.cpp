#include "spc/spc_accurate.h"
#include "apu/unit_state.h"

#include <cstring>

#include "apu/access_marks.h"
#include "apu/apu.h"
#include "dsp/dsp_registers.h"
#include "apu/exec_marks.h"
#include "apu/hw_timers.h"
#include "apu/memory.h"
#include "apu/registers.h"
#include "apu/spc700.h"
#include "apu/spc700_bus.h"
#include "apu/spc700_cycles.h"
#include "dsp/hw_dsp.h"
#include "spc/spc.h"
#include "spc/spc_events.h"
#include "spc/spc_resample.h"
#include "spc/spc_stems.h"
#include "spc/spc_wait_loops.h"

bool spc_accurate = false;
int spc_accurate_rate = 44100;
uint64_t spc_accurate_windows = 0;
bool spc_accurate_halted = false;
bool spc_accurate_skip_waits = true;

namespace {

// End of the current sample window, as a cycle count: window n spans
// cycles 32n+1 .. 32n+32. An instruction starts in the window in which its
// first cycle lies and may end in the next.
uint64_t window_end = SPC_CYCLES_PER_SAMPLE;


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

    // Over a fresh internal state; the stored KON is pending for the first
    // poll.
    KelHwDspLoad(APU.DSPRAM);

    window_end = SPC_CYCLES_PER_SAMPLE;
    spc_accurate_cycles = 0;
    spc_accurate_windows = 0;
    spc_accurate_halted = false;
    KelApuBusHalted = false;
    SPC_wait_loops_reset();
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
    exec_marks_check_epoch();
    KelHwDspSetSink(out32k, uint32_t(samples));
    KelHwDspKeepEmitted = Stems;
    const uint64_t first = spc_accurate_windows;
    const uint64_t run_end = window_end + uint64_t(samples - 1) * SPC_CYCLES_PER_SAMPLE;
    for (int i = 0; i < samples; i++) {
        SPC_events_sample(first + uint64_t(i));
        if (!spc_accurate_halted) {
            KelApuRunBus(window_end, run_end);
            spc_accurate_halted = KelApuBusHalted; // SLEEP, STOP: nothing wakes it
        }
        if (spc_accurate_halted && spc_accurate_cycles < window_end)
            spc_accurate_cycles = window_end; // the clock goes on
        // The DSP through the window's last cycle; it is past it already
        // when an instruction running into the next window reached it.
        if (window_end > KelHwDspClock)
            KelHwDspRunSteps(uint32_t(window_end - KelHwDspClock));
        if (spc_events_on)
            SPC_events_hw_sample_done();
        if (Stems)
            KelHwDspPartialMixes(&spc_stems_32k[0][2 * i], 2 * SPC_SAMPLES_PER_BATCH);
        window_end += SPC_CYCLES_PER_SAMPLE;
    }
    spc_accurate_windows += uint64_t(samples);
    SPC_events_sample(first + uint64_t(samples));
    KelHwDspSetSink(nullptr, 0);
    // Timers as at the end of the last window, for whoever looks at them
    // between runs.
    KelHwTimersCatchUp(window_end - SPC_CYCLES_PER_SAMPLE);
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

void spc_accurate_regions(KelStateRegions &r)
{
    r.of(spc_accurate_cycles);
    r.of(spc_accurate_windows);
    r.of(spc_accurate_halted);
    r.of(window_end);
}
