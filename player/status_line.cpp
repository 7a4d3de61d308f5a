#include "player/status_line.h"

#include <SDL.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "player/audio.h"
#include "player/audition.h"
#include "player/font.h"
#include "player/playback.h"
#include "player/player.h"
#include "player/video.h"
#include "spc/spc_tempo.h"

namespace {

// Room right of the command bar's text, in characters.
enum { STATUS_CHARS = 48 };

char message[STATUS_CHARS + 1] = "";
uint32_t shown_at = 0;
bool showing = false;

// Whether the last message still shows at now (ms).
bool message_shows(uint32_t now)
{
    if (showing && now - shown_at < STATUS_SHOW_MS)
        return true;
    showing = false;
    return false;
}

} // namespace

void status_show(const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // A long text keeps its end, where the file name is.
    const size_t n = strlen(text);
    snprintf(message, sizeof message, "%s", n > STATUS_CHARS ? text + n - STATUS_CHARS : text);
    if (n > STATUS_CHARS)
        memcpy(message, "...", 3);
    shown_at = SDL_GetTicks();
    showing = true;
}

void status_clear() { showing = false; }

const char *status_text(uint32_t now)
{
    if (message_shows(now))
        return message;
    return g_paused ? "PAUSED" : "";
}

namespace {

// Right to left from x_end: a text, and two spaces before the next one.
int draw_leftwards(int x_end, int left, int y, const char *text, Uint32 colour)
{
    const int x = x_end - 8 * int(strlen(text));
    if (x < left)
        return x_end;
    sdlfont_drawString(screen, x, y, text, colour);
    return x - 16;
}

} // namespace

void draw_status_line_bar()
{
    if (!screen)
        return;
    const int y = screen->h - 9;
    const int left = int(strlen(COMMAND_BAR_TEXT) + 1) * 8;
    if (left >= screen->w)
        return;
    SDL_Rect r = {Sint16(left), Sint16(y), Uint16(screen->w - left), 8};
    SDL_FillRect(screen, &r, color_screen_black);
    // The font leaves out a glyph that would touch the right edge.
    int x = screen->w - 1;
    if (message_shows(SDL_GetTicks())) {
        draw_leftwards(x, left, y, message, color_screen_white);
        return;
    }
    // Between messages, the settings in force that change what is heard.
    if (audition_active())
        x = draw_leftwards(x, left, y, "AUDITION (ESC: BACK)", color_screen_yellow);
    if (g_paused)
        x = draw_leftwards(x, left, y, "PAUSED", color_screen_red);
    if (g_repeat)
        x = draw_leftwards(x, left, y, "REPEAT", color_screen_cyan);
    if (g_ab_loop.active()) {
        char ab[40];
        const int64_t a = g_ab_loop.a / AUDIO_RATE, b = g_ab_loop.b / AUDIO_RATE;
        snprintf(ab, sizeof ab, "A-B %d:%02d-%d:%02d", int(a / 60), int(a % 60), int(b / 60),
                 int(b % 60));
        x = draw_leftwards(x, left, y, ab, color_screen_cyan);
    }
    if (SPC_tempo() != SPC_TEMPO_NORMAL) {
        char tempo[24];
        snprintf(tempo, sizeof tempo, "TEMPO %d %%", SPC_tempo());
        draw_leftwards(x, left, y, tempo, color_screen_cyan);
    }
}
