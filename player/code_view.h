// The code view: the SPC700 program disassembled around the program
// counter, live, each byte red when the map has it executed; with the hex
// dump locked on an executed byte (a click on a red cell of the map), the
// code there instead. Below, the hottest code of the last second.
#pragma once

#include <cstdint>

enum {
    CODE_LINES = 30,
    CODE_LINES_ABOVE = 9,
    CODE_LIST_Y = 54,
    CODE_LINE_H = 9,
    CODE_HOT_Y = CODE_LIST_Y + CODE_LINES * CODE_LINE_H + 10,
    CODE_HOT_ROWS = 8,
    // Frames the hot list looks back over: a second's worth.
    CODE_FRAMES = 60,
    // Runs of code counted per frame, at most.
    CODE_RUNS_PER_FRAME = 64,
};

// Forgets the frames counted (a tune start or a seek).
void code_view_forget();

// The runs of code executed since the map's last fade, by where each starts:
// cells whose red is at the fade's top (mark 255, or 254 after one fade).
// Fills starts (at most max); the count.
int code_runs_this_frame(const uint8_t *red, uint16_t *starts, int max);

// Where the listing starts and which line is marked, for the frame about to
// be drawn: around the PC, or around the locked dump address when that byte
// was executed.
struct code_listing {
    uint16_t first;  // address of the first line
    uint16_t marked; // the PC's (or the locked address's) instruction
    bool at_lock;
};
code_listing code_listing_for(const uint8_t *ram, const uint8_t *executed, uint16_t pc,
                              bool locked, uint16_t lock_addr);


void draw_code_view();
