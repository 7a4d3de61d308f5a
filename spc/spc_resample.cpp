#include "spc/spc_resample.h"

#include <soxr.h>

#include <cmath>
#include <cstring>
#include <new>

long SPC_resample_shortfall = 0;

namespace {

// A wide stream's input as floats, shared: every such stream converts its
// batch here just before feeding it.
float in_buf[2 * SPC_RESAMPLE_MAX_IN];

SpcResampler output_stream;

struct as_is {
    int16_t operator()(int16_t v) const { return v; }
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

template <typename Q>
void SpcResampler::feed(const void *in_frames, int frames, Q *queue)
{
    const Q *in = static_cast<const Q *>(in_frames);
    size_t used = 0;
    for (;;) {
        size_t room = size_t(SPC_RESAMPLE_QUEUE_FRAMES - queued_);
        size_t done = 0;
        // No input at all is the end of it: soxr then hands out its tail.
        soxr_process(resampler_, in, in ? size_t(frames) : 0, in ? &used : nullptr,
                     queue + 2 * queued_, room, &done);
        queued_ += int(done);
        if (!in) {
            if (done == 0 || queued_ == SPC_RESAMPLE_QUEUE_FRAMES)
                return;
            continue;
        }
        in += 2 * used;
        frames -= int(used);
        if (frames <= 0 || (used == 0 && done == 0))
            return; // all taken, or the queue is full: drop the rest rather than spin
    }
}

void SpcResampler::push(const int16_t *in, int in_frames)
{
    if (!resampler_ || in_frames <= 0)
        return;
    if (in_frames > SPC_RESAMPLE_MAX_IN)
        in_frames = SPC_RESAMPLE_MAX_IN;
    if (!wide_) {
        feed(in, in_frames, queue16_);
        return;
    }
    for (int i = 0; i < 2 * in_frames; i++)
        in_buf[i] = float(in[i]);
    feed(in_buf, in_frames, queue_);
}

void SpcResampler::flush()
{
    if (!resampler_)
        return;
    if (wide_)
        feed<float>(nullptr, 0, queue_);
    else
        feed<int16_t>(nullptr, 0, queue16_);
}

bool SpcResampler::reset(int out_rate, bool wide)
{
    // A fresh instance each time, so a stream never depends on the last.
    close();
    if (wide && !queue_)
        queue_ = new (std::nothrow) float[2 * SPC_RESAMPLE_QUEUE_FRAMES];
    if (!wide && !queue16_)
        queue16_ = new (std::nothrow) int16_t[2 * SPC_RESAMPLE_QUEUE_FRAMES];
    if (wide ? !queue_ : !queue16_)
        return false;
    wide_ = wide;
    soxr_error_t err = nullptr;
    // 16-bit in and out round to nearest and clip as a conversion from
    // floats would; dither would add noise of its own.
    soxr_io_spec_t io = wide ? soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I)
                             : soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    if (!wide)
        io.flags |= SOXR_NO_DITHER;
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    resampler_ = soxr_create(SPC_DSP_RATE, out_rate, 2, &err, &io, &quality, &runtime);
    if (err || !resampler_) {
        resampler_ = nullptr;
        return false;
    }
    queued_ = 0;
    return true;
}

template <typename T, typename Q, typename Round>
int SpcResampler::take(T *out, int out_frames, Q *queue, Round round)
{
    if (out_frames <= 0)
        return 0;
    int n = out_frames < queued_ ? out_frames : queued_;
    if (!queue)
        n = 0; // a stream of the other kind, or one never made
    for (int i = 0; i < 2 * n; i++)
        out[i] = round(queue[i]);
    if (n < out_frames)
        std::memset(out + 2 * n, 0, size_t(out_frames - n) * 2 * sizeof(T));
    if (n == 0)
        return out_frames;
    queued_ -= n;
    std::memmove(queue, queue + 2 * n, size_t(queued_) * 2 * sizeof(Q));
    return out_frames - n;
}

int SpcResampler::pull(int16_t *out, int out_frames)
{
    return take(out, out_frames, wide_ ? nullptr : queue16_, as_is());
}

int SpcResampler::pull_wide(int32_t *out, int out_frames)
{
    return take(out, out_frames, wide_ ? queue_ : nullptr, to_wide());
}

SpcResampler::~SpcResampler()
{
    close();
    delete[] queue_;
    delete[] queue16_;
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

void SPC_resample_push(const int16_t *in, int in_frames)
{
    output_stream.push(in, in_frames);
}

void SPC_resample_flush()
{
    output_stream.flush();
}

int SPC_resample_queued()
{
    return output_stream.queued();
}

void SPC_resample_pull(int16_t *out, int out_frames)
{
    SPC_resample_shortfall += output_stream.pull(out, out_frames);
}

void SPC_resample_close()
{
    output_stream.close();
}
