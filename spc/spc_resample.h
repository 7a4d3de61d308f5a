// The hardware-timed mode's output stage: the DSP's 32000 Hz stereo
// stream, band-limited resampled to the output rate.
#pragma once

#include <cstdint>

enum {
    SPC_DSP_RATE = 32000,
    SPC_RESAMPLE_MAX_IN = 4096,       // input frames per push, at most
    SPC_RESAMPLE_QUEUE_FRAMES = 16384, // resampled frames a stream holds, at most
};

// One resampled stereo stream. Output frame k stands for the moment
// k / rate of the input, as input frame j for j / 32000: nothing is put in
// front, so the first frames come out only once the resampler has seen
// enough input past them (a few hundred to a few thousand frames, by
// rate), and the last ones after flush(). Streams made and fed alike give
// alike results, frame counts included, so a stream can run beside the
// output's and line up with it.
class SpcResampler {
public:
    SpcResampler() = default;
    ~SpcResampler();
    SpcResampler(const SpcResampler &) = delete;
    SpcResampler &operator=(const SpcResampler &) = delete;

    // A fresh, empty stream at the given output rate. false when the
    // resampler cannot be made. A wide stream hands out frames rounded but
    // not clipped (pull_wide); the others 16-bit frames (pull), which the
    // resampler makes itself from 16-bit input, without dither.
    bool reset(int out_rate, bool wide = false);
    void close();
    // Feeds in_frames interleaved stereo frames.
    void push(const int16_t *in, int in_frames);
    // The input has ended: what the resampler still holds joins the queue.
    void flush();
    // Resampled frames ready to be taken.
    int queued() const { return queued_; }
    // Takes exactly out_frames frames as 16-bit values; the frames not
    // ready yet are silence. Returns how many those are. Not wide streams.
    int pull(int16_t *out, int out_frames);
    // The same, rounded but not clipped to 16 bits. Wide streams only.
    int pull_wide(int32_t *out, int out_frames);

private:
    template <typename Q>
    void feed(const void *in, int frames, Q *queue);
    template <typename T, typename Q, typename Round>
    int take(T *out, int out_frames, Q *queue, Round round);

    struct soxr *resampler_ = nullptr;
    bool wide_ = false;
    // Resampled frames not yet handed out: floats for a wide stream,
    // 16-bit values for the others.
    float *queue_ = nullptr;
    int16_t *queue16_ = nullptr;
    int queued_ = 0;
};

// The output's own stream, as above. SPC_resample_reset gives 0 when the
// resampler cannot be made.
int SPC_resample_reset(int out_rate);
void SPC_resample_push(const int16_t *in, int in_frames);
void SPC_resample_flush();
int SPC_resample_queued();
// Takes exactly out_frames frames; those not ready come out as silence and
// are counted in SPC_resample_shortfall.
void SPC_resample_pull(int16_t *out, int out_frames);

// Frames filled with silence for want of resampled output since the reset.
extern long SPC_resample_shortfall;

void SPC_resample_close();
