// Emulation driver: fixed batches of 640 slices of 32 instructions, timers
// advanced per slice, one mix per batch; or, with SpcConfig.accurate, the
// hardware-timed run of spc_accurate.cpp.
#include "spc/spc.h"

#include "apu/apu.h"
#include "apu/dsp_registers.h"
#include "dsp/sound.h"
#include "spc/spc_accurate.h"
#include "spc/spc_events.h"
#include "spc/spc_instruments.h"
#include "spc/spc_resample.h"
#include "spc/spc_slice.h"
#include "spc/spc_tempo.h"

int samples_per_mix = 0;
uint32_t last_pc = 0xFFFFFFFF;

int SPC_set_state(SpcConfig *config)
{
    Settings.interpolate = config->interpolation != 0;
    Settings.echo_off = config->echo == 0;
    samples_per_mix = (config->rate / 100) * config->channels;
    KelSetPlaybackRate(uint32_t(config->rate));
    so.batch_bytes = samples_per_mix;
    if (config->bits == 16)
        so.batch_bytes *= 2;
    so.muted = false;
    spc_accurate = config->accurate != 0 && config->channels == 2 && config->bits == 16;
    spc_accurate_rate = config->rate;
    KelDspHardware = spc_accurate;
    return so.batch_bytes;
}

int SPC_init(SpcConfig *config)
{
    return SPC_set_state(config);
}

void SPC_update(uint8_t *buffer)
{
    if (spc_accurate) {
        SPC_update_accurate(reinterpret_cast<int16_t *>(buffer), samples_per_mix / 2);
    } else {
        SPC_run_slices_timed();
        KelMixSamples(reinterpret_cast<int16_t *>(buffer), samples_per_mix);
        SPC_events_batch_done();
    }
    SPC_instruments_batch(SPC_SAMPLES_PER_BATCH);
}

void SPC_close()
{
    SPC_resample_close();
    KelDeinitAPU();
}
