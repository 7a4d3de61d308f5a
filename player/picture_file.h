// The window saved as a PNG picture beside the tune.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <string>
#include <vector>

// The surface's pixels as rows of 8-bit RGB.
std::vector<uint8_t> surface_rgb(SDL_Surface *s);

// Encodes the surface and writes it to path through a temporary file, so
// that a failed write leaves an old picture as it was. A FIFO or device is
// refused before opening (a FIFO would hold the player until read). 1 on
// success; 0 with *why set on failure.
int write_picture_file(const char *path, SDL_Surface *s, std::string *why);

// Saves the window as <tune>.png (named like the mask file) and says what
// became of it.
void save_picture();
