// The hardware-timed run (option --accurate): the processor by its cycle
// counts at 1 024 000 cycles per second, the timers on their prescalers,
// and one sample of the hardware DSP every 32 cycles, interleaved with the
// instructions; the 32 kHz stream is resampled to the output rate.
#pragma once

#include <cstdint>

#include "apu/hw_timers.h"

enum {
    SPC_CYCLES_PER_SAMPLE = 32,
    SPC_SAMPLES_PER_BATCH = 320, // 10 ms at 32 kHz: 10240 cycles
};

// Set by SPC_set_state from SpcConfig.accurate and .rate.
extern bool spc_accurate;
extern int spc_accurate_rate;

// The processor's clock spc_accurate_cycles: apu/hw_timers.h.
// Sample windows run since the load; the clock of the windows is 32 times
// this (the processor's may be a few cycles into the next window).
extern uint64_t spc_accurate_windows;
// Set once SLEEP or STOP has run: the processor waits for the next load,
// while the timers and the DSP go on.
extern bool spc_accurate_halted;

// Timer wait loops (spc/spc_wait_loops.h) go round without running while
// they read 0; the result is the same to the cycle. Off only to check
// exactly that.
extern bool spc_accurate_skip_waits;

// The load's hardware-timed part, after the snapshot is in place: the
// $F0-$FF state as state (ports not cleared, output counters kept, stages
// cleared), the DSP registers into the hardware DSP, a fresh output stream.
void SPC_load_accurate();

// One batch of out_frames interleaved stereo frames at the output rate.
// At 32000 Hz these are the DSP's own samples of SPC_SAMPLES_PER_BATCH
// windows; at any other rate they are resampled, starting on the tune's
// first sample, and the run goes on in whole batches as far ahead as the
// resampler needs to have them ready (spc_stream.cpp).
void SPC_update_accurate(int16_t *out, int out_frames);

// Runs `samples` sample windows and stores the DSP's own 32 kHz output
// (interleaved stereo) in out32k; what SPC_update_accurate resamples.
void SPC_run_accurate(int16_t *out32k, int samples);
