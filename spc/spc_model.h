// The two synthesis models behind one interface: the default,
// register-driven model (dsp/sound.h, batches of 640 slices of 32
// instructions, one mix per batch at the output rate) and the
// hardware-timed one (dsp/hw_dsp.h, the processor by its cycles and the
// DSP's 32 steps per sample, resampled from 32 kHz). SPC_set_state chooses
// one for the run; everything that differs between them goes through
// spc_model, nothing else asks which one runs.
#pragma once

#include <cstdint>

#include "apu/dsp_port.h"

// What the views show of a voice.
struct SpcVoiceView {
    int envx; // envelope height, 0..127 (0 while silent)
    int out;  // the voice's current output before its volume
};

struct SpcModel {
    const char *name;
    // The DSP as the processor's bus reaches it ($F3).
    const KelDspPort *dsp;
    // The model's part of a load, once the snapshot's RAM and registers are
    // in place and the timer targets set.
    void (*load)();
    // One of the player's batches: samples_per_mix 16-bit values.
    void (*update)(int16_t *out);
    // One batch of the renderer's exact stream: at most `due` frames (due:
    // the whole frames of this 10 ms), the frames written returned.
    int (*stream_batch)(int16_t *out, int due);
    // The frames still held when the stream ends; 0 when none.
    int (*stream_finish)(int16_t *out);
    // Frames a stream batch or its finish may write at most.
    int (*stream_max_frames)();
    // A fresh output stream; false when its resampler cannot be made.
    bool (*stream_begin)();
    // Stems from the same pass; false when they cannot be made.
    bool (*stems_begin)(int batch_values);
    void (*voice)(int v, SpcVoiceView *out);
    // Voice v is sounding (or about to, in its key-on delay).
    bool (*sounding)(int v);
    // The echo buffer as the model latched it, when it latches one; false:
    // the registers say where it is.
    bool (*echo_latched)(uint16_t *start, uint32_t *bytes);
    // The DSP reads samples under the IPL ROM from the RAM there (the
    // hardware does), rather than from the ROM while it is shown.
    bool samples_under_rom;
    // A copy of the unit (spc/spc_unit.h) holds all of what its output
    // depends on: the default model's output is made batch by batch; the
    // hardware model's resampler keeps a history of its own.
    bool copies_hold_output;
    // The DSP runs with the processor's cycles (the views say "hardware").
    bool hardware;
};

extern const SpcModel spc_default_model;
extern const SpcModel spc_hardware_model;
// The model of the run, set by SPC_set_state; the default model until then.
extern const SpcModel *spc_model;
