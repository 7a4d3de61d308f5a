// A BRR sample as a whole, read out of sound RAM without playing it: where
// it ends, and its blocks decoded as a freshly keyed-on voice would decode
// them. Nothing here touches the access map or any voice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum {
    BRR_SAMPLE_BLOCK_BYTES = 9,
    BRR_SAMPLE_BLOCK_VALUES = 16,
    // A sample without an end block is cut after this many blocks (the
    // whole of sound RAM).
    BRR_SAMPLE_MAX_BLOCKS = 0x10000 / BRR_SAMPLE_BLOCK_BYTES + 1,
};

struct BrrSampleExtent {
    uint16_t start;
    uint32_t blocks;    // from start through the end block
    bool terminated;    // an end block was found within BRR_SAMPLE_MAX_BLOCKS
    bool loops;         // the end block has its loop flag
    int32_t loop_block; // block index of the loop address, or -1 when it is
                        // not the start of a block of this sample
};

// A source's entry in the sample directory: where it starts and where it
// loops back to.
struct BrrDirEntry {
    uint16_t start, loop;
};
// Entry srcn of the directory in page dir of ram (addresses wrap at 16 bits).
// Inline: the instrument record reads it at every key-on.
inline BrrDirEntry KelBrrDirEntry(const uint8_t *ram, uint8_t dir, uint8_t srcn)
{
    const uint16_t entry = uint16_t((dir << 8) + srcn * 4);
    return {uint16_t(ram[entry] | ram[uint16_t(entry + 1)] << 8),
            uint16_t(ram[uint16_t(entry + 2)] | ram[uint16_t(entry + 3)] << 8)};
}

// Walks the blocks from start (addresses wrap at 16 bits, as the DSP's do)
// to the first block with the end flag. ram is the 64 KiB the DSP sees.
BrrSampleExtent KelBrrSampleExtent(const uint8_t *ram, uint16_t start, uint16_t loop);

// The sample's bytes, blocks * 9 of them from start, wrapping at 16 bits.
std::vector<uint8_t> KelBrrSampleBytes(const uint8_t *ram, const BrrSampleExtent &e);

// Decodes whole blocks (bytes.size() / 9 of them) from a history of zero,
// 16 values per block, as the hardware stores them: the clamped 15-bit
// result doubled and wrapped to 16 bits.
std::vector<int16_t> KelBrrDecode(const uint8_t *bytes, size_t size);
