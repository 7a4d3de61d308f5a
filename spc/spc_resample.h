// The hardware-timed mode's output stage: the DSP's 32000 Hz stereo
// stream, band-limited resampled to the output rate batch by batch.
#pragma once

#include <cstdint>

enum {
    SPC_DSP_RATE = 32000,
    SPC_RESAMPLE_MAX_IN = 4096, // input frames per call, at most
};

// One resampled stereo stream. Streams made and fed alike give alike
// results, so a stream can run beside the output's and line up with it.
class SpcResampler {
public:
    SpcResampler() = default;
    ~SpcResampler();
    SpcResampler(const SpcResampler &) = delete;
    SpcResampler &operator=(const SpcResampler &) = delete;

    // A fresh stream at the given output rate, primed with silence so that
    // every later call can deliver its frames at once. false when the
    // resampler cannot be made.
    bool reset(int out_rate);
    void close();
    // Feeds in_frames stereo frames and takes out exactly out_frames, as
    // 16-bit values; the frames it could not deliver yet are silence.
    // Returns how many those are.
    int run(const int16_t *in, int in_frames, int16_t *out, int out_frames);
    // The same, rounded but not clipped to 16 bits.
    int run_wide(const int16_t *in, int in_frames, int32_t *out, int out_frames);

private:
    void feed(const int16_t *in, int frames);
    void feed_float(const float *in, int frames);
    template <typename T, typename Round>
    int take(T *out, int out_frames, Round round);

    struct soxr *resampler_ = nullptr;
    float *queue_ = nullptr; // resampled frames not yet handed out
    int queued_ = 0;
};

// The output's own stream. Starts a fresh stream at the given output rate: the resampler forgets
// everything and is primed with silence, so that every later call can
// deliver its frames at once. 0 when the resampler cannot be made.
int SPC_resample_reset(int out_rate);

// Feeds in_frames stereo frames (interleaved int16) and takes out exactly
// out_frames stereo frames. Frames the resampler could not yet deliver
// come out as silence and are counted in SPC_resample_shortfall.
void SPC_resample(const int16_t *in, int in_frames, int16_t *out, int out_frames);

// Frames filled with silence for want of resampled output since the reset.
extern long SPC_resample_shortfall;

void SPC_resample_close();
