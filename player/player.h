// State shared by the player's parts (window, panels, play list, loop).
#pragma once

#include <SDL.h>
#include <atomic>
#include <cstdint>

#include "tune/id666.h"
#include "tune/id666_full.h"

extern SDL_Surface *screen;     // the window, null without video
extern SDL_Surface *memsurface; // wraps memsurface_data, made once

extern Uint32 color_screen_black;
extern Uint32 color_screen_white;
extern Uint32 color_screen_yellow;
extern Uint32 color_screen_cyan;
extern Uint32 color_screen_magenta;
extern Uint32 color_screen_gray;
extern Uint32 color_screen_red;
extern Uint32 colorscale[12];

extern char now_playing[1024];
extern const char *g_real_filename;
extern int g_paused;
extern id666_tag g_tag;        // tag of the current tune
extern id666_full g_tag_full;  // the same, whole: both layouts and the extended chunk
extern int64_t g_play_time;    // play time limit of the current tune, seconds
extern int g_mouse_addr;       // sound-RAM address under the mouse
extern int g_dump_addr;        // first address of the hex dump
extern int g_dump_locked;      // hex dump stays put while set
extern int spc_buf_size;       // bytes per SPC_update batch
extern unsigned char g_mask[32];

// Play clock: stereo frames consumed since the tune started; 64 bits, so
// it never wraps.
extern std::atomic<uint64_t> audio_samples_written;
