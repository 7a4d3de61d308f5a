// Built-in 8x8 bitmap font (glyphs are 7 rows high).
#pragma once

#include <SDL.h>

// Glyphs for characters 32 (space) to 90 (Z), 7 rows each.
extern const unsigned char font[59 * 7];

// The 7 glyph rows for c.
const unsigned char *font_getChar(char c);
// Draws s with its top-left corner at (x, y) in colour `color`.
void sdlfont_drawString(SDL_Surface *dst, int x, int y, const char *s, Uint32 color);
