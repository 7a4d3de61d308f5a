// The hardware run's output stage, for the player (fixed batches) and for
// the renderer (exact frames), and the default model's exact frames.
#include "spc/spc_stream.h"
#include "apu/unit_state.h"

#include "dsp/sound.h"
#include "spc/spc.h"
#include "spc/spc_accurate.h"
#include "spc/spc_events.h"
#include "spc/spc_instruments.h"
#include "spc/spc_model.h"
#include "spc/spc_model_parts.h"
#include "spc/spc_resample.h"
#include "spc/spc_slice.h"
#include "spc/spc_stems.h"
#include "spc/spc_tempo.h"

namespace {

int16_t dsp_out[2 * SPC_SAMPLES_PER_BATCH];
int64_t stream_batches = 0;
int64_t stream_frames = 0;

// At the DSP's own rate its samples are the output: nothing is resampled.
inline bool direct() { return spc_accurate_rate == SPC_DSP_RATE; }

// Ten milliseconds of the hardware run into the resamplers.
void run_and_push()
{
    SPC_run_accurate(dsp_out, SPC_SAMPLES_PER_BATCH);
    SPC_resample_push(dsp_out, SPC_SAMPLES_PER_BATCH);
    if (spc_stems_on)
        SPC_stems_push();
}

void pull(int16_t *out, int frames)
{
    SPC_resample_pull(out, frames);
    if (spc_stems_on)
        SPC_stems_pull(frames);
}

// Batches the resampler may need before its first frames come out: a few at
// 44100 Hz, a dozen at 8000 Hz; this many only if it stopped working.
enum { MAX_RUNS_PER_UPDATE = 64 };

} // namespace

// The player takes a fixed count per batch and must hear the first sample
// at once, so the run goes ahead of what it hands out by the resampler's
// delay: as many 10 ms batches as it takes to have the frames ready.
void SPC_update_accurate(int16_t *out, int out_frames)
{
    if (direct()) {
        SPC_run_accurate(dsp_out, SPC_SAMPLES_PER_BATCH);
        const int n = out_frames < SPC_SAMPLES_PER_BATCH ? out_frames : SPC_SAMPLES_PER_BATCH;
        for (int i = 0; i < 2 * out_frames; i++)
            out[i] = i < 2 * n ? dsp_out[i] : 0;
        if (spc_stems_on)
            SPC_stems_pull(n);
        return;
    }
    for (int runs = 0; SPC_resample_queued() < out_frames && runs < MAX_RUNS_PER_UPDATE; runs++)
        run_and_push();
    pull(out, out_frames);
}

int64_t SPC_stream_frames(int64_t batches)
{
    return batches * int64_t(spc_accurate_rate) / 100;
}

int SPC_stream_max_frames()
{
    return spc_model->stream_max_frames();
}

bool SPC_stream_begin()
{
    stream_batches = 0;
    stream_frames = 0;
    return spc_model->stream_begin();
}

int SPC_stream_batch(int16_t *out)
{
    const int64_t due = SPC_stream_frames(++stream_batches);
    const int frames = spc_model->stream_batch(out, int(due - stream_frames));
    stream_frames += frames;
    SPC_instruments_batch(SPC_SAMPLES_PER_BATCH);
    return frames;
}

int SPC_stream_finish(int16_t *out)
{
    const int frames = spc_model->stream_finish(out);
    stream_frames += frames;
    return frames;
}

// The models' sides of the stream.

int spc_default_stream_batch(int16_t *out, int due)
{
    SPC_run_slices_timed();
    KelMixSamples(out, 2 * due);
    SPC_events_batch_done();
    return due;
}

int spc_default_stream_finish(int16_t *)
{
    return 0;
}

int spc_default_stream_max_frames()
{
    return int(SPC_stream_frames(1)) + 1;
}

bool spc_default_stream_begin()
{
    return true;
}

int spc_hardware_stream_batch(int16_t *out, int due)
{
    int frames = due;
    if (direct()) {
        SPC_run_accurate(out, SPC_SAMPLES_PER_BATCH);
        frames = SPC_SAMPLES_PER_BATCH;
        if (spc_stems_on)
            SPC_stems_pull(frames);
    } else {
        run_and_push();
        if (frames > SPC_resample_queued())
            frames = SPC_resample_queued();
        pull(out, frames);
    }
    return frames;
}

int spc_hardware_stream_finish(int16_t *out)
{
    if (direct())
        return 0;
    SPC_resample_flush();
    if (spc_stems_on)
        SPC_stems_flush();
    int64_t owed = SPC_stream_frames(stream_batches) - stream_frames;
    if (owed > SPC_RESAMPLE_QUEUE_FRAMES)
        owed = SPC_RESAMPLE_QUEUE_FRAMES;
    const int frames = owed > 0 ? int(owed) : 0;
    pull(out, frames);
    return frames;
}

int spc_hardware_stream_max_frames()
{
    if (!direct())
        return SPC_RESAMPLE_QUEUE_FRAMES;
    return int(SPC_stream_frames(1)) + 1;
}

bool spc_hardware_stream_begin()
{
    if (direct())
        return true;
    return SPC_resample_reset(spc_accurate_rate) != 0;
}

void spc_stream_regions(KelStateRegions &r)
{
    r.of(dsp_out);
    r.of(stream_batches);
    r.of(stream_frames);
}
