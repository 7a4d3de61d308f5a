// BRR decoding: four nibbles at a time into a voice's sample ring, and the
// move from block to block.
#include "dsp/hw_internal.h"

namespace {

// Four nibbles (high first) through filter F into ring[idx..idx+3] and
// their mirrors; a and b are the newest and second newest samples.
template <int F>
inline void decode4(int16_t *ring, int idx, uint32_t nibbles, int range)
{
    int32_t a = ring[idx + HW_RING - 1];
    int32_t b = ring[idx + HW_RING - 2];
    for (int k = 0; k < 4; k++) {
        // Top nibble of the 16 bits, sign-extended.
        const int32_t n = int32_t(int16_t(uint16_t(nibbles << (4 * k)))) >> 12;
        // Ranges 13-15 give 0 or -2048 by the nibble's sign.
        int32_t s = range <= 12 ? (n * (1 << range)) >> 1 : (n >> 3) & ~2047;
        const int32_t h = b >> 1;
        if (F == 1)
            s += (a >> 1) + ((-a) >> 5);
        else if (F == 2)
            s += a - h + (h >> 4) + ((a * -3) >> 6);
        else if (F == 3)
            s += a - h + ((a * -13) >> 7) + ((h * 3) >> 4);
        // Clamp, then the doubling wraps (the hardware's overflow spikes).
        const int16_t stored = int16_t(uint16_t(hw_clamp16(s) * 2));
        ring[idx + k] = stored;
        ring[idx + k + HW_RING] = stored;
        b = a;
        a = stored;
    }
}

} // namespace

int HwBrrDecode(HwVoice *v, uint8_t header, uint8_t first, uint16_t loop_addr)
{
    const uint8_t second = hw_fetch_sample(uint16_t(v->brr_addr + v->brr_offset + 1));
    const int range = header >> 4;
    const int idx = v->ring_idx;
    const uint32_t nibbles = uint32_t(first) << 8 | second;
    switch ((header >> 2) & 3) {
    case 0:
        decode4<0>(v->ring, idx, nibbles, range);
        break;
    case 1:
        decode4<1>(v->ring, idx, nibbles, range);
        break;
    case 2:
        decode4<2>(v->ring, idx, nibbles, range);
        break;
    default:
        decode4<3>(v->ring, idx, nibbles, range);
        break;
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
