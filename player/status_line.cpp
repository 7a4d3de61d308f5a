#include "player/status_line.h"

#include <SDL.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "player/font.h"
#include "player/player.h"
#include "player/video.h"

namespace {

// Room right of the command bar's text, in characters.
enum { STATUS_CHARS = 48 };

char message[STATUS_CHARS + 1] = "";
uint32_t shown_at = 0;
bool showing = false;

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

const char *status_text(uint32_t now)
{
    if (showing && now - shown_at < STATUS_SHOW_MS)
        return message;
    showing = false;
    return g_paused ? "PAUSED" : "";
}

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
    const char *text = status_text(SDL_GetTicks());
    // The font leaves out a glyph that would touch the right edge.
    const int x = screen->w - 1 - 8 * int(strlen(text));
    sdlfont_drawString(screen, x < left ? left : x, y, text,
                       g_paused && strcmp(text, "PAUSED") == 0 ? color_screen_red
                                                              : color_screen_white);
}
