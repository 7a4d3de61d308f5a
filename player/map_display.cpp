/*
 * Draws the memory access map together with the strip of used pages, their count and the mask in
 * hex. draw_memory_map first lets fade_and_copy_map do the work on shared data under one lock,
 * then draws the rest from the copied flags and g_mask with the lock released.
 */
#include "player/map_display.h"

#include <cstdio>

#include "player/args.h"
#include "player/audio.h"
#include "player/font.h"
#include "player/geometry.h"
#include "player/mask_file.h"
#include "tune/memsurface.h"
#include "player/player.h"

void fade_bytes(uint8_t *buf, size_t n)
{
    memsurface_marks_dropped();
    for (size_t i = 0; i < n; i++)
        if (buf[i] > FADE_FLOOR)
            buf[i]--;
}

// A page's row of cells: two pixel rows.
enum { PAGE_ROW_BYTES = 2 * MEMSURFACE_PITCH };

void fade_arrays()
{
    memsurface_marks_dropped();
    for (int page = 0; page < 256; page++) {
        // A cleared flag means that nothing in the page's row is above the floor, which saves
        // walking it.
        if (!memsurface_lit[page])
            continue;
        uint8_t *row = memsurface_data + page * PAGE_ROW_BYTES;
        uint8_t above = 0;
        for (int i = 0; i < PAGE_ROW_BYTES; i++) {
            // The comparison is 1 or 0: 65 drops to 64, and 64 stays.
            const uint8_t v = uint8_t(row[i] - (row[i] > FADE_FLOOR));
            row[i] = v;
            above |= uint8_t(v > FADE_FLOOR);
        }
        // From now on the page is skipped, so whoever marks it again must also set this flag, or
        // the new mark would not fade.
        if (!above)
            memsurface_lit[page] = 0;
    }
}

void format_blocks_used(char *out, size_t out_size, int pages)
{
    snprintf(out, out_size, "Blocks used: %3d/256 (%.1f%%)  ", pages, pages * 100.0 / 256);
}

// Fades the map, blits it and takes the page flags and the mask: everything
// that touches the map. In callback mode the audio thread marks the map
// meanwhile, so all of it runs under its lock.
static void fade_and_copy_map(uint8_t used_now[256])
{
    audio_lock_guard lock(g_cfg_update_in_callback);
    int must_lock = memsurface && SDL_MUSTLOCK(memsurface);
    if (must_lock)
        SDL_LockSurface(memsurface);
    fade_arrays();
    if (must_lock)
        SDL_UnlockSurface(memsurface);
    if (memsurface) {
        SDL_Rect dst = {MAP_LEFT, MAP_TOP, 0, 0};
        SDL_UpperBlit(memsurface, nullptr, screen, &dst);
    }
    // Copied under the same lock as the mask is built, so strip, count and mask line show the same
    // moment.
    for (int p = 0; p < 256; p++)
        used_now[p] = used2[p];
    memsurface_build_mask(g_mask);
}

void draw_memory_map()
{
    static char line[64];
    static char hex[2 * MASK_BYTES + 1];
    static uint8_t used_now[256];

    fade_and_copy_map(used_now);

    int pages = 0;
    for (int p = 0; p < 256; p++) {
        if (!used_now[p])
            continue;
        pages++;
        // Lines up with the page's row on the map: page 16 is 32 pixels below MAP_TOP.
        SDL_Rect r = {STRIP_X, Sint16(MAP_TOP + 2 * p), 2, 2};
        SDL_FillRect(screen, &r, color_screen_white);
    }
    format_blocks_used(line, sizeof line, pages);
    sdlfont_drawString(screen, MAP_LEFT, BLOCKS_LINE_Y, line, color_screen_white);
    mask_to_hex(hex, g_mask);
    sdlfont_drawString(screen, MAP_LEFT, MASK_LINE_Y, hex, color_screen_white);
}
