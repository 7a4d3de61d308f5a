// Marquee band at the top of the window: credits once, then the
// "Now playing" line over and over, bobbing on a sine wave.
#pragma once

#include <cstdint>

enum { MARQUEE_SPEED = 60 }; // pixels per second

extern const char *marquees[];    // credits, now_playing, null
extern int cur_marquee_id;
extern const char *cur_marquee;   // null until the first call
extern int cur_len;
extern int cur_min;
extern float start_angle;

// Pixels to move for elapsed_ms plus the carried *keep_ms; updates *keep_ms
// (kept when no pixel is due, dropped otherwise).
int scroller_step(int elapsed_ms, int *keep_ms);
// Index into colorscale: whole seconds of play modulo 12.
int scroller_color_index(uint32_t samples_played);
// Vertical offset of a character at wave angle `angle`, within +-8.
int scroller_bob(float angle);

// Position of the first character, and the carried milliseconds.
int scroller_x();
int scroller_keep();

void do_scroller(int elapsed_ms);
