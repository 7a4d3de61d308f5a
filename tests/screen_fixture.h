// A window-sized surface for the player's drawing tests, the colours the
// panels draw with, reading pixels back, and the input events the tests
// hand to the player.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>

#include "apu/apu.h"
#include "player/font.h"
#include "tune/memsurface.h"
#include "player/player.h"
#include "spc/spc.h"

namespace screen_fixture {

// An 800x600 surface laid out like the window's; null when none is made.
inline SDL_Surface *window_surface()
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, 800, 600, 32, 0xFF0000, 0xFF00, 0xFF, 0);
}

// Makes `screen` a fresh window surface and returns it.
inline SDL_Surface *make_screen()
{
    screen = window_surface();
    return screen;
}

inline void free_screen()
{
    SDL_FreeSurface(screen);
    screen = nullptr;
}

// The named colours, mapped for `screen` as the window would have them.
inline void map_screen_colours()
{
    color_screen_black = 0;
    color_screen_white = SDL_MapRGB(screen->format, 255, 255, 255);
    color_screen_yellow = SDL_MapRGB(screen->format, 255, 255, 0);
    color_screen_cyan = SDL_MapRGB(screen->format, 0, 255, 255);
    color_screen_magenta = SDL_MapRGB(screen->format, 255, 0, 255);
    color_screen_red = SDL_MapRGB(screen->format, 255, 0, 0);
}

// What the panels need to be drawn: the map, the sound unit with its DSP
// registers clear, the window surface and its colours, no program counter
// shown yet.
inline void prepare_panels()
{
    ASSERT_TRUE(memsurface_alloc());
    ASSERT_TRUE(KelInitAPU());
    memset(APU.DSPRAM, 0, sizeof APU.DSPRAM);
    ASSERT_NE(make_screen(), nullptr);
    map_screen_colours();
    last_pc = 0xFFFFFFFFu;
}

inline Uint32 pixel_at(const SDL_Surface *s, int x, int y)
{
    return static_cast<const Uint32 *>(s->pixels)[y * s->pitch / 4 + x];
}

inline Uint32 pixel_at(int x, int y) { return pixel_at(screen, x, y); }

// Pixels of colour c on screen in the box.
inline int count_colour(int x, int y, int w, int h, Uint32 c)
{
    int n = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            n += pixel_at(i, j) == c;
    return n;
}

// True when the band of text s at (x, y) on screen is exactly what the font
// draws for s there, in colour c.
inline bool shows(int x, int y, const char *s, Uint32 c)
{
    SDL_Surface *ref = window_surface();
    sdlfont_drawString(ref, x, y, s, c);
    bool same = true;
    const int w = 8 * int(strlen(s));
    for (int j = y; j < y + 8; j++)
        for (int i = x; i < x + w && i < 800; i++)
            same &= pixel_at(ref, i, j) == pixel_at(i, j);
    SDL_FreeSurface(ref);
    return same;
}

inline SDL_Event key(SDLKey sym, int mod = KMOD_NONE)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = SDLMod(mod);
    return e;
}

inline SDL_Event press(int x, int y, int button = SDL_BUTTON_LEFT)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = Uint8(button);
    e.button.x = Uint16(x);
    e.button.y = Uint16(y);
    return e;
}

inline SDL_Event motion(int x, int y)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = Uint16(x);
    e.motion.y = Uint16(y);
    return e;
}

} // namespace screen_fixture
