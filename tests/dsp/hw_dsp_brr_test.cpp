/*
 * Tests the decoder for compressed sample blocks, where HwBrrDecode turns two data bytes into four
 * samples with the help of the two samples before them in the voice's ring. Hand-worked groups
 * come first, then block ends, the marks left by fetches, the ring across a key-on, and remembered
 * groups against a direct decode. The ring holds 12 samples, with a copy of each stored 12 places
 * higher, so the tests plant history in both places.
 */
#include "hw_dsp_fixture.h"

#include <random>

namespace {

// The header holds the range in its high nibble, the filter in bits 2 and 3, the loop flag in bit
// 1 and the end flag in bit 0.
struct DecodeCase {
    const char *name;
    uint8_t header;
    uint8_t bytes[2];
    int16_t a, b; // newest and second newest before the group
    int16_t want[4];
};

TEST(HwDspBrr, GroupOfFourFromTheHardwareFormulas)
{
    // In the filter 1 case the second sample uses the wrapped first one: 14336 - 4992 + 312 =
    // 9656, doubled 19312. The third shows the rounding: 19312 / 32 is 603.5 and 604 is taken off,
    // so 14336 + 9656 - 604 = 23388, doubled 46776, which wraps to -18760.
    const DecodeCase cases[] = {
        // Range 0 halves the nibble: 7, -1, -8, 0 -> 3, -1, -4, 0, doubled.
        {"range 0", 0x00, {0x7F, 0x80}, 0, 0, {6, -2, -8, 0}},
        {"range 12", 0xC0, {0x7F, 0x80}, 0, 0, {28672, -4096, -32768, 0}},
        // 13-15: 0 or -2048 by the nibble's sign.
        {"range 13", 0xD0, {0x7F, 0x80}, 0, 0, {0, -4096, -4096, 0}},
        {"range 15", 0xF0, {0x17, 0x9F}, 0, 0, {0, 0, -4096, -4096}},
        // Filter 1 on 28672: 14336 + 14336 - 896 = 27776, doubled wraps.
        {"filter 1 wraps", 0xC4, {0x77, 0x77}, 28672, 0, {-9984, 19312, -18760, 11084}},
        // Filter 2: 1000 - 1000 + 62 - 47 = 15; filter 3: 0 - 102 + 187 = 85.
        {"filter 2", 0x08, {0x00, 0x00}, 1000, 2000, {30, 0, 0, 0}},
        {"filter 3", 0x0C, {0x00, 0x00}, 1000, 2000, {170, 0, 0, 0}},
    };
    for (const DecodeCase &c : cases) {
        hw_fresh();
        HwVoice v = {};
        v.brr_addr = HWF_SAMPLES;
        v.brr_offset = 1;
        // The next sample goes to place 4, so the newest one is at 3 and the one before it at 2.
        v.ring_idx = 4;
        v.ring[3] = v.ring[15] = c.a;
        v.ring[2] = v.ring[14] = c.b;
        IAPU.RAM[HWF_SAMPLES] = c.header;
        IAPU.RAM[HWF_SAMPLES + 1] = c.bytes[0];
        IAPU.RAM[HWF_SAMPLES + 2] = c.bytes[1];
        // The first byte is passed in; the decoder reads the second from RAM, one past brr_offset.
        EXPECT_EQ(HwBrrDecode(&v, c.header, c.bytes[0], 0x3000), 0) << c.name;
        const int16_t got[4] = {v.ring[4], v.ring[5], v.ring[6], v.ring[7]};
        // Here the table gives the first sample alone. The later three depend on it as history,
        // and their zeros in want are not compared.
        if (c.header == 0x08 || c.header == 0x0C) {
            EXPECT_EQ(got[0], c.want[0]) << c.name;
        } else {
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(got[k], c.want[k]) << c.name << " " << k;
        }
        for (int k = 0; k < 12; k++)
            EXPECT_EQ(v.ring[k], v.ring[k + 12]) << c.name << " mirror " << k;
        EXPECT_EQ(v.ring_idx, 8);
        EXPECT_EQ(v.brr_offset, 3);
    }
}

TEST(HwDspBrr, BlockEndsGoOnOrLoop)
{
    hw_fresh();
    // The end flag alone sends the address to 0x3000; the loop flag makes no difference to the
    // decoder.
    for (uint8_t header : {0x00, 0x02, 0x01, 0x03}) {
        HwVoice v = {};
        v.brr_addr = HWF_SAMPLES;
        v.brr_offset = 1;
        int ended = 0;
        // Four groups of two bytes use up the eight data bytes, so the fourth call ends the block.
        for (int g = 0; g < 4; g++)
            ended += HwBrrDecode(&v, header, 0, 0x3000);
        const bool end = header & 1;
        EXPECT_EQ(ended, end ? 1 : 0) << int(header);
        EXPECT_EQ(v.brr_addr, end ? 0x3000 : HWF_SAMPLES + 9) << int(header);
        EXPECT_EQ(v.brr_offset, 1);
        EXPECT_EQ(v.ring_idx, 4); // 16 samples on a ring of 12
    }
    // The block address wraps at 16 bits.
    HwVoice v = {};
    v.brr_addr = 0xFFFB;
    // Offset 7 is the last group, so one call moves on by 9 bytes: 0xFFFB + 9 = 0x10004, kept as
    // 0x0004.
    v.brr_offset = 7;
    HwBrrDecode(&v, 0x00, 0, 0);
    EXPECT_EQ(v.brr_addr, 0x0004);
}

TEST(HwDspBrr, EveryFetchIsMarkedAsARead)
{
    hw_fresh();
    hw_put_flat_block(HWF_SAMPLES, 0xC3, 1);
    hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
    hw_voice(0, 0, 0x1000);
    hw_key_on(0x01);
    hw_run(16);
    auto read_mark = [](uint16_t a) { return memsurface_data[memsurface_cell_offset(a) + 2]; };
    for (int k = 0; k < 9; k++)
        EXPECT_EQ(read_mark(uint16_t(HWF_SAMPLES + k)), 255) << k;
    // A directory entry is four bytes, two for the start and two for the loop address.
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(read_mark(uint16_t(HWF_DIR_PAGE * 256 + k)), 255) << k;
    EXPECT_EQ(read_mark(HWF_SAMPLES + 9), 0);
    EXPECT_EQ(used2[HWF_SAMPLES >> 8], 1);
    EXPECT_EQ(used2[HWF_DIR_PAGE], 1);
}

TEST(HwDspBrr, RingIsNotClearedByKeyOn)
{
    // A filter-1 first block starts from whatever the ring held.
    hw_fresh();
    hw_put_flat_block(HWF_SAMPLES, 0xC3, 6);
    hw_put_flat_block(HWF_SAMPLES + 9, 0x07, 0); // filter 1, silent nibbles, loop
    hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
    hw_dir_entry(1, HWF_SAMPLES + 9, HWF_SAMPLES + 9);
    hw_voice(0, 0, 0x1000);
    hw_key_on(0x01);
    hw_run(40);
    KelHwDspWrite(dspreg::voice(0, dspreg::SRCN), 1);
    hw_key_on(0x01);
    hw_run1();
    // The silent nibbles add nothing, so with a cleared ring this would be 0.
    EXPECT_GT(HwDsp.voice[0].out, 0); // the old note's level, decaying by 15/16
}

} // namespace

