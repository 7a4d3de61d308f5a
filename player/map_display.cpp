#include "player/map_display.h"

#include <cstdio>

#include "player/args.h"
#include "player/font.h"
#include "player/mask_file.h"
#include "player/memsurface.h"
#include "player/player.h"

void fade_bytes(uint8_t *buf, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (buf[i] > FADE_FLOOR)
            buf[i]--;
}

void fade_arrays()
{
    fade_bytes(memsurface_data, MEMSURFACE_BYTES);
}

void format_blocks_used(char *out, size_t out_size, int pages)
{
    snprintf(out, out_size, "Blocks used: %3d/256 (%.1f%%)  ", pages, pages * 100.0 / 256);
}

void draw_memory_map()
{
    static char line[64];
    static char hex[2 * MASK_BYTES + 1];
    static uint8_t used_now[256];

    // In callback mode the audio thread marks the map while we fade and
    // copy it, so hold its lock for everything that touches the map.
    if (g_cfg_update_in_callback)
        SDL_LockAudio();
    int must_lock = memsurface && SDL_MUSTLOCK(memsurface);
    if (must_lock)
        SDL_LockSurface(memsurface);
    fade_arrays();
    if (must_lock)
        SDL_UnlockSurface(memsurface);
    if (memsurface) {
        SDL_Rect dst = {MAP_X, MAP_Y, 0, 0};
        SDL_UpperBlit(memsurface, nullptr, screen, &dst);
    }
    for (int p = 0; p < 256; p++)
        used_now[p] = used2[p];
    memsurface_build_mask(g_mask);
    if (g_cfg_update_in_callback)
        SDL_UnlockAudio();

    int pages = 0;
    for (int p = 0; p < 256; p++) {
        if (!used_now[p])
            continue;
        pages++;
        SDL_Rect r = {STRIP_X, Sint16(MAP_Y + 2 * p), 2, 2};
        SDL_FillRect(screen, &r, color_screen_white);
    }
    format_blocks_used(line, sizeof line, pages);
    sdlfont_drawString(screen, MAP_X, BLOCKS_LINE_Y, line, color_screen_white);
    mask_to_hex(hex, g_mask);
    sdlfont_drawString(screen, MAP_X, MASK_LINE_Y, hex, color_screen_white);
}
