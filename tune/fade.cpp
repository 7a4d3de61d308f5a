/*
 * Works out how long a tune fades and scales 16-bit samples by a linear gain, on the mix or on its
 * separate stems. Positions are absolute frame numbers, so the gains do not depend on how the tune
 * is cut into batches.
 */
#include "tune/fade.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// xid6 lengths are in 1/64000 s: 64 ticks to the ms.
enum { TICKS_PER_MS = XID6_TICKS_PER_SECOND / 1000 };

inline int16_t scaled(int32_t v, int64_t gain, int64_t frames)
{
    return int16_t(std::clamp<int64_t>(int64_t(v) * gain / frames, -32768, 32767));
}

} // namespace

int64_t tag_fade_ms(const id666_full *full)
{
    if (!full)
        return 0;
    if (full->fade_ms > 0)
        return full->fade_ms;
    // Adding half a millisecond rounds to the nearest: 100 ticks give 132 / 64 = 2 ms.
    if (full->has_fade)
        return (int64_t(full->fade_ticks) + TICKS_PER_MS / 2) / TICKS_PER_MS;
    return 0;
}

int64_t choose_fade_ms(const id666_full *full, int64_t option_ms, bool no_fade)
{
    if (no_fade)
        return 0;
    if (option_ms >= 0)
        return option_ms;
    return tag_fade_ms(full);
}

tune_fade make_tune_fade(int64_t play_seconds, int64_t fade_ms, int rate)
{
    // A tag may claim weeks; a day keeps every product below in 64 bits.
    fade_ms = std::min<int64_t>(fade_ms, TAG_MAX_FADE_MS);
    tune_fade f;
    f.start = play_seconds > 0 ? play_seconds * rate : 0;
    f.frames = play_seconds > 0 && fade_ms > 0 ? (fade_ms * rate + 500) / 1000 : 0;
    return f;
}

int64_t tune_fade_gain(const tune_fade &f, int64_t n)
{
    // With start 100 and frames 10, frame 100 has gain 10, frame 105 has 5, and frames from 110 on
    // have 0.
    return std::clamp<int64_t>(f.start + f.frames - n, 0, f.frames);
}

void fade_frames(int16_t *lr, int count, int64_t first, const tune_fade &f)
{
    if (f.frames <= 0 || first + count <= f.start)
        return;
    for (int i = 0; i < count; i++) {
        const int64_t g = tune_fade_gain(f, first + i);
        if (g == f.frames)
            continue;
        lr[2 * i] = scaled(lr[2 * i], g, f.frames);
        lr[2 * i + 1] = scaled(lr[2 * i + 1], g, f.frames);
    }
}

void fade_stems(int16_t *stems, int stem_count, int values, int64_t first, const tune_fade &f)
{
    if (f.frames <= 0 || first + values / 2 <= f.start)
        return;
    for (int i = 0; i < values; i++) {
        // i / 2 gives left and right of a frame the same gain.
        const int64_t g = tune_fade_gain(f, first + i / 2);
        if (g == f.frames)
            continue;
        int32_t sum = 0, faded_before = 0;
        for (int s = 0; s < stem_count; s++) {
            int16_t &v = stems[size_t(s) * size_t(values) + size_t(i)];
            sum += v;
            // Fading running sums keeps the rounding in step with the mix. Two stems of 3 at half
            // gain have sums 3 and 6, faded to 1 and 3, so the stems become 1 and 2. Faded singly
            // they would add up to 2, not 3.
            const int32_t faded = int32_t(int64_t(sum) * g / f.frames);
            v = int16_t(std::clamp<int32_t>(faded - faded_before, -32768, 32767));
            faded_before = faded;
        }
    }
}
