// Access map display: fade, blit, page strip, page counter, mask line.
#pragma once

#include <cstddef>
#include <cstdint>

// Marks fade down to this and stay there until the next tune.
enum { FADE_FLOOR = 64 };

// Lowers every byte above FADE_FLOOR by one.
void fade_bytes(uint8_t *buf, size_t n);
// One fade step over the whole access map.
void fade_arrays();

// "Blocks used: %3d/256 (%.1f%%)  " for n used pages.
void format_blocks_used(char *out, size_t out_size, int pages);

// Fades and blits the map, draws the page strip, the counter and the mask
// line; rebuilds g_mask from the page flags.
void draw_memory_map();
