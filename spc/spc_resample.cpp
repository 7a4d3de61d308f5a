#include "spc/spc_resample.h"

#include <soxr.h>

#include <cmath>
#include <cstring>
#include <new>

long SPC_resample_shortfall = 0;

namespace {

// The resampler hands out its output in blocks of several batches; this
// much silence in front keeps the queue from running dry (at 32 -> 44.1
// kHz and 320-frame inputs it lags by at most about 1300 frames).
enum { PRIME_FRAMES = 4 * 320, QUEUE_FRAMES = 16384 };

// Input as floats, shared: every stream converts its batch here just
// before feeding it.
float in_buf[2 * SPC_RESAMPLE_MAX_IN];

SpcResampler output_stream;

struct to_pcm {
    int16_t operator()(float v) const
    {
        if (!(v > -32768.0f)) // NaN counts as the floor too
            return -32768;
        if (v > 32767.0f)
            return 32767;
        return int16_t(std::lrint(v));
    }
};

struct to_wide {
    int32_t operator()(float v) const
    {
        // Far beyond what 16-bit input can make; NaN is silence.
        if (!(v > -1048576.0f && v < 1048576.0f))
            return 0;
        return int32_t(std::lrint(v));
    }
};

} // namespace

void SpcResampler::feed_float(const float *in, int frames)
{
    size_t used = 0;
    while (frames > 0) {
        size_t room = size_t(QUEUE_FRAMES - queued_);
        size_t done = 0;
        soxr_process(resampler_, in, size_t(frames), &used, queue_ + 2 * queued_, room, &done);
        queued_ += int(done);
        in += 2 * used;
        frames -= int(used);
        if (used == 0 && done == 0)
            break; // queue full: drop the rest rather than spin
    }
}

void SpcResampler::feed(const int16_t *in, int frames)
{
    for (int i = 0; i < 2 * frames; i++)
        in_buf[i] = float(in[i]);
    feed_float(in_buf, frames);
}

bool SpcResampler::reset(int out_rate)
{
    // A fresh instance each time, so a stream never depends on the last.
    close();
    if (!queue_)
        queue_ = new (std::nothrow) float[2 * QUEUE_FRAMES];
    if (!queue_)
        return false;
    soxr_error_t err = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    resampler_ = soxr_create(SPC_DSP_RATE, out_rate, 2, &err, &io, &quality, &runtime);
    if (err || !resampler_) {
        resampler_ = nullptr;
        return false;
    }
    queued_ = 0;
    std::memset(in_buf, 0, sizeof in_buf);
    for (int done = 0; done < PRIME_FRAMES; done += 320)
        feed_float(in_buf, 320);
    return true;
}

template <typename T, typename Round>
int SpcResampler::take(T *out, int out_frames, Round round)
{
    int n = out_frames < queued_ ? out_frames : queued_;
    for (int i = 0; i < 2 * n; i++)
        out[i] = round(queue_[i]);
    if (n < out_frames)
        std::memset(out + 2 * n, 0, size_t(out_frames - n) * 2 * sizeof(T));
    if (n == 0)
        return out_frames;
    queued_ -= n;
    std::memmove(queue_, queue_ + 2 * n, size_t(queued_) * 2 * sizeof(float));
    return out_frames - n;
}

int SpcResampler::run(const int16_t *in, int in_frames, int16_t *out, int out_frames)
{
    if (in_frames > SPC_RESAMPLE_MAX_IN)
        in_frames = SPC_RESAMPLE_MAX_IN;
    if (resampler_)
        feed(in, in_frames);
    return take(out, out_frames, to_pcm());
}

int SpcResampler::run_wide(const int16_t *in, int in_frames, int32_t *out, int out_frames)
{
    if (in_frames > SPC_RESAMPLE_MAX_IN)
        in_frames = SPC_RESAMPLE_MAX_IN;
    if (resampler_)
        feed(in, in_frames);
    return take(out, out_frames, to_wide());
}

SpcResampler::~SpcResampler()
{
    close();
    delete[] queue_;
}

void SpcResampler::close()
{
    if (resampler_)
        soxr_delete(resampler_);
    resampler_ = nullptr;
    queued_ = 0;
}

int SPC_resample_reset(int out_rate)
{
    SPC_resample_shortfall = 0;
    return output_stream.reset(out_rate) ? 1 : 0;
}

void SPC_resample(const int16_t *in, int in_frames, int16_t *out, int out_frames)
{
    SPC_resample_shortfall += output_stream.run(in, in_frames, out, out_frames);
}

void SPC_resample_close()
{
    output_stream.close();
}
