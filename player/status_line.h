// The status line at the right end of the command bar: what just happened,
// for a few seconds, and "PAUSED" for as long as the player is paused.
#pragma once

#include <cstdint>

enum { STATUS_SHOW_MS = 3000 };

// Shows a message (printf-style) from now on for STATUS_SHOW_MS.
void status_show(const char *format, ...) __attribute__((format(printf, 1, 2)));
// What the line shows at tick count now, "" for nothing.
const char *status_text(uint32_t now);
// Draws the line (right-aligned at the window's right edge) over the room
// right of the command bar's text.
void draw_status_line_bar();
