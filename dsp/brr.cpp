#include "dsp/sound_internal.h"

#include "apu/apu.h"
#include "apu/access_marks.h"

void DecodeBlock(Channel *ch)
{
    const uint32_t addr = ch->brr_addr;
    if (addr > 0xFFF7) {
        // Would run off the end of sound RAM: treat as a final block.
        ch->end_block = true;
        ch->loop_flag = false;
        return;
    }
    for (uint32_t k = 0; k < 9; k++)
        mark_read(uint16_t(addr + k));

    const uint8_t *block = IAPU.RAM + addr;
    const uint8_t header = block[0];
    ch->end_block = header & 1;
    if (ch->end_block)
        ch->loop_flag = (header & 2) != 0;

    const int shift = header >> 4;
    const int filter = header & 0x0C;
    const bool invalid = shift >= 13;
    int32_t p0 = ch->brr_history[0];
    int32_t p1 = ch->brr_history[1];
    int16_t *out_samples = ch->block_samples;

    for (int b = 1; b <= 8; b++) {
        const uint8_t byte = block[b];
        for (int half = 0; half < 2; half++) {
            const int nibble = half == 0 ? byte >> 4 : byte & 0x0F;
            int32_t n = (nibble ^ 8) - 8;
            if (invalid)
                n = n < 0 ? -1 : 0;
            int32_t out = (n * (1 << shift)) >> 1;
            switch (filter) {
            case 4:
                out += (p0 >> 1) + ((-p0) >> 5);
                break;
            case 8:
                out += p0 + ((-(p0 + (p0 >> 1))) >> 5) - (p1 >> 1) + (p1 >> 5);
                break;
            case 12:
                out += p0 + ((-13 * p0) >> 7) - (p1 >> 1) + ((p1 + (p1 >> 1)) >> 4);
                break;
            default:
                break;
            }
            out = clamp16(out);
            // Doubling wraps at 16 bits: 16384 comes out as -32768.
            const int16_t v = int16_t(uint16_t(out * 2));
            *out_samples++ = v;
            p1 = p0;
            p0 = v;
        }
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
            const uint16_t entry = uint16_t((APU.DSPRAM[0x5D] << 8) + ch->source_number * 4 + 2);
            ch->brr_addr = uint32_t(IAPU.RAM[entry]) | uint32_t(IAPU.RAM[uint16_t(entry + 1)]) << 8;
            DecodeBlock(ch);
        }
    } while (ch->block_pos > 15);
    ch->lookahead = ch->block_samples[ch->block_pos];
    return true;
}
