#include "tools/render_rate.h"

#include <cstring>

namespace {

void put_u16(uint8_t *p, uint32_t x)
{
    p[0] = uint8_t(x);
    p[1] = uint8_t(x >> 8);
}

void put_u32(uint8_t *p, uint32_t x)
{
    put_u16(p, x & 0xFFFF);
    put_u16(p + 2, x >> 16);
}

} // namespace

void render_wav_header(uint8_t h[44], uint32_t data_bytes, int rate)
{
    memcpy(h, "RIFF", 4);
    put_u32(h + 4, 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put_u32(h + 16, 16);
    put_u16(h + 20, 1);                      // PCM
    put_u16(h + 22, 2);                      // channels
    put_u32(h + 24, uint32_t(rate));         // frames per second
    put_u32(h + 28, uint32_t(rate) * 2 * 2); // bytes per second
    put_u16(h + 32, 4);                      // bytes per frame
    put_u16(h + 34, 16);                     // bits per sample
    memcpy(h + 36, "data", 4);
    put_u32(h + 40, data_bytes);
}

int64_t render_max_batches(int rate)
{
    // Batch b ends at frame b * rate / 100; the header holds the data size
    // in 32 bits, after 36 bytes of the rest.
    const int64_t max_frames = int64_t((0xFFFFFFFFull - 36) / 4);
    return ((max_frames + 1) * 100 - 1) / rate;
}
