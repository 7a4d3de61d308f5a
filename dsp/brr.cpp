#include "dsp/sound_internal.h"

#include "apu/apu.h"
#include "apu/access_marks.h"
#include "apu/registers.h"

namespace {

// The four prediction filters. The history holds the doubled (stored)
// values while out is still at half scale, so at the output's scale:
// filter 1 adds 15/16 of the previous sample (1/2 - 1/32 of its doubled
// value); filter 2 adds 61/32 of it (1 - 3/64) and takes 15/16 of the one
// before (1/2 - 1/32); filter 3 adds 115/64 (1 - 13/128) and takes 13/16
// (1/2 - 3/32). Every shift is arithmetic, so each term rounds toward minus
// infinity on its own, and that rounding is part of the sound.
template <int F> inline int32_t predict(int32_t p0, int32_t p1);
template <> inline int32_t predict<0>(int32_t, int32_t) { return 0; }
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

// 16 samples from the eight data bytes, high nibble first. sign_shift is 3
// for the invalid ranges 13-15, where a nibble only keeps its sign.
template <int F>
void decode_samples(const uint8_t *data, int shift, int sign_shift, int32_t &p0, int32_t &p1,
                    int16_t *out)
{
    // The scaled nibbles do not depend on the history: take them first so
    // the serial part is only the prediction.
    int32_t scaled[16];
    for (int k = 0; k < 8; k++) {
        const int hi = data[k] >> 4, lo = data[k] & 0x0F;
        scaled[2 * k] = ((((hi ^ 8) - 8) >> sign_shift) * (1 << shift)) >> 1;
        scaled[2 * k + 1] = ((((lo ^ 8) - 8) >> sign_shift) * (1 << shift)) >> 1;
    }
    for (int k = 0; k < 16; k++) {
        const int32_t v32 = clamp16(scaled[k] + predict<F>(p0, p1));
        // Doubling wraps at 16 bits: 16384 comes out as -32768.
        const int16_t v = int16_t(uint16_t(v32 * 2));
        out[k] = v;
        p1 = p0;
        p0 = v;
    }
}

} // namespace

void DecodeBlock(Channel *ch)
{
    const uint32_t addr = ch->brr_addr;
    if (addr > 0xFFF7) {
        // Would run off the end of sound RAM: treat as a final block.
        ch->end_block = true;
        ch->loop_flag = false;
        return;
    }
    mark_sample_run(uint16_t(addr), 9);

    const uint8_t *block = IAPU.RAM + addr;
    const uint8_t header = block[0];
    ch->end_block = header & 1;
    if (ch->end_block)
        ch->loop_flag = (header & 2) != 0;

    const int shift = header >> 4;
    const int sign_shift = shift >= 13 ? 3 : 0;
    int32_t p0 = ch->brr_history[0];
    int32_t p1 = ch->brr_history[1];
    switch ((header >> 2) & 3) {
    case 0: decode_samples<0>(block + 1, shift, sign_shift, p0, p1, ch->block_samples); break;
    case 1: decode_samples<1>(block + 1, shift, sign_shift, p0, p1, ch->block_samples); break;
    case 2: decode_samples<2>(block + 1, shift, sign_shift, p0, p1, ch->block_samples); break;
    default: decode_samples<3>(block + 1, shift, sign_shift, p0, p1, ch->block_samples); break;
    }
    ch->brr_addr = addr + 9;
    ch->brr_history[0] = p0;
    ch->brr_history[1] = p1;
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
