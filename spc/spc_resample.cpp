#include "spc/spc_resample.h"

#include <soxr.h>

#include <cmath>
#include <cstring>

long SPC_resample_shortfall = 0;

namespace {

// The resampler hands out its output in blocks of several batches; this
// much silence in front keeps the queue from running dry (at 32 -> 44.1
// kHz and 320-frame inputs it lags by at most about 1300 frames).
enum { PRIME_FRAMES = 4 * 320, QUEUE_FRAMES = 16384 };

soxr_t resampler = nullptr;
float in_buf[2 * SPC_RESAMPLE_MAX_IN];
float queue[2 * QUEUE_FRAMES]; // resampled frames not yet handed out
int queued = 0;

void feed(const float *in, int frames)
{
    size_t used = 0;
    while (frames > 0) {
        size_t room = size_t(QUEUE_FRAMES - queued);
        size_t done = 0;
        soxr_process(resampler, in, size_t(frames), &used, queue + 2 * queued, room, &done);
        queued += int(done);
        in += 2 * used;
        frames -= int(used);
        if (used == 0 && done == 0)
            break; // queue full: drop the rest rather than spin
    }
}

int16_t to_pcm(float v)
{
    if (!(v > -32768.0f)) // NaN counts as the floor too
        return -32768;
    if (v > 32767.0f)
        return 32767;
    return int16_t(std::lrint(v));
}

} // namespace

int SPC_resample_reset(int out_rate)
{
    // A fresh instance each time, so a stream never depends on the last.
    SPC_resample_close();
    soxr_error_t err = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    resampler = soxr_create(SPC_DSP_RATE, out_rate, 2, &err, &io, &quality, &runtime);
    if (err || !resampler) {
        resampler = nullptr;
        return 0;
    }
    queued = 0;
    SPC_resample_shortfall = 0;
    std::memset(in_buf, 0, sizeof in_buf);
    for (int done = 0; done < PRIME_FRAMES; done += 320)
        feed(in_buf, 320);
    return 1;
}

void SPC_resample(const int16_t *in, int in_frames, int16_t *out, int out_frames)
{
    if (in_frames > SPC_RESAMPLE_MAX_IN)
        in_frames = SPC_RESAMPLE_MAX_IN;
    if (resampler) {
        for (int i = 0; i < 2 * in_frames; i++)
            in_buf[i] = float(in[i]);
        feed(in_buf, in_frames);
    }
    int n = out_frames < queued ? out_frames : queued;
    for (int i = 0; i < 2 * n; i++)
        out[i] = to_pcm(queue[i]);
    if (n < out_frames) {
        std::memset(out + 2 * n, 0, size_t(out_frames - n) * 4);
        SPC_resample_shortfall += out_frames - n;
    }
    queued -= n;
    std::memmove(queue, queue + 2 * n, size_t(queued) * 2 * sizeof(float));
}

void SPC_resample_close()
{
    if (resampler)
        soxr_delete(resampler);
    resampler = nullptr;
    queued = 0;
}
