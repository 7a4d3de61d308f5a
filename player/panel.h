// Information panel: static tag/settings block and the per-frame meters,
// hex dump and port rows.
#pragma once

#include <cstddef>
#include <cstdint>

// The hex dump: lines of bytes from g_dump_addr on.
enum {
    DUMP_LINES = 16,
    DUMP_BYTES_PER_LINE = 8,
};

// "PC: $%04x  ", or dashes of the same width before the first check of a
// tune (last_pc still 0xFFFFFFFF).
void format_pc_line(char *out, size_t out_size, uint32_t pc);

// "Time....: m:ss / m:ss" for elapsed and limit seconds.
void format_clock_line(char *out, size_t out_size, int elapsed, int limit);

// x of voice pitch marker; pitch is not masked to 14 bits.
int pitch_marker_x(int pitch, int window_width);
// Width of a volume or GAIN bar for the unsigned register value.
int level_bar_width(int value, int window_width);

// Address of byte j of dump line r, wrapping within the 64 KiB.
uint16_t dump_address(int dump_addr, int r, int j);
// Pale version of a map cell's colour: channel / 2 + 127.
void dump_color(const uint8_t *cell_pixel, uint8_t rgb[3]);

void draw_static_panel();
void draw_panels();
// Only the line above the map (mouse address and PC), for the other views
// of the right-hand column.
void draw_status_panel();
