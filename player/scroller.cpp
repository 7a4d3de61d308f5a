#include "player/scroller.h"

#include <cmath>
#include <cstring>

#include "player/font.h"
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

static int p;
static int keep = 0;
static int cs;

int scroller_step(int elapsed_ms, int *keep_ms)
{
    int t = elapsed_ms + *keep_ms;
    int step = t * MARQUEE_SPEED / 1000;
    // Below one pixel the time is saved up; once a pixel is due the rest is
    // dropped.
    *keep_ms = step == 0 ? t : 0;
    return step;
}

int scroller_color_index(uint32_t samples_played)
{
    return int(samples_played / 44100 % 12);
}

int scroller_bob(float a)
{
    return int(sin(double(a)) * 8);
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
    cur_min = -8 * cur_len;
    cs = scroller_color_index(audio_samples_written.load());

    SDL_Rect band = {0, 0, Uint16(width), MARQUEE_HEIGHT};
    SDL_FillRect(screen, &band, color_screen_black);
    float a = start_angle;
    char one[2] = {0, 0};
    for (int i = 0; i < cur_len; i++) {
        int dy = scroller_bob(a);
        int x = p + 8 * i;
        if (x > 0 && x < width) {
            one[0] = cur_marquee[i];
            sdlfont_drawString(screen, x, MARQUEE_BASE_Y + dy, one, colorscale[cs]);
        }
        a = float(a - 0.1);
    }
    p -= step;
    start_angle = float(start_angle + step * 0.02);
    if (p < cur_min) {
        if (marquees[cur_marquee_id + 1]) {
            cur_marquee_id++;
            cur_marquee = marquees[cur_marquee_id];
        }
        p = width;
    }
}
