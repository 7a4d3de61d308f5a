#include "dsp/sound_internal.h"

#include "apu/apu.h"
#include "apu/access_marks.h"
#include "apu/registers.h"

#include <cstring>

namespace {

// The three prediction filters. The history holds the doubled (stored)
// values while out is still at half scale, so at the output's scale:
// filter 1 adds 15/16 of the previous sample (1/2 - 1/32 of its doubled
// value); filter 2 adds 61/32 of it (1 - 3/64) and takes 15/16 of the one
// before (1/2 - 1/32); filter 3 adds 115/64 (1 - 13/128) and takes 13/16
// (1/2 - 3/32). Every shift is arithmetic, so each term rounds toward minus
// infinity on its own, and that rounding is part of the sound.
template <int F> inline int32_t predict(int32_t p0, int32_t p1);
template <> inline int32_t predict<1>(int32_t p0, int32_t)
{
    return (p0 >> 1) + ((-p0) >> 5);
}
template <> inline int32_t predict<2>(int32_t p0, int32_t p1)
{
    return p0 + ((-(p0 + (p0 >> 1))) >> 5) - (p1 >> 1) + (p1 >> 5);
}
template <> inline int32_t predict<3>(int32_t p0, int32_t p1)
{
    return p0 + ((-13 * p0) >> 7) - (p1 >> 1) + ((p1 + (p1 >> 1)) >> 4);
}

// n << shift >> 1 for the 16 nibbles, high nibble first. With the nibble in
// the top four bits one arithmetic shift does it for ranges 0-12 (the bits
// shifted out round toward minus infinity, as the >> 1 does); the invalid
// ranges 13-15 keep only the sign, which is then scaled up. The history
// plays no part, so this runs in vectors ahead of the serial prediction.
inline void scale_nibbles(const uint8_t *data, int shift, int32_t *scaled)
{
    uint8_t top[16];
    for (int k = 0; k < 8; k++) {
        top[2 * k] = data[k] & 0xF0;
        top[2 * k + 1] = uint8_t(data[k] << 4);
    }
    const int down = shift <= 12 ? 29 - shift : 31;
    const int up = shift <= 12 ? 0 : shift - 1;
    for (int k = 0; k < 16; k++)
        scaled[k] = int32_t(uint32_t(int32_t(uint32_t(top[k]) << 24) >> down) << up);
}

// The 16 samples of a block from its eight data bytes; the history going
// out is the last two of them.
template <int F>
void decode_samples(const uint8_t *data, int shift, int32_t p0, int32_t p1, int16_t *out)
{
    int32_t scaled[16];
    scale_nibbles(data, shift, scaled);
    for (int k = 0; k < 16; k++) {
        const int32_t v32 = clamp16(scaled[k] + predict<F>(p0, p1));
        // Doubling wraps at 16 bits: 16384 comes out as -32768.
        const int16_t v = int16_t(uint16_t(v32 * 2));
        out[k] = v;
        p1 = p0;
        p0 = v;
    }
}

// Without prediction no sample depends on another: one vector loop.
template <>
void decode_samples<0>(const uint8_t *data, int shift, int32_t, int32_t, int16_t *out)
{
    int32_t scaled[16];
    scale_nibbles(data, shift, scaled);
    for (int k = 0; k < 16; k++)
        out[k] = int16_t(uint16_t(clamp16(scaled[k]) * 2));
}

void decode(const uint8_t *block, int32_t p0, int32_t p1, int16_t *out)
{
    const int shift = block[0] >> 4;
    switch ((block[0] >> 2) & 3) {
    case 0: decode_samples<0>(block + 1, shift, p0, p1, out); break;
    case 1: decode_samples<1>(block + 1, shift, p0, p1, out); break;
    case 2: decode_samples<2>(block + 1, shift, p0, p1, out); break;
    default: decode_samples<3>(block + 1, shift, p0, p1, out); break;
    }
}

} // namespace

BrrCacheEntry BrrCache[BRR_CACHE_SIZE];

void DecodeBlock(Channel *ch)
{
    const uint32_t addr = ch->brr_addr;
    if (addr > 0xFFF7) {
        // Would run off the end of sound RAM: treat as a final block.
        ch->end_block = true;
        ch->loop_flag = false;
        return;
    }
    mark_sample_block(uint16_t(addr));

    const uint8_t *block = IAPU.RAM + addr;
    const uint8_t header = block[0];
    ch->end_block = header & 1;
    if (ch->end_block)
        ch->loop_flag = (header & 2) != 0;
    ch->brr_addr = addr + 9;

    // Looped samples decode the same blocks from the same history over and
    // over. The key is the whole block and the history the filter reads, so
    // a block rewritten in RAM decodes afresh.
    uint64_t head;
    std::memcpy(&head, block, 8);
    const uint8_t tail = block[8];
    const uint64_t hist = brr_cache_history(header, ch->brr_history[0], ch->brr_history[1]);
    BrrCacheEntry &e = BrrCache[brr_cache_slot(addr, hist)];
    if (e.head != head || e.tail != tail || e.hist != hist) {
        decode(block, ch->brr_history[0], ch->brr_history[1], e.out);
        e.head = head;
        e.tail = tail;
        e.hist = hist;
    }
    std::memcpy(ch->block_samples, e.out, sizeof e.out);
    ch->brr_history[0] = e.out[15];
    ch->brr_history[1] = e.out[14];
}

bool AdvanceBlock(int voice, Channel *ch)
{
    if (ch->block_pos <= 15) {
        ch->lookahead = ch->block_samples[ch->block_pos];
        return true;
    }
    if (ch->block_pos >= BLOCK_END_MARKER) {
        KelAPUSetEndOfSample(voice, ch);
        return false;
    }
    do {
        if (!ch->end_block) {
            ch->block_pos -= 16;
            DecodeBlock(ch);
        } else if (!ch->loop_flag) {
            // Hold the last value until one more source sample passes.
            ch->block_pos = BLOCK_END_MARKER;
            ch->lookahead = ch->cur_sample;
            return true;
        } else {
            ch->block_pos -= 16;
            KelAPUSetEndX(voice);
            ch->end_block = false;
            const uint16_t entry = uint16_t((APU.DSPRAM[dspreg::DIR] << 8) + ch->source_number * 4 + 2);
            ch->brr_addr = uint32_t(IAPU.RAM[entry]) | uint32_t(IAPU.RAM[uint16_t(entry + 1)]) << 8;
            DecodeBlock(ch);
        }
    } while (ch->block_pos > 15);
    ch->lookahead = ch->block_samples[ch->block_pos];
    return true;
}
