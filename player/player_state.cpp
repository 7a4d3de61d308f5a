/*
 * Defines the globals that the player's parts share, which start out zero, null or empty until
 * other code fills them. The play clock is atomic, while the rest are plain variables.
 */
#include "player/player.h"

SDL_Surface *screen = nullptr;
SDL_Surface *memsurface = nullptr;

Uint32 color_screen_black = 0;
Uint32 color_screen_white = 0;
Uint32 color_screen_yellow = 0;
Uint32 color_screen_cyan = 0;
Uint32 color_screen_magenta = 0;
Uint32 color_screen_gray = 0;
Uint32 color_screen_red = 0;
Uint32 colorscale[12] = {0};

char now_playing[1024] = "";
const char *g_real_filename = "";
int g_paused = 0;
id666_tag g_tag = {};
id666_full g_tag_full = {};
int64_t g_play_time = 0;
int g_mouse_addr = 0;
int g_dump_addr = 0;
int g_dump_locked = 0;
int spc_buf_size = 0;
unsigned char g_mask[32] = {0};

std::atomic<uint64_t> audio_samples_written{0};
