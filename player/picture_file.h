// The window saved as a PNG picture beside the tune.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <vector>

// The surface's pixels as rows of 8-bit RGB.
std::vector<uint8_t> surface_rgb(SDL_Surface *s);

// Encodes the surface and writes it to path. 1 on success; on failure
// reports the system's reason on the error stream, removes what was
// written and returns 0.
int write_picture_file(const char *path, SDL_Surface *s);

// Saves the window as <tune>.png (named like the mask file) and says so.
void save_picture();
