/*
 * Turns a percentage into quarters of a timer step and spreads the steps over a batch's slices at
 * that rate. The remainder in slice_phase carries over from slice to slice and batch to batch
 * until SPC_tempo_reset clears it.
 */
#include "spc/spc_tempo.h"
#include "apu/unit_state.h"

#include <cstdlib>

#include "apu/apu.h"
#include "apu/hw_timers.h"
#include "spc/spc_events.h"
#include "spc/spc_slice.h"

int spc_tempo_quarters = 4;

namespace {

// Quarters of a timer step gathered and not yet stepped.
int slice_phase = 0;

} // namespace

void SPC_set_tempo(int percent)
{
    if (percent < SPC_TEMPO_MIN)
        percent = SPC_TEMPO_MIN;
    if (percent > SPC_TEMPO_MAX)
        percent = SPC_TEMPO_MAX;
    // Adding half a step rounds to the nearest: 62 gives 74 / 25 = 2 quarters, 63 gives 75 / 25 =
    // 3.
    spc_tempo_quarters = (percent + SPC_TEMPO_STEP / 2) / SPC_TEMPO_STEP;
    KelHwTimerQuarters = uint32_t(spc_tempo_quarters);
}

int SPC_tempo()
{
    return spc_tempo_quarters * SPC_TEMPO_STEP;
}

bool SPC_parse_tempo(const char *text, int *percent)
{
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    // Also refuses empty text and trailing characters; a number too big for long comes back as
    // LONG_MAX and fails the range test.
    if (end == text || *end || v < SPC_TEMPO_MIN || v > SPC_TEMPO_MAX || v % SPC_TEMPO_STEP)
        return false;
    *percent = int(v);
    return true;
}

void SPC_tempo_reset()
{
    slice_phase = 0;
    KelHwTimersTempoReset();
}

void SPC_run_slices_timed()
{
    if (spc_tempo_quarters != 4)
        SPC_run_slices_tempo();
    else
        SPC_run_slices();
}

void SPC_run_slices_tempo()
{
    const bool fast_forward = spc_fast_forward;
    spc_fast_forward = false;
    SPC_begin_batch();
    for (int slice = 0; slice < SPC_SLICES_PER_BATCH; slice++) {
        SPC_events_slice(slice);
        SPC_run_slice();
        slice_phase += spc_tempo_quarters;
        if (slice_phase < 4)
            APURegisters.PC = uint16_t(IAPU.PCPtr - IAPU.RAM); // as the step would
        // At 6 quarters the phase goes 6 (one step, 2 left), then 8 (two steps, 0 left).
        for (; slice_phase >= 4; slice_phase -= 4)
            SPC_step_timers();
    }
    spc_fast_forward = fast_forward;
}

void spc_tempo_regions(KelStateRegions &r)
{
    r.of(slice_phase);
}
