/*
 * Measures a BRR sample in sound RAM, copies it out and decodes it, keeping no state between
 * calls. The extent found by the block walk sizes the copy, and the copy is one straight run of
 * bytes, so the decoder needs no address wrapping.
 */
#include "dsp/brr_sample.h"

namespace {

inline int32_t clamp16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

enum : uint8_t { HEADER_END = 0x01, HEADER_LOOP = 0x02 };

} // namespace

BrrSampleExtent KelBrrSampleExtent(const uint8_t *ram, uint16_t start, uint16_t loop)
{
    BrrSampleExtent e{start, 0, false, false, -1};
    uint16_t a = start;
    while (e.blocks < BRR_SAMPLE_MAX_BLOCKS) {
        const uint8_t header = ram[a];
        // Tested before the count goes up and before the end test, so the end block can be the
        // loop block too. With start $1000, loop $1012 gives block 2 and $1010 gives -1.
        if (a == loop && e.loop_block < 0)
            e.loop_block = int32_t(e.blocks);
        e.blocks++;
        if (header & HEADER_END) {
            e.terminated = true;
            e.loops = (header & HEADER_LOOP) != 0;
            break;
        }
        a = uint16_t(a + BRR_SAMPLE_BLOCK_BYTES);
    }
    return e;
}

std::vector<uint8_t> KelBrrSampleBytes(const uint8_t *ram, const BrrSampleExtent &e)
{
    std::vector<uint8_t> out(size_t(e.blocks) * BRR_SAMPLE_BLOCK_BYTES);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = ram[uint16_t(e.start + i)];
    return out;
}

std::vector<int16_t> KelBrrDecode(const uint8_t *bytes, size_t size)
{
    const size_t blocks = size / BRR_SAMPLE_BLOCK_BYTES;
    std::vector<int16_t> out(blocks * BRR_SAMPLE_BLOCK_VALUES);
    // Set once, outside the block loop: the filters reach back across block borders.
    int32_t a = 0, b = 0; // newest and second newest stored values
    size_t k = 0;
    for (size_t blk = 0; blk < blocks; blk++) {
        const uint8_t *p = bytes + blk * BRR_SAMPLE_BLOCK_BYTES;
        const int range = p[0] >> 4;
        const int filter = (p[0] >> 2) & 3;
        for (int i = 0; i < BRR_SAMPLE_BLOCK_VALUES; i++) {
            const uint8_t byte = p[1 + i / 2];
            // The nibble is moved to the top of a byte so that the shift down extends its sign:
            // 0x9C gives -7, then -4.
            const int32_t n = int32_t(int8_t(uint8_t(i & 1 ? byte << 4 : byte))) >> 4;
            // Ranges 13-15 keep only the nibble's sign.
            int32_t s = range <= 12 ? (n * (1 << range)) >> 1 : (n < 0 ? -2048 : 0);
            const int32_t h = b >> 1;
            switch (filter) {
            case 1: s += (a >> 1) + ((-a) >> 5); break;
            case 2: s += a - h + (h >> 4) + ((a * -3) >> 6); break;
            case 3: s += a - h + ((a * -13) >> 7) + ((h * 3) >> 4); break;
            default: break;
            }
            // A sum of 20000 doubles to 40000 and wraps to -25536, and the filters then work from
            // that wrapped value.
            const int16_t stored = int16_t(uint16_t(uint32_t(clamp16(s) * 2)));
            out[k++] = stored;
            b = a;
            a = stored;
        }
    }
    return out;
}
