// Which frames of a tune a render writes: from --start on, for --seconds or
// to the tune's end (play time plus fade), and where the fade lies. The
// emulation always runs from the load, so the frames written are exactly
// those of a longer render from the start.
#pragma once

#include <cstdint>
#include <string>

#include "tune/fade.h"

struct render_window {
    int64_t start = 0;   // first frame written
    int64_t frames = 0;  // frames written
    int64_t batches = 0; // 10 ms batches to run: up to the last frame written
    int fade_rate = 44100;
    tune_fade fade = {0, 0};
};

// Frames that a number of batches make at the output rate.
typedef int64_t (*batch_frames_fn)(int64_t batches);

// seconds < 0: to the end of the tune, play_seconds plus fade_ms (play
// time 0 or less: nothing); else seconds from start on. The end keeps the
// batch grid (10 ms), as renders always have; start is any frame. false
// with why when the window does not fit a WAV file or starts past the
// tune's end.
bool make_render_window(double seconds, double start, int64_t play_seconds, int64_t fade_ms,
                        int rate, batch_frames_fn frames_of, render_window *w, std::string *why);

// Of count frames whose first is the tune's frame first: the frames to
// write, from *from on, *n of them (0 when none).
void render_window_part(const render_window &w, int64_t first, int count, int *from, int *n);
