/*
 * Converts 16-bit stereo frames to another rate with soxr. A push turns the input into floats and
 * has soxr append its results to the stream's queue; a pull rounds frames off the front of that
 * queue and pads with silence. A stream needs a successful reset first, and a flush once its input
 * ends to get the tail out. The free functions at the end drive one file-wide stream and add up
 * its shortfall.
 */
#include "spc/spc_resample.h"

#include <soxr.h>

#include <cmath>
#include <cstring>
#include <new>

long SPC_resample_shortfall = 0;

namespace {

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
        // Under the default rounding mode halves go to even: 2.5 gives 2, 3.5 gives 4.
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
    for (;;) {
        size_t room = size_t(SPC_RESAMPLE_QUEUE_FRAMES - queued_);
        size_t done = 0;
        // No input at all is the end of it: soxr then hands out its tail.
        soxr_process(resampler_, in, in ? size_t(frames) : 0, in ? &used : nullptr,
                     queue_ + 2 * queued_, room, &done);
        queued_ += int(done);
        if (!in) {
            // The tail can take several calls; it ends when soxr has no more to give or the queue
            // is full.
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

// Does nothing before reset or after close. Frames past SPC_RESAMPLE_MAX_IN are dropped, as in_buf
// holds no more; since streams share that buffer, two threads must not push at once.
void SpcResampler::push(const int16_t *in, int in_frames)
{
    if (!resampler_ || in_frames <= 0)
        return;
    if (in_frames > SPC_RESAMPLE_MAX_IN)
        in_frames = SPC_RESAMPLE_MAX_IN;
    for (int i = 0; i < 2 * in_frames; i++)
        in_buf[i] = float(in[i]);
    feed_float(in_buf, in_frames);
}

void SpcResampler::flush()
{
    if (resampler_)
        feed_float(nullptr, 0);
}

bool SpcResampler::reset(int out_rate)
{
    // A fresh instance each time, so a stream never depends on the last.
    close();
    // close keeps the queue, so one allocation serves later resets until the destructor frees it.
    if (!queue_)
        queue_ = new (std::nothrow) float[2 * SPC_RESAMPLE_QUEUE_FRAMES];
    if (!queue_)
        return false;
    soxr_error_t err = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    resampler_ = soxr_create(SPC_DSP_RATE, out_rate, 2, &err, &io, &quality, &runtime);
    if (err || !resampler_) {
        // While this is null, push and flush do nothing and pull gives silence.
        resampler_ = nullptr;
        return false;
    }
    queued_ = 0;
    return true;
}

// Returns the shortfall: asked for 512 frames with 500 queued, it copies 500, zeroes 12 and
// returns 12.
template <typename T, typename Round>
int SpcResampler::take(T *out, int out_frames, Round round)
{
    if (out_frames <= 0)
        return 0;
    int n = out_frames < queued_ ? out_frames : queued_;
    for (int i = 0; i < 2 * n; i++)
        out[i] = round(queue_[i]);
    if (n < out_frames)
        std::memset(out + 2 * n, 0, size_t(out_frames - n) * 2 * sizeof(T));
    // Nothing was queued, so nothing moves up; this also keeps a still null queue_ away from
    // memmove.
    if (n == 0)
        return out_frames;
    queued_ -= n;
    std::memmove(queue_, queue_ + 2 * n, size_t(queued_) * 2 * sizeof(float));
    return out_frames - n;
}

int SpcResampler::pull(int16_t *out, int out_frames)
{
    return take(out, out_frames, to_pcm());
}

int SpcResampler::pull_wide(int32_t *out, int out_frames)
{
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
