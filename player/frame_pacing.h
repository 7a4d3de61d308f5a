// How often the player draws: a frame rate cap that never holds up the
// audio refill, and the window scale.
#pragma once

// --fps: frames a second at most; 0 draws as fast as it can; -1 when not
// given (then 60, or the display's refresh when that is lower, with sound).
extern int g_cfg_fps;
// --scale: the window and everything in it drawn this many times as large.
extern int g_cfg_scale;

enum { DEFAULT_FPS = 60, MAX_FPS = 1000, MAX_SCALE = 4 };

// Before the window opens: picks the presentation path (unless the
// environment names one) and asks the window layer for the scale.
void frame_prepare_window();
// After the window is open: the frame rate in force from now on (0: none).
void frame_pacing_start(int display_refresh_hz);
// The display's refresh rate as the window layer reports it, or 0.
int frame_display_refresh();
// The cap in force, 0 when there is none.
int frame_rate_cap();

// Called once per main-loop pass, before drawing: true when a frame is due.
// When it is not, it sleeps a little (never more than a few milliseconds,
// so the audio ring is topped up again soon) and returns false.
bool frame_due();
// Called after a frame is drawn.
void frame_drawn();
