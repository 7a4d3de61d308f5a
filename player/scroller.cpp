#include "player/scroller.h"

#include <cmath>
#include <cstring>

#include "player/audio.h"
#include "player/font.h"
#include "player/geometry.h"
#include "player/player.h"

static const char credits[] =
    "auralens v1.1  -  an SPC player that shows what the sound chip "
    "executes, writes, reads and samples  -  ";

const char *marquees[] = {credits, now_playing, nullptr};
int cur_marquee_id = 0;
const char *cur_marquee = nullptr;
int cur_len;
int cur_min;
float start_angle = 0;

static int p;        // x of the text's first character
static int keep = 0; // milliseconds saved up while no pixel was due
static int cs;       // colour of this second: index into colorscale

// The text steps one font cell per character. Each character sits further
// back on the wave than its left neighbour, and the wave moves on with
// every pixel scrolled, so the bobbing travels with the text.
static const int CHAR_WIDTH = 8;
static const int BOB_HEIGHT = 8;
static const double WAVE_PER_CHAR = 0.1;
static const double WAVE_PER_PIXEL = 0.02;

int scroller_step(int elapsed_ms, int *keep_ms)
{
    int due_ms = elapsed_ms + *keep_ms;
    int pixels = due_ms * MARQUEE_SPEED / 1000;
    // Below one pixel the time is saved up; once a pixel is due the rest is
    // dropped.
    *keep_ms = pixels == 0 ? due_ms : 0;
    return pixels;
}

int scroller_color_index(uint32_t samples_played)
{
    return int(samples_played / AUDIO_RATE % 12);
}

int scroller_bob(float angle)
{
    return int(sin(double(angle)) * BOB_HEIGHT);
}

int scroller_x() { return p; }
int scroller_keep() { return keep; }

void do_scroller(int elapsed_ms)
{
    int step = scroller_step(elapsed_ms, &keep);
    if (step == 0)
        return;
    const int width = screen->w;
    if (!cur_marquee) {
        cur_marquee = marquees[cur_marquee_id];
        p = width;
    }
    cur_len = int(strlen(cur_marquee));
    cur_min = -CHAR_WIDTH * cur_len;
    cs = scroller_color_index(audio_samples_written.load());

    SDL_Rect band = {0, 0, Uint16(width), MARQUEE_HEIGHT};
    SDL_FillRect(screen, &band, color_screen_black);
    float angle = start_angle;
    char glyph[2] = {0, 0};
    for (int i = 0; i < cur_len; i++) {
        int dy = scroller_bob(angle);
        int x = p + CHAR_WIDTH * i;
        if (x > 0 && x < width) {
            glyph[0] = cur_marquee[i];
            sdlfont_drawString(screen, x, MARQUEE_BASE_Y + dy, glyph, colorscale[cs]);
        }
        angle = float(angle - WAVE_PER_CHAR);
    }
    p -= step;
    start_angle = float(start_angle + step * WAVE_PER_PIXEL);
    if (p < cur_min) {
        if (marquees[cur_marquee_id + 1]) {
            cur_marquee_id++;
            cur_marquee = marquees[cur_marquee_id];
        }
        p = width;
    }
}
