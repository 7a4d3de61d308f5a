#include "tools/render_window.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace {

enum { BATCHES_PER_SECOND = 100 };

} // namespace

bool make_render_window(double seconds, double start, int64_t play_seconds, int64_t fade_ms,
                        int batch_frames, int rate, render_window *w, std::string *why)
{
    char text[160];
    w->fade = make_tune_fade(play_seconds, fade_ms, rate);
    w->start = int64_t(std::llround(start * rate));
    // Whole batches, as renders have always been long; a fade ends within
    // the last one.
    double batches;
    if (seconds >= 0) {
        batches = std::round(seconds * BATCHES_PER_SECOND);
        w->frames = 0;
    } else {
        batches = play_seconds > 0
                      ? double(play_seconds) * BATCHES_PER_SECOND + std::ceil(double(fade_ms) / 10.0)
                      : 0;
    }
    const double max_frames = double((0xFFFFFFFFull - 36) / 4);
    const double end_frames = batches * batch_frames;
    const double wanted = seconds >= 0 ? end_frames : end_frames - double(w->start);
    if (seconds < 0 && w->start > 0 && wanted <= 0) {
        snprintf(text, sizeof text, "--start %.2f s lies past the tune's end (%.2f s)", start,
                 end_frames / rate);
        *why = text;
        return false;
    }
    if (wanted > max_frames || double(w->start) + wanted > 9.0e15) {
        snprintf(text, sizeof text, "%.1f s do not fit in a WAV file (at most %lld s)",
                 wanted / rate, (long long)(max_frames / rate));
        *why = text;
        return false;
    }
    w->frames = wanted > 0 ? int64_t(wanted) : 0;
    return true;
}

int64_t render_window_batches(const render_window &w, int batch_frames)
{
    const int64_t end = w.start + w.frames;
    return w.frames > 0 ? (end + batch_frames - 1) / batch_frames : 0;
}

void render_window_part(const render_window &w, int64_t first, int batch_frames, int *from,
                        int *count)
{
    const int64_t lo = std::max(w.start, first), hi = std::min(w.start + w.frames, first + batch_frames);
    *from = int(lo - first);
    *count = hi > lo ? int(hi - lo) : 0;
    if (*count == 0)
        *from = 0;
}
