// The player's side of the access map: its buffer, clearing at a tune
// start, and the mask and page count built from the page flags. The marks
// themselves are the core's (apu/access_marks.h).
#pragma once

#include <cstdint>

#include "apu/access_marks.h"

// Allocates (once) and zeroes the pixel buffer and hands it to the marks.
// 0 when out of memory; the marks then keep the core's default buffer.
int memsurface_alloc();
// Takes the buffer back; marks go to the core's default buffer again.
void memsurface_free();
// Tune start: zero every pixel, every page flag and every sample mark.
void memsurface_clear();

// 32 bytes, page p is bit (7 - (p & 7)) of byte p >> 3.
void memsurface_build_mask(uint8_t mask[32]);
int memsurface_used_pages();