namespace {

TEST(HwDspBrr, RememberedGroupsAreWhatDecodingGives)
{
    // A pool of groups drawn again and again in random order: the same
    // bytes with other histories, filter 0 beside filters that read the
    // history, and enough of them to share memo slots.
    struct Group {
        uint8_t header, first, second;
        int16_t a, b;
    };
    std::mt19937 rng(5);
    std::vector<Group> pool;
    for (int i = 0; i < 6000; i++) {
        // Decoded samples are doubled and therefore even, so the histories have their low bit
        // cleared.
        Group g = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), int16_t(rng() & ~1u),
                   int16_t(rng() & ~1u)};
        // First true at i = 1, when the pool already has an entry for back() to return.
        if (i % 3 == 1) // the bytes of the one before, another history
            g = {pool.back().header, pool.back().first, pool.back().second, int16_t(rng() & ~1u),
                 pool.back().b};
        pool.push_back(g);
    }
    hw_fresh();
    // Ten draws per group on average, so groups come back after others have been decoded in
    // between.
    for (int k = 0; k < 60000; k++) {
        const Group &g = pool[rng() % pool.size()];
        HwVoice v = {};
        v.brr_addr = HWF_SAMPLES;
        v.brr_offset = 1;
        v.ring_idx = 0;
        v.ring[11] = v.ring[23] = g.a;
        v.ring[10] = v.ring[22] = g.b;
        IAPU.RAM[HWF_SAMPLES + 2] = g.second;
        HwBrrDecode(&v, g.header, g.first, 0);
        int16_t want[4];
        // The direct decode takes both data bytes in one value, the first in the higher byte.
        HwBrrDecodeGroup(g.header, uint32_t(g.first) << 8 | g.second, g.a, g.b, want);
        for (int i = 0; i < 4; i++) {
            ASSERT_EQ(v.ring[i], want[i]) << k << " " << i;
            ASSERT_EQ(v.ring[i + HW_RING], want[i]) << k << " " << i;
        }
    }
}

} // namespace
