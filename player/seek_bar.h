// The seek bar: a thin strip under the map's lines showing the tune's play
// time and fade, the heard position, the fade start and the A-B loop; a
// click or a drag on it seeks. The clock (position / length) sits at the
// right end of the "Blocks used" line, so every view shows it.
#pragma once

#include <cstdint>

#include "player/geometry.h"

enum {
    SEEK_BAR_X = MAP_LEFT,
    SEEK_BAR_W = 512,
    SEEK_BAR_Y = 574,
    SEEK_BAR_H = 10,
    // The clock's right end, on the "Blocks used" line.
    SEEK_CLOCK_RIGHT = MAP_RIGHT + 1,
};

// Frames the bar spans: play time plus fade (also while repeating); 0 when
// the tune has no play time.
int64_t seek_bar_span();
// Whether (x, y) is on the bar (its height, plus a pixel above and below).
bool seek_bar_hit(int x, int y);
// The heard position a click at x means, in frames (clamped to the bar).
int64_t seek_bar_frames_at(int x);
// The x of frame f on the bar.
int seek_bar_x_of(int64_t f);
// Draws the bar and the clock for this frame.
void draw_seek_bar();
