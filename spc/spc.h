// Emulation driver and SPC file loader: the player's interface to the core.
#pragma once

#include <cstdint>
#include <cstdio>

#include "apu/access_marks.h"

// The output and the model, set once per run. Set the fields by name:
//   SpcConfig c; c.echo = 1; c.accurate = 1;
struct SpcConfig {
    int32_t rate = 44100;
    int32_t bits = 16;         // 16 is the only sample size made
    int32_t channels = 2;      // interleaved stereo is the only layout made
    int32_t interpolation = 0; // default model: linear interpolation between source samples
    int32_t echo = 0;          // default model: 0 switches echo off
    int32_t accurate = 0;      // hardware timing and the hardware DSP (16-bit stereo only)
};

// Output samples (both channels counted) per SPC_update batch.
extern int samples_per_mix;
// last_pc, the program counter last marked as executed: apu/access_marks.h.

int SPC_init(SpcConfig *config);
int SPC_set_state(SpcConfig *config);
void SPC_update(uint8_t *buffer);
void SPC_close();

int SPC_load(const char *path);
int SPC_loadFP(FILE *fp);
