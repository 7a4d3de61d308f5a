// The hardware-timed mode's output stage: the DSP's 32000 Hz stereo
// stream, band-limited resampled to the output rate batch by batch.
#pragma once

#include <cstdint>

enum {
    SPC_DSP_RATE = 32000,
    SPC_RESAMPLE_MAX_IN = 4096, // input frames per call, at most
};

// Starts a fresh stream at the given output rate: the resampler forgets
// everything and is primed with silence, so that every later call can
// deliver its frames at once. 0 when the resampler cannot be made.
int SPC_resample_reset(int out_rate);

// Feeds in_frames stereo frames (interleaved int16) and takes out exactly
// out_frames stereo frames. Frames the resampler could not yet deliver
// come out as silence and are counted in SPC_resample_shortfall.
void SPC_resample(const int16_t *in, int in_frames, int16_t *out, int out_frames);

// Frames filled with silence for want of resampled output since the reset.
extern long SPC_resample_shortfall;

void SPC_resample_close();
