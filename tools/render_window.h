// Which frames of a tune a render writes: from --start on, for --seconds or
// to the tune's end (play time plus fade), and where the fade lies. The
// emulation always runs from the load, so the frames written are exactly
// those of a longer render from the start.
#pragma once

#include <cstdint>
#include <string>

#include "player/fade.h"

struct render_window {
    int64_t start = 0;  // first frame written
    int64_t frames = 0; // frames written
    tune_fade fade = {0, 0};
};

// seconds < 0: to the end of the tune, play_seconds plus fade_ms (play
// time 0 or less: nothing). Lengths keep the batch grid (10 ms) as renders
// always have; start is any frame. false with why when the window does not
// fit a WAV file or starts past the tune's end.
bool make_render_window(double seconds, double start, int64_t play_seconds, int64_t fade_ms,
                        int batch_frames, int rate, render_window *w, std::string *why);

// Batches to run: up to the window's last frame.
int64_t render_window_batches(const render_window &w, int batch_frames);

// Of the batch whose first frame is first: the frames to write, from
// *from on, *count of them (0 when none).
void render_window_part(const render_window &w, int64_t first, int batch_frames, int *from,
                        int *count);
