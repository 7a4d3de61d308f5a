// The scopes view: one small oscilloscope per voice, its share of the output
// (the stem the renderer writes) over the last SCOPE_WINDOW_MS, started at a
// rising zero crossing so that a steady tone stands still. A click on a
// scope mutes or unmutes its voice.
#pragma once

#include <cstdint>

enum {
    SCOPE_RING = 4096,      // mono values kept per voice (93 ms at 44.1 kHz)
    SCOPE_WINDOW = 1323,    // values shown: 30 ms
    SCOPE_Y = 54,
    SCOPE_H = 64,           // one voice's band; the trace is 56 high
    SCOPE_TRACE_X = 552,
    SCOPE_TRACE_W = 244,
};

// Keeping the voices' shares on or off (while the view is shown): costs the
// stems' split in each batch, and in the hardware run their resamplers.
void scope_capture(bool on);
bool scope_capturing();
// After each batch (out: count interleaved values before the fade).
void scope_batch(const int16_t *out, int count);
// Empties the rings (a tune start or a seek).
void scope_forget();

// Where in values (oldest first, n of them) a window of `window` starts:
// the latest rising zero crossing that leaves a whole window after it, found
// between two values and placed between them by their line, so that a tone
// whose period is not a whole number of values still stands still; the
// last window when there is none.
double scope_trigger(const int16_t *values, int n, int window);

// The voice whose scope is at (x, y), or -1.
int scope_voice_at(int x, int y);
void draw_scope_view();
