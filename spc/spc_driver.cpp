// Emulation driver: fixed batches of 640 slices of 32 instructions, timers
// advanced per slice, one mix per batch; or, with SpcConfig.accurate, the
// hardware-timed run of spc_accurate.cpp.
#include "spc/spc.h"
#include "spc/spc_model.h"

#include "apu/spc700_bus.h"
#include "dsp/hw_dsp.h"
#include "dsp/key_hooks.h"
#include "spc/spc_wait_loops.h"

#include "apu/apu.h"
#include "dsp/dsp_registers.h"
#include "dsp/sound.h"
#include "spc/spc_accurate.h"
#include "spc/spc_events.h"
#include "spc/spc_instruments.h"
#include "spc/spc_resample.h"
#include "spc/spc_slice.h"
#include "spc/spc_tempo.h"

int samples_per_mix = 0;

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
    // The unit's model and hooks, chosen here once for the run.
    spc_model = spc_accurate ? &spc_hardware_model : &spc_default_model;
    KelApuDsp = *spc_model->dsp;
    KelApuWaitLoop = SPC_wait_loop;
    KelKeyOnSeen = KelInstrumentKeyOn;
    KelKeyOffSeen = KelInstrumentKeyOff;
    KelDspClock = SPC_events_now;
    return so.batch_bytes;
}

int SPC_init(SpcConfig *config)
{
    return SPC_set_state(config);
}

void SPC_update(uint8_t *buffer)
{
    spc_model->update(reinterpret_cast<int16_t *>(buffer));
    SPC_instruments_batch(SPC_SAMPLES_PER_BATCH);
}

void SPC_close()
{
    SPC_resample_close();
    KelDeinitAPU();
}
