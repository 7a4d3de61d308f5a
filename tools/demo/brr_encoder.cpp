/*
 * Turns 16-bit PCM into 9-byte blocks, one header byte and sixteen 4-bit nibbles, by trying the
 * decoder on candidates. For each block every permitted filter and range gets a trial that picks
 * nibbles one at a time, and the trial with the least squared error is written out. The decoded
 * history of the winner seeds the next block, so blocks must be encoded and decoded in order.
 */
#include "tools/demo/brr_encoder.h"

#include <algorithm>

namespace {

// History holds doubled output while this sum is added before doubling, so filter 1's 15/32 of p0
// acts as 15/16 of the previous sample.
int32_t predict(int filter, int32_t p0, int32_t p1)
{
    switch (filter) {
    case 1: return (p0 >> 1) + ((-p0) >> 5);
    case 2: return p0 + ((-(p0 + (p0 >> 1))) >> 5) - (p1 >> 1) + (p1 >> 5);
    case 3: return p0 + ((-13 * p0) >> 7) - (p1 >> 1) + ((p1 + (p1 >> 1)) >> 4);
    default: return 0;
    }
}

struct Trial {
    int64_t error = 0;
    uint8_t nibbles[16] = {};
    BrrHistory history;
};

// Greedy nibble choice for one range and filter.
Trial try_block(const int16_t *x, int range, int filter, BrrHistory h)
{
    Trial t;
    for (int i = 0; i < 16; i++) {
        int best_n = 0;
        int64_t best_e = -1;
        int16_t best_v = 0;
        for (int n = -8; n <= 7; n++) {
            const int16_t v = brr_decode_sample(n, range, filter, h);
            const int64_t d = int64_t(v) - x[i];
            // Strict comparison keeps the lowest nibble on a tie; -1 means nothing tried yet.
            if (best_e < 0 || d * d < best_e) {
                best_e = d * d;
                best_n = n;
                best_v = v;
            }
        }
        t.error += best_e;
        t.nibbles[i] = uint8_t(best_n & 0x0F);
        h.p1 = h.p0;
        h.p0 = best_v;
    }
    t.history = h;
    return t;
}

} // namespace

int16_t brr_decode_sample(int nibble, int range, int filter, const BrrHistory &h)
{
    int32_t n = nibble;
    if (range >= 13)
        n = n < 0 ? -1 : 0;
    // Nibble 7 at range 12 gives 28672 >> 1 = 14336, doubled below to 28672.
    int32_t out = (n * (1 << range)) >> 1;
    out += predict(filter, h.p0, h.p1);
    out = std::clamp(out, -32768, 32767);
    // The doubling wraps, so encodings that overshoot come out badly wrong
    // and lose the search.
    return int16_t(uint16_t(out * 2));
}

void brr_decode_block(const uint8_t *block, BrrHistory &h, int16_t out[16])
{
    const int range = block[0] >> 4;
    const int filter = (block[0] >> 2) & 3;
    for (int i = 0; i < 16; i++) {
        const uint8_t byte = block[1 + i / 2];
        const int nib = (i & 1) ? (byte & 0x0F) : (byte >> 4);
        // Sign-extends four bits: 13 ^ 8 = 5, minus 8 is -3.
        const int16_t v = brr_decode_sample((nib ^ 8) - 8, range, filter, h);
        out[i] = v;
        h.p1 = h.p0;
        h.p0 = v;
    }
}

std::vector<uint8_t> brr_encode(const std::vector<int16_t> &pcm, int loop_block)
{
    std::vector<int16_t> x = pcm;
    // Empty input still yields one silent block, so the end flag has a header to sit in.
    const size_t blocks = std::max<size_t>(1, (x.size() + 15) / 16);
    x.resize(blocks * 16, 0);

    std::vector<uint8_t> out;
    BrrHistory h;
    for (size_t b = 0; b < blocks; b++) {
        const bool plain = b == 0 || int(b) == loop_block;
        Trial best;
        int best_range = 0, best_filter = 0;
        bool have = false;
        for (int filter = 0; filter <= (plain ? 0 : 3); filter++) {
            for (int range = 0; range <= 12; range++) {
                // The history goes in by value, so losing trials leave h untouched.
                Trial t = try_block(&x[b * 16], range, filter, h);
                if (!have || t.error < best.error) {
                    best = t;
                    best_range = range;
                    best_filter = filter;
                    have = true;
                }
            }
        }
        uint8_t header = uint8_t(best_range << 4 | best_filter << 2);
        // Bit 0 marks the end, bit 1 the loop.
        if (b + 1 == blocks)
            header |= loop_block >= 0 ? 0x03 : 0x01;
        out.push_back(header);
        for (int i = 0; i < 16; i += 2)
            out.push_back(uint8_t(best.nibbles[i] << 4 | best.nibbles[i + 1]));
        h = best.history;
    }
    return out;
}
