// The access map of a whole run as a still picture: nothing faded, every
// kind of access visible, and the page strip beside it as in the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum {
    MAP_PICTURE_STRIP_X = 0, // page strip, 2 pixels wide
    MAP_PICTURE_MAP_X = 3,   // map, after a one-pixel gap
    MAP_PICTURE_WIDTH = MAP_PICTURE_MAP_X + 512,
    MAP_PICTURE_HEIGHT = 512,
};

// Colour of the lower half of a cell whose byte the DSP fetched as sample
// data; no mix of the red, green and blue marks gives it.
const uint8_t MAP_PICTURE_SAMPLE_RGB[3] = {255, 128, 0};

// Rows of RGB, MAP_PICTURE_WIDTH x MAP_PICTURE_HEIGHT. Address a is the
// 2 x 2 cell at (MAP_PICTURE_MAP_X + 2 (a & $FF), 2 (a >> 8)). Its upper
// pixels are full red if a was executed, green if written, blue if read
// (by the processor or the DSP), mixed when several; its lower pixels the
// same, or MAP_PICTURE_SAMPLE_RGB when the DSP fetched a as sample data.
// Page p's two strip pixels rows 2p, 2p+1 are white when it was used.
std::vector<uint8_t> map_picture_rgb();
