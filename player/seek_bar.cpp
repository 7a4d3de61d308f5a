/*
 * Maps between frames and pixels for the seek bar, and draws the bar with the clock beside it.
 * seek_bar_span, play time plus fade, is the scale that hits, clicks and drawing share; at 0 there
 * is no bar and no hit, but the clock is still drawn. draw_seek_bar paints from back to front, so
 * the order of its fills decides which mark stays visible.
 */
#include "player/seek_bar.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>

#include "player/audio.h"
#include "player/font.h"
#include "player/playback.h"
#include "player/player.h"

int64_t seek_bar_span()
{
    if (g_play_time <= 0)
        return 0;
    // At 44100 frames a second, 180 s and a fade of 441000 frames give 8379000.
    return g_play_time * AUDIO_RATE + g_fade.frames;
}

bool seek_bar_hit(int x, int y)
{
    // The hit area reaches one row above and one below the bar, the same rows the position line
    // covers.
    return seek_bar_span() > 0 && x >= SEEK_BAR_X && x < SEEK_BAR_X + SEEK_BAR_W &&
           y >= SEEK_BAR_Y - 1 && y <= SEEK_BAR_Y + SEEK_BAR_H;
}

int64_t seek_bar_frames_at(int x)
{
    int dx = x - SEEK_BAR_X;
    // A position beside the bar counts as its nearest end pixel.
    dx = dx < 0 ? 0 : dx > SEEK_BAR_W - 1 ? SEEK_BAR_W - 1 : dx;
    // The first frame that pixel dx stands for, so that the position drawn
    // after the click is the pixel clicked.
    return (seek_bar_span() * dx + SEEK_BAR_W - 1) / SEEK_BAR_W;
}

int seek_bar_x_of(int64_t f)
{
    const int64_t span = seek_bar_span();
    if (span <= 0)
        return SEEK_BAR_X;
    if (f < 0)
        f = 0;
    // While repeating, the position can pass the span; it then stays on the last pixel. Without
    // this test f == span would land one pixel beyond the bar.
    if (f >= span)
        return SEEK_BAR_X + SEEK_BAR_W - 1;
    return SEEK_BAR_X + int(f * SEEK_BAR_W / span);
}

namespace {

void fill(int x, int y, int w, int h, Uint32 c)
{
    // A negative size would turn into a huge one in Uint16, -1 into 65535.
    if (w <= 0 || h <= 0)
        return;
    SDL_Rect r = {Sint16(x), Sint16(y), Uint16(w), Uint16(h)};
    SDL_FillRect(screen, &r, c);
}

void draw_clock(int64_t heard)
{
    char line[40];
    const int at = int(heard / AUDIO_RATE), len = int(playback_shown_limit());
    if (len > 0)
        snprintf(line, sizeof line, "%d:%02d / %d:%02d", at / 60, at % 60, len / 60, len % 60);
    else
        snprintf(line, sizeof line, "%d:%02d", at / 60, at % 60);
    // Room for the longest clock, cleared each frame.
    const int room = 16 * 8;
    fill(SEEK_CLOCK_RIGHT - room, 554, room, 8, color_screen_black);
    // Right-aligned at 8 pixels a character: "1:05 / 3:20" starts 88 pixels left of
    // SEEK_CLOCK_RIGHT.
    sdlfont_drawString(screen, SEEK_CLOCK_RIGHT - 8 * int(strlen(line)), 554, line,
                       color_screen_white);
}

} // namespace

void draw_seek_bar()
{
    if (!screen)
        return;
    const int64_t heard = int64_t(audio_samples_written.load());
    draw_clock(heard);
    fill(SEEK_BAR_X, SEEK_BAR_Y - 1, SEEK_BAR_W, SEEK_BAR_H + 2, color_screen_black);
    const int64_t span = seek_bar_span();
    if (span <= 0)
        return;
    const Uint32 track = SDL_MapRGB(screen->format, 40, 40, 64);
    const Uint32 played = SDL_MapRGB(screen->format, 60, 90, 200);
    const Uint32 fade_track = SDL_MapRGB(screen->format, 72, 40, 72);
    const Uint32 fade_played = SDL_MapRGB(screen->format, 150, 70, 160);
    const int fade_x = seek_bar_x_of(g_fade.start);
    const int pos_x = seek_bar_x_of(heard);
    const int y = SEEK_BAR_Y + 2, h = SEEK_BAR_H - 4;
    fill(SEEK_BAR_X, y, fade_x - SEEK_BAR_X, h, track);
    fill(fade_x, y, SEEK_BAR_X + SEEK_BAR_W - fade_x, h, fade_track);
    // The played part is split at the fade start, so each side keeps its own colour.
    const int played_end = pos_x < fade_x ? pos_x : fade_x;
    fill(SEEK_BAR_X, y, played_end - SEEK_BAR_X, h, played);
    if (pos_x > fade_x)
        fill(fade_x, y, pos_x - fade_x, h, fade_played);
    // The fade start: a gray tick the bar's full height.
    if (g_fade.frames > 0)
        fill(fade_x, SEEK_BAR_Y, 1, SEEK_BAR_H, color_screen_gray);
    // The A-B loop: red ticks, the span between them underlined.
    if (g_ab_loop.a >= 0) {
        const int ax = seek_bar_x_of(g_ab_loop.a);
        fill(ax, SEEK_BAR_Y - 1, 1, SEEK_BAR_H + 2, color_screen_red);
        if (g_ab_loop.active()) {
            const int bx = seek_bar_x_of(g_ab_loop.b);
            fill(bx, SEEK_BAR_Y - 1, 1, SEEK_BAR_H + 2, color_screen_red);
            // The + 1 takes the underline through B's own pixel.
            fill(ax, SEEK_BAR_Y + SEEK_BAR_H - 1, bx - ax + 1, 1, color_screen_red);
        }
    }
    // The heard position: a white line the bar's full height.
    fill(pos_x, SEEK_BAR_Y - 1, 1, SEEK_BAR_H + 2, color_screen_white);
}
