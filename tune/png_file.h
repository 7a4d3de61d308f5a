// PNG encoding of 8-bit RGB pictures (libpng), in memory, so each caller
// writes the file its own way.
#pragma once

#include <cstdint>
#include <vector>

// rgb: h rows of w pixels, 3 bytes each. false when libpng fails.
bool png_encode_rgb(std::vector<uint8_t> &out, int w, int h, const uint8_t *rgb);

// Decodes a PNG written by png_encode_rgb (or any 8-bit RGB PNG) back to
// rows of RGB; false when it is not one.
bool png_decode_rgb(const std::vector<uint8_t> &in, int &w, int &h, std::vector<uint8_t> &rgb);
