// BRR encoder for the demo's procedurally made samples.
//
// It chooses, block by block, the range and filter whose decoded result is
// closest to the input, decoding exactly as the synthesiser does, so the
// error it minimises is the error the listener gets.
#pragma once

#include <cstdint>
#include <vector>

enum { BRR_BLOCK_BYTES = 9, BRR_BLOCK_SAMPLES = 16 };

// Decoder state carried from sample to sample: the last two decoded values,
// newest first.
struct BrrHistory {
    int32_t p0 = 0;
    int32_t p1 = 0;
};

// One decoded value for the given nibble (-8..7), range, filter (0..3) and
// history; the history is not updated.
int16_t brr_decode_sample(int nibble, int range, int filter, const BrrHistory &h);

// Decodes a whole block into 16 values and updates the history.
void brr_decode_block(const uint8_t *block, BrrHistory &h, int16_t out[16]);

// Encodes pcm (padded with zeros to whole blocks). loop_block is the index of
// the block a looping sample returns to, or -1 for a one-shot sample. The
// first block and the loop block use filter 0 so that they decode the same
// whatever came before them.
std::vector<uint8_t> brr_encode(const std::vector<int16_t> &pcm, int loop_block);
