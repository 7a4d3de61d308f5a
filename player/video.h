// Window, colours and the parts of the screen drawn once per tune.
#pragma once

#include <SDL.h>

#define WINDOW_CAPTION "auralens v1.1"
#define COMMAND_BAR_TEXT " QUIT - PAUSE - RESTART - PREV - NEXT - WRITE MASK"

// True when a window can be shown: SDL_VIDEODRIVER, DISPLAY or
// WAYLAND_DISPLAY is set (and not empty).
bool has_display();
// Initialises SDL, opens the window (unless novideo) and the audio device
// (unless nosound). 0, or -1 when the window or the device cannot be opened;
// without a window `screen` stays null.
int init_sdl();
// Maps the named colours and colorscale for the window's format.
void map_colours(const SDL_PixelFormat *fmt);
// Tune start: clear, map frame, "spc memory:", command bar, static panel.
void draw_tune_screen();
