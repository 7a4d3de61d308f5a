// BRR decoding: four nibbles at a time, and the memo of decoded groups
// that the inline decoder (dsp/hw_internal.h) keeps, keyed by everything
// the four samples depend on.
#include "dsp/hw_internal.h"

#include <cstring>

namespace {

// Four nibbles (high first) through filter F; a and b are the newest and
// second newest samples before the group.
template <int F>
inline void decode4(int16_t *out, uint32_t nibbles, int range, int32_t a, int32_t b)
{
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
        out[k] = stored;
        b = a;
        a = stored;
    }
}

} // namespace

// Starts all 0: key 0 (range 0, filter 0, nibbles 0) does decode to four 0s.
HwBrrMemo HwBrrMemoTable[1 << HW_BRR_MEMO_BITS];

void HwBrrDecodeGroup(uint8_t header, uint32_t nibbles, int32_t a, int32_t b, int16_t out[4])
{
    const int range = header >> 4;
    switch ((header >> 2) & 3) {
    case 0:
        decode4<0>(out, nibbles, range, a, b);
        break;
    case 1:
        decode4<1>(out, nibbles, range, a, b);
        break;
    case 2:
        decode4<2>(out, nibbles, range, a, b);
        break;
    default:
        decode4<3>(out, nibbles, range, a, b);
        break;
    }
}
