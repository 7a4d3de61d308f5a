// Where everything sits in the window. Text is drawn in the bitmap font's
// 8 x 8 cells, so rows of text are 8 pixels apart.
#pragma once

enum {
    WINDOW_WIDTH = 800,
    WINDOW_HEIGHT = 600,

    // Marquee band along the top.
    MARQUEE_HEIGHT = 28,
    MARQUEE_BASE_Y = 12,

    // Access map: 512 x 512 pixels, framed by one white pixel on each side,
    // with its label above it and the page strip to its left.
    MAP_LEFT = 16,
    MAP_TOP = 40,
    MAP_RIGHT = MAP_LEFT + 511,
    MAP_BOTTOM = MAP_TOP + 511,
    MAP_FRAME_X = MAP_LEFT - 1,
    MAP_FRAME_Y = MAP_TOP - 1,
    MAP_FRAME_SIZE = 512 + 2,
    SPC_MEMORY_LABEL_Y = 30,
    STRIP_X = 13,
    // The lines under the map: pages used, then the mask.
    BLOCKS_LINE_Y = 554,
    MASK_LINE_Y = 563,

    // Information panel right of the map.
    PANEL_X = 536,
    INFO_X = 540,
    PITCH_Y = 51,
    VOLUME_Y = 132,
    DUMP_Y = 229,
    CLOCK_Y = 468,

    // Port tool: its title row, then the input ports (APU) and the output
    // ports (SNES), whose values start at PORT_TOOL_X.
    PORT_TOOL_X = 580,
    PORT_TOOL_Y = 380,
    APU_ROW_Y = PORT_TOOL_Y + 8,
    SNES_ROW_Y = PORT_TOOL_Y + 16,
};
