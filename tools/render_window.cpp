/*
 * Turns a start and length into 10 ms batches to run and frames to write, then clips stretches of
 * output to those frames. make_render_window must fill the window before render_window_part reads
 * it. Positions in both count from the tune's first frame.
 */
#include "tools/render_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

enum { BATCHES_PER_SECOND = 100 };

// The WAV header holds the data size in 32 bits.
const int64_t MAX_WAV_FRAMES = int64_t((0xFFFFFFFFull - 36) / 4);

} // namespace

bool make_render_window(double seconds, double start, int64_t play_seconds, int64_t fade_ms,
                        int rate, batch_frames_fn frames_of, render_window *w, std::string *why)
{
    char text[160];
    w->fade_rate = rate;
    w->fade = make_tune_fade(play_seconds, fade_ms, rate);
    w->start = int64_t(std::llround(start * rate));
    // The end in whole batches; a fade ends within the last one.
    double batches;
    // Start 1.234 with 2 seconds gives 323.4, so 323 batches; a 25 ms fade takes 3, as rounding
    // down would cut its tail.
    if (seconds >= 0)
        batches = std::round((start + seconds) * BATCHES_PER_SECOND);
    else if (play_seconds > 0)
        batches = double(play_seconds) * BATCHES_PER_SECOND + std::ceil(double(fade_ms) / 10.0);
    else
        batches = 0;
    // Checked before any frame count is made of it.
    const double wanted_seconds = batches / BATCHES_PER_SECOND - start;
    if (wanted_seconds * rate > double(MAX_WAV_FRAMES)) {
        snprintf(text, sizeof text, "%.1f s do not fit in a WAV file (at most %lld s)",
                 wanted_seconds, (long long)(MAX_WAV_FRAMES / rate));
        *why = text;
        return false;
    }
    w->batches = int64_t(batches);
    const int64_t end = frames_of(w->batches);
    // With explicit seconds, a start past the tune's end is accepted.
    if (seconds < 0 && w->start > 0 && end <= w->start) {
        snprintf(text, sizeof text, "--start %.2f s lies past the tune's end (%.2f s)", start,
                 double(end) / rate);
        *why = text;
        return false;
    }
    // Rounding can put the end before start: 1.234 with 0 seconds ends at batch 123.
    w->frames = std::max<int64_t>(0, end - w->start);
    if (w->frames > MAX_WAV_FRAMES) {
        snprintf(text, sizeof text, "%.1f s do not fit in a WAV file (at most %lld s)",
                 double(w->frames) / rate, (long long)(MAX_WAV_FRAMES / rate));
        *why = text;
        return false;
    }
    return true;
}

void render_window_part(const render_window &w, int64_t first, int count, int *from, int *n)
{
    // Overlap of two half-open ranges: start 1000, first 882, count 441 give from 118, n 323 in a
    // long window.
    const int64_t lo = std::max(w.start, first);
    const int64_t hi = std::min(w.start + w.frames, first + int64_t(count));
    *from = hi > lo ? int(lo - first) : 0;
    *n = hi > lo ? int(hi - lo) : 0;
}
