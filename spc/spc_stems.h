// Per-voice stems from the same pass as the output, in either model.
// Stem v is how much the output grows when voice v joins voices 0..v-1;
// stem 8 is the rest (the echo return, and clipping). In the hardware run
// the partial mixes are taken at 32 kHz and each is resampled by a stream
// of its own made like the output's, so that after rounding the stems
// still add up to the output exactly wherever it does not clip.
#pragma once

#include <cstdint>

#include "spc/spc_accurate.h"

// Starts keeping the voices apart, right after a load and before the first
// batch; batch_values is what one SPC_update writes (16-bit values). false
// when the hardware run's resamplers cannot be made.
bool SPC_stems_begin(int batch_values);
// After every SPC_update, with its count output values: stems[s * count + i]
// for s = 0..8.
void SPC_stems(const int16_t *out, int count, int16_t *stems);
void SPC_stems_end();

// The hardware run's side, for spc_accurate.cpp.
extern bool spc_stems_on;
// This batch's partial mixes at 32 kHz, interleaved stereo per voice.
extern int16_t spc_stems_32k[8][2 * SPC_SAMPLES_PER_BATCH];
// Each step as the output's own stream takes it: the batch's partial mixes
// in, the end of the input, and out_frames frames out (at 32000 Hz, where
// nothing is resampled, the batch's partial mixes themselves).
void SPC_stems_push();
void SPC_stems_flush();
void SPC_stems_pull(int out_frames);
// At a load: fresh streams, as the output's.
void SPC_stems_reset();
