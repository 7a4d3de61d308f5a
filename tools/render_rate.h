// The renderer's output rate (--rate) and what follows from it: the WAV
// header's rate and the longest render a WAV file can hold.
#pragma once

#include <cstdint>

enum { RENDER_RATE_MIN = 8000, RENDER_RATE_MAX = 192000, RENDER_RATE_DEFAULT = 44100 };

// 16-bit stereo PCM at the rate, data_bytes long.
void render_wav_header(uint8_t h[44], uint32_t data_bytes, int rate);

// The most 10 ms batches whose frames at the rate fit a WAV file.
int64_t render_max_batches(int rate);
