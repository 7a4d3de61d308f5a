// BRR decoding: four nibbles at a time into a voice's sample ring, and the
// move from block to block.
#include "dsp/hw_internal.h"

int HwBrrDecode(HwVoice *v, uint8_t header, uint8_t first, uint16_t loop_addr)
{
    const uint8_t second = hw_fetch(uint16_t(v->brr_addr + v->brr_offset + 1));
    const int range = header >> 4;
    const int filter = (header >> 2) & 3;
    const int idx = v->ring_idx;
    int16_t *ring = v->ring;
    // The two newest samples sit just before the write position.
    int32_t a = ring[idx + HW_RING - 1];
    int32_t b = ring[idx + HW_RING - 2];
    const uint32_t nibbles = uint32_t(first) << 8 | second;
    for (int k = 0; k < 4; k++) {
        const int32_t n = int32_t((nibbles >> (12 - 4 * k)) & 0xF) - (((nibbles >> (12 - 4 * k)) & 8) << 1);
        int32_t s;
        if (range <= 12)
            s = (n * (1 << range)) >> 1;
        else
            s = n < 0 ? -2048 : 0;
        const int32_t h = b >> 1;
        switch (filter) {
        case 1:
            s += (a >> 1) + ((-a) >> 5);
            break;
        case 2:
            s += a - h + (h >> 4) + ((a * -3) >> 6);
            break;
        case 3:
            s += a - h + ((a * -13) >> 7) + ((h * 3) >> 4);
            break;
        default:
            break;
        }
        // Clamp, then the doubling wraps (the hardware's overflow spikes).
        const int16_t stored = int16_t(uint16_t(hw_clamp16(s) * 2));
        ring[idx + k] = stored;
        ring[idx + k + HW_RING] = stored;
        b = a;
        a = stored;
    }
    v->ring_idx = uint8_t(idx == 8 ? 0 : idx + 4);
    v->brr_offset = uint8_t(v->brr_offset + 2);
    if (v->brr_offset < 9)
        return 0;
    v->brr_offset = 1;
    if (header & 1) {
        v->brr_addr = loop_addr;
        return 1;
    }
    v->brr_addr = uint16_t(v->brr_addr + 9);
    return 0;
}
