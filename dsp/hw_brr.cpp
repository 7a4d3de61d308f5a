// BRR decoding: four nibbles at a time into a voice's sample ring, and the
// move from block to block. Decoded groups are kept in a small memo keyed
// by everything the four samples depend on, since looping samples decode
// the same groups from the same history again and again.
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

// A decoded group and what it was decoded from: range and filter, the two
// data bytes and, for filters 1-3, the two samples before it.
struct Memo {
    uint64_t key;
    int16_t out[4];
};

enum { MEMO_BITS = 12 };

// Starts all 0: key 0 (range 0, filter 0, nibbles 0) does decode to four 0s.
Memo memo[1 << MEMO_BITS];

} // namespace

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

int HwBrrDecode(HwVoice *v, uint8_t header, uint8_t first, uint16_t loop_addr)
{
    const uint8_t second = hw_fetch_sample(uint16_t(v->brr_addr + v->brr_offset + 1));
    const int idx = v->ring_idx;
    int16_t *ring = v->ring;
    const int32_t a = ring[idx + HW_RING - 1];
    const int32_t b = ring[idx + HW_RING - 2];
    const uint32_t nibbles = uint32_t(first) << 8 | second;

    uint64_t key = uint64_t(header & 0xFC) << 16 | nibbles;
    if (header & 0x0C)
        key |= uint64_t(uint16_t(a)) << 24 | uint64_t(uint16_t(b)) << 40;
    Memo &m = memo[(key * 0x9E3779B97F4A7C15ull) >> (64 - MEMO_BITS)];
    if (m.key != key) {
        HwBrrDecodeGroup(header, nibbles, a, b, m.out);
        m.key = key;
    }
    std::memcpy(ring + idx, m.out, sizeof m.out);
    std::memcpy(ring + idx + HW_RING, m.out, sizeof m.out);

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
