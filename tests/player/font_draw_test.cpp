#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>

#include "player/font.h"

namespace {

struct GlyphRows {
    char c;
    unsigned char rows[7];
};

// Rows as the font is meant to look, written out independently of font.cpp.
const GlyphRows kGlyphs[] = {
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'$', {0x30, 0x7C, 0xC0, 0x78, 0x0C, 0xF8, 0x30}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x30}},
    {'0', {0x7C, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0x7C}},
    {'9', {0x78, 0xCC, 0xCC, 0x7C, 0x0C, 0x18, 0x70}},
    {':', {0x00, 0x30, 0x30, 0x00, 0x30, 0x30, 0x00}},
    {'@', {0x7C, 0xC6, 0xDE, 0xDE, 0xDE, 0xC0, 0x78}},
    {'A', {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC}},
    {'M', {0xC6, 0xEE, 0xFE, 0xFE, 0xD6, 0xC6, 0xC6}},
    {'T', {0xFC, 0xB4, 0x30, 0x30, 0x30, 0x30, 0x78}},
    {'Z', {0xFE, 0xC6, 0x8C, 0x18, 0x32, 0x66, 0xFE}},
};

SDL_Surface *make_surface(int depth, int w = 64, int h = 16)
{
    Uint32 rm = 0, gm = 0, bm = 0;
    if (depth == 16) {
        rm = 0xF800;
        gm = 0x07E0;
        bm = 0x001F;
    } else if (depth >= 24) {
        rm = 0xFF0000;
        gm = 0x00FF00;
        bm = 0x0000FF;
    }
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, depth, rm, gm, bm, 0);
}

Uint32 get_pixel(SDL_Surface *s, int x, int y)
{
    const Uint8 *p = static_cast<const Uint8 *>(s->pixels) + y * s->pitch +
                     x * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
    case 1:
        return p[0];
    case 2: {
        Uint16 v;
        memcpy(&v, p, 2);
        return v;
    }
    case 3:
        return p[0] | (p[1] << 8) | (p[2] << 16);
    default: {
        Uint32 v;
        memcpy(&v, p, 4);
        return v;
    }
    }
}

void fill_all(SDL_Surface *s, Uint32 v)
{
    SDL_FillRect(s, nullptr, v);
}

// The 8 x 8 cell at (x, y) as row bytes, bit 7 leftmost; a pixel counts when
// it equals `color`.
void read_cell(SDL_Surface *s, int x, int y, Uint32 color, unsigned char out[8])
{
    for (int r = 0; r < 8; r++) {
        out[r] = 0;
        for (int k = 0; k < 8; k++)
            if (get_pixel(s, x + k, y + r) == color)
                out[r] |= 0x80 >> k;
    }
}

void expect_cell(SDL_Surface *s, int x, int y, Uint32 color, const unsigned char rows[7],
                 const std::string &what)
{
    unsigned char cell[8];
    read_cell(s, x, y, color, cell);
    for (int r = 0; r < 7; r++)
        EXPECT_EQ(cell[r], rows[r]) << what << " row " << r;
    EXPECT_EQ(cell[7], 0) << what << " bottom row must stay background";
}

const unsigned char kDot[7] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x30};

} // namespace

TEST(FontGlyphs, GetCharMapsCases)
{
    for (const GlyphRows &g : kGlyphs)
        EXPECT_EQ(0, memcmp(font_getChar(g.c), g.rows, 7)) << "glyph '" << g.c << "'";

    // Lower case uses the capital's glyph.
    for (char c = 'a'; c <= 'z'; c++)
        EXPECT_EQ(font_getChar(c), font_getChar(char(c - 'a' + 'A'))) << c;

    // Control characters, codes 128-255 and everything above Z are dots.
    const int dots[] = {0, 1, '\n', '\t', 31, '[', '\\', ']', '^', '_', '`', '{', '|', '}', '~',
                        127, 128, 200, 255};
    for (int code : dots)
        EXPECT_EQ(0, memcmp(font_getChar(char(code)), kDot, 7)) << "code " << code;

    EXPECT_EQ(font_getChar(' '), font);
    EXPECT_EQ(font_getChar('Z'), font + 58 * 7);
}

TEST(FontDraw, EveryDepthStoresTheColourAndClearsTheBand)
{
    struct Case {
        int depth;
        Uint32 color;
    };
    // Colours use every byte the depth has, so a truncated store shows.
    const Case cases[] = {{8, 0xA5}, {16, 0xBEEF}, {24, 0x123456}, {32, 0x89ABCDEF}};
    for (const Case &c : cases) {
        SDL_Surface *s = make_surface(c.depth);
        ASSERT_NE(s, nullptr) << SDL_GetError();
        ASSERT_EQ(s->format->BitsPerPixel, c.depth);
        const Uint32 junk = c.depth == 8 ? 0x11 : 0x0101;
        fill_all(s, junk);

        sdlfont_drawString(s, 4, 2, "A0", c.color);
        std::string what = "depth " + std::to_string(c.depth);
        expect_cell(s, 4, 2, c.color, kGlyphs[7].rows, what + " A");
        expect_cell(s, 12, 2, c.color, kGlyphs[3].rows, what + " 0");

        // Inside the 16 x 8 band everything not inked is 0; outside it untouched.
        for (int y = 0; y < s->h; y++)
            for (int x = 0; x < s->w; x++) {
                Uint32 v = get_pixel(s, x, y);
                bool in_band = x >= 4 && x < 20 && y >= 2 && y < 10;
                if (in_band)
                    EXPECT_TRUE(v == 0 || v == c.color) << what << " at " << x << "," << y;
                else
                    EXPECT_EQ(v, junk) << what << " at " << x << "," << y;
            }
        SDL_FreeSurface(s);
    }
}

