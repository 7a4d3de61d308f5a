/*
 * Records each voice's share of the output in a ring and draws it as a row of traces. scope_batch
 * fills the rings while capture is on; draw_scope_view copies them under the audio lock, then
 * finds a starting point with scope_trigger and draws from the copy. Both ring counters are reset
 * together, so until the ring is full its oldest value sits at index 0.
 */
#include "player/scope_view.h"

#include <SDL.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "player/args.h"
#include "player/audio.h"
#include "player/column_view.h"
#include "player/font.h"
#include "player/geometry.h"
#include "player/player.h"
#include "player/voices.h"
#include "spc/spc_stems.h"

namespace {

bool capturing = false;
int16_t rings[8][SCOPE_RING];
int ring_next = 0; // where the next value goes
int ring_count = 0;
// SPC_stems output: blocks of count values, one after another. scope_batch reads the first eight,
// one per voice, and refuses counts above 16384.
int16_t stems[9 * 16384];

// The drawing's own copy, oldest value first, so the lock is not held while drawing.
int16_t shown[8][SCOPE_RING];

} // namespace

void scope_capture(bool on)
{
    if (on == capturing)
        return;
    audio_lock_guard lock(!g_cfg_nosound);
    // spc_buf_size is in bytes, hence the half for 16-bit values. If the start fails, capturing
    // stays false and a later call tries again.
    if (on)
        capturing = SPC_stems_begin(spc_buf_size / 2);
    else
        SPC_stems_end(), capturing = false;
    ring_count = ring_next = 0;
}

bool scope_capturing() { return capturing; }

void scope_forget() { ring_count = ring_next = 0; }

void scope_batch(const int16_t *out, int count)
{
    if (!capturing || count <= 0 || count > 16384)
        return;
    SPC_stems(out, count, stems);
    for (int i = 0; i + 1 < count; i += 2) {
        for (int v = 0; v < 8; v++) {
            const int16_t *s = stems + v * count;
            // Left and right are averaged to one value; the sum is formed in int, so it cannot
            // overflow.
            rings[v][ring_next] = int16_t((s[i] + s[i + 1]) / 2);
        }
        ring_next = (ring_next + 1) % SCOPE_RING;
        if (ring_count < SCOPE_RING)
            ring_count++;
    }
}

double scope_trigger(const int16_t *values, int n, int window)
{
    // One value is kept after the window for the line through its end.
    const int last = n - window - 1;
    if (last <= 0)
        return 0;
    // Searches backwards, so the first hit is the latest crossing. Values -100 and 300 at i - 1
    // and i give i - 1 + 0.25. The divisor is above zero, as one value is negative and the other
    // is not.
    for (int i = last; i > 0; i--)
        if (values[i - 1] < 0 && values[i] >= 0)
            return i - 1 + double(-values[i - 1]) / (values[i] - values[i - 1]);
    return last;
}

int scope_voice_at(int x, int y)
{
    if (x < COLUMN_X || y < SCOPE_Y || y >= SCOPE_Y + 8 * SCOPE_H)
        return -1;
    return (y - SCOPE_Y) / SCOPE_H;
}

void draw_scope_view()
{
    int n;
    {
        audio_lock_guard lock(g_cfg_update_in_callback);
        n = ring_count;
        // A full ring starts at ring_next, the value to be overwritten next. Adding SCOPE_RING
        // keeps the left side of % from going negative.
        const int first = (ring_next - n + SCOPE_RING) % SCOPE_RING;
        for (int v = 0; v < 8; v++)
            for (int i = 0; i < n; i++)
                shown[v][i] = rings[v][(first + i) % SCOPE_RING];
    }
    sdlfont_drawString(screen, PANEL_X, 42, "   - Voice scopes (30 ms) -", color_screen_white);
    const Uint32 axis = SDL_MapRGB(screen->format, 48, 48, 48);
    for (int v = 0; v < 8; v++) {
        const int top = SCOPE_Y + v * SCOPE_H, mid = top + SCOPE_H / 2 - 4;
        const int half = SCOPE_H / 2 - 5;
        char digit[2] = {char('0' + v), 0};
        sdlfont_drawString(screen, PANEL_X, mid - 3, digit, voice_row_colour(screen, v, color_screen_white));
        SDL_Rect ax = {SCOPE_TRACE_X, Sint16(mid), SCOPE_TRACE_W, 1};
        SDL_FillRect(screen, &ax, axis);
        if (n < SCOPE_WINDOW)
            continue;
        const int16_t *s = shown[v];
        const double start = scope_trigger(s, n, SCOPE_WINDOW);
        const int first = int(start);
        // The scale follows the window's peak, at least 1/16 of full scale,
        // so quiet voices still show their shape.
        int peak = 2048;
        for (int i = first; i <= first + SCOPE_WINDOW && i < n; i++) {
            const int a = s[i] < 0 ? -s[i] : s[i];
            peak = a > peak ? a : peak;
        }
        // The signal between values, on the line through its neighbours.
        auto at = [&](double t) {
            const int i = int(t);
            const double f = t - i;
            const double v = i + 1 < n ? s[i] + f * (s[i + 1] - s[i]) : s[n - 1];
            return mid - int(std::lround(v * half / peak));
        };
        const Uint32 c = voice_row_colour(screen, v, color_screen_cyan);
        // About 5.4 values fall on each column, so eight substeps lie less than one value apart
        // and short spikes are not skipped.
        const double step = double(SCOPE_WINDOW) / SCOPE_TRACE_W;
        enum { SUBSTEPS = 8 };
        int prev_y = at(start);
        for (int col = 0; col < SCOPE_TRACE_W; col++) {
            // Starting from the last column's final y joins the columns into an unbroken trace.
            int lo = prev_y, hi = prev_y;
            for (int k = 1; k <= SUBSTEPS; k++) {
                const int y = at(start + step * (col + double(k) / SUBSTEPS));
                lo = y < lo ? y : lo;
                hi = y > hi ? y : hi;
                prev_y = y;
            }
            SDL_Rect r = {Sint16(SCOPE_TRACE_X + col), Sint16(lo), 1, Uint16(hi - lo + 1)};
            SDL_FillRect(screen, &r, c);
        }
    }
}
