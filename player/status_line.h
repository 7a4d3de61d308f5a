// The status line at the right end of the command bar: what just happened,
// for a few seconds, and "PAUSED" for as long as the player is paused (with
// REPEAT and the tempo when they are not as usual).
#pragma once

#include <cstdint>

enum { STATUS_SHOW_MS = 3000 };

// Shows a message (printf-style) from now on for STATUS_SHOW_MS.
void status_show(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Drops the message shown now (what it said no longer holds).
void status_clear();
// The message shown at tick count now, else "PAUSED" while paused, else "".
const char *status_text(uint32_t now);
// Draws the line (right-aligned at the window's right edge) over the room
// right of the command bar's text: the message, or between messages what is
// in force: PAUSED (red), REPEAT and a tempo other than 100 % (cyan).
void draw_status_line_bar();