TEST(FontDraw, LowerCaseAndControlCharacters)
{
    SDL_Surface *s = make_surface(32, 64, 8);
    ASSERT_NE(s, nullptr);
    sdlfont_drawString(s, 0, 0, "on\n", 0xFFFFFF);
    const unsigned char O[7] = {0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0x6C, 0x38};
    const unsigned char N[7] = {0xC6, 0xE6, 0xF6, 0xDE, 0xCE, 0xC6, 0xC6};
    expect_cell(s, 0, 0, 0xFFFFFF, O, "o");
    expect_cell(s, 8, 0, 0xFFFFFF, N, "n");
    expect_cell(s, 16, 0, 0xFFFFFF, kDot, "newline");
    SDL_FreeSurface(s);
}

TEST(FontDraw, RightEdgeRule)
{
    const unsigned char empty[7] = {0};
    const unsigned char H[7] = {0xCC, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0xCC};
    SDL_Surface *s = make_surface(32, 40, 8);
    ASSERT_NE(s, nullptr);

    // At width - 8 the cell would just fit, yet nothing is drawn.
    sdlfont_drawString(s, 32, 0, "H", 0xFFFFFF);
    unsigned char cell[8];
    read_cell(s, 32, 0, 0xFFFFFF, cell);
    EXPECT_EQ(0, memcmp(cell, empty, 7));

    // At width - 9 the first character is drawn, the rest skipped.
    sdlfont_drawString(s, 31, 0, "HH", 0xFFFFFF);
    unsigned char first[8];
    for (int r = 0; r < 8; r++) {
        first[r] = 0;
        for (int k = 0; k < 8; k++)
            if (get_pixel(s, 31 + k, r) == 0xFFFFFF)
                first[r] |= 0x80 >> k;
    }
    EXPECT_EQ(0, memcmp(first, H, 7));

    // A string that runs off the right: characters stop at the first that
    // would reach the edge.
    fill_all(s, 0);
    sdlfont_drawString(s, 0, 0, "HHHHHHHH", 0xFFFFFF);
    int inked_x_max = -1;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 40; x++)
            if (get_pixel(s, x, y) == 0xFFFFFF && x > inked_x_max)
                inked_x_max = x;
    // Cells at 0, 8, 16, 24 are drawn (24 + 8 < 40); 32 is not.
    EXPECT_GE(inked_x_max, 24);
    EXPECT_LT(inked_x_max, 32);
    SDL_FreeSurface(s);
}

TEST(FontDraw, EmptyStringAndEdgesOfTheSurface)
{
    SDL_Surface *s = make_surface(32, 32, 8);
    ASSERT_NE(s, nullptr);
    fill_all(s, 0x00010203);

    // Nothing filled, nothing drawn.
    sdlfont_drawString(s, 0, 0, "", 0xFFFFFF);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(get_pixel(s, x, y), 0x00010203u);

    // Rows above the surface are not written; the visible rows are.
    const Uint32 bg = 0x00010203;
    const unsigned char T[7] = {0xFC, 0xB4, 0x30, 0x30, 0x30, 0x30, 0x78};
    sdlfont_drawString(s, 0, -3, "T", 0xFFFFFF);
    unsigned char cell[8];
    read_cell(s, 0, 0, 0xFFFFFF, cell);
    for (int r = 0; r < 4; r++)
        EXPECT_EQ(cell[r], T[r + 3]) << "surface row " << r;
    EXPECT_EQ(cell[4], 0);
    EXPECT_EQ(get_pixel(s, 0, 5), bg) << "the band ends 8 rows below y";

    // Below the bottom: only the rows inside are drawn.
    fill_all(s, bg);
    sdlfont_drawString(s, 8, 5, "T", 0xFFFFFF);
    read_cell(s, 8, 0, 0xFFFFFF, cell);
    for (int r = 5; r < 8; r++)
        EXPECT_EQ(cell[r], T[r - 5]) << "surface row " << r;

    // Left of the surface: pixels must not spill into the end of the row above.
    fill_all(s, bg);
    sdlfont_drawString(s, -4, 1, "M", 0xFFFFFF); // row 0 of M is C6: x -4, -3, 1, 2
    for (int x = 24; x < 32; x++)
        EXPECT_EQ(get_pixel(s, x, 0), bg) << "x " << x;
    EXPECT_EQ(get_pixel(s, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(get_pixel(s, 2, 1), 0xFFFFFFu);
    EXPECT_EQ(get_pixel(s, 0, 1), 0u);
    SDL_FreeSurface(s);
}
