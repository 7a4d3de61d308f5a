/*
 * Checks DecodeBlock against fixed sample values, and AdvanceBlock against the way a voice should
 * move from block to block. The tests write blocks and directory entries into RAM, set up or key
 * on a voice, and read the result back from the voice and the DSP registers. Those that use
 * AdvanceBlock first clear decode_pending and decode the opening block themselves, then set
 * block_pos to 16 or more to ask for the next block without mixing a batch.
 */
#include "dsp_fixture.h"

namespace {

struct BrrTest : ::testing::Test {
    void SetUp() override { dsp_fresh(); }
    Channel &ch(int v = 0) { return SoundData.voices[v]; }
};

// Looks at the cell of this one address, not at its whole page, so it can tell 0xFFF7 from its
// neighbour 0xFFF6.
bool page_marked(uint16_t a)
{
    return memsurface_data[memsurface_cell_offset(a) + 2] == 255;
}

TEST_F(BrrTest, FourFiltersOnAKnownBlock)
{
    const uint8_t data[8] = {0x1F, 0x7F, 0x80, 0x00, 0x34, 0xCD, 0x00, 0x00};
    struct Case {
        uint8_t filter;
        int16_t samples[16];
    };
    // Range 8, history {1000, -500}.
    const Case cases[] = {
        {0x0, {256, -256, 1792, -256, -2048, 0, 0, 0, 768, 1024, -1024, -768, 0, 0, 0, 0}},
        {0x4, {1192, 860, 2598, 2178, -8, -8, -8, -8, 760, 1736, 602, -204, -192, -180, -170, -160}},
        {0x8, {2630, 3818, 6604, 8752, 8442, 7886, 7116, 6170, 5856, 6400, 5686, 4070, 2426, 808, -736, -2162}},
        {0xC, {2458, 3346, 5806, 7456, 6630, 5854, 5130, 4458, 4608, 5680, 5438, 4386, 3460, 2652, 1952, 1350}},
    };
    for (const Case &c : cases) {
        // The first nibble, 1 at range 8, gives 128, doubled to 256 under filter 0. Filter 8 adds
        // 1000 - 47 + 250 - 16 = 1187 from the history, and (128 + 1187) * 2 = 2630.
        put_block(FIX_SAMPLES, uint8_t(0x80 | c.filter), data);
        ch().brr_addr = FIX_SAMPLES;
        ch().brr_history[0] = 1000;
        ch().brr_history[1] = -500;
        DecodeBlock(&ch());
        for (int k = 0; k < 16; k++)
            EXPECT_EQ(ch().block_samples[k], c.samples[k]) << "filter " << int(c.filter) << " sample " << k;
        EXPECT_EQ(ch().brr_history[0], c.samples[15]);
        EXPECT_EQ(ch().brr_history[1], c.samples[14]);
        EXPECT_EQ(ch().brr_addr, uint32_t(FIX_SAMPLES + 9));
        EXPECT_FALSE(ch().end_block);
    }
}

TEST_F(BrrTest, Ranges13To15KeepOnlyTheSign)
{
    const uint8_t data[8] = {0x87, 0xF1, 0, 0, 0, 0, 0, 0};
    // The nibbles -8 and -1 give the same sample, since both count as -1: at range 13, -8192 >> 1
    // is -4096, doubled to -8192. Each further range doubles the result.
    const int16_t first[3] = {-8192, -16384, int16_t(-32768)};
    for (int shift = 13; shift <= 15; shift++) {
        put_block(FIX_SAMPLES, uint8_t(shift << 4), data);
        ch().brr_addr = FIX_SAMPLES;
        ch().brr_history[0] = ch().brr_history[1] = 0;
        DecodeBlock(&ch());
        EXPECT_EQ(ch().block_samples[0], first[shift - 13]) << shift; // nibble -8
        EXPECT_EQ(ch().block_samples[1], 0) << shift;                 // nibble 7
        EXPECT_EQ(ch().block_samples[2], first[shift - 13]) << shift; // nibble -1
        EXPECT_EQ(ch().block_samples[3], 0) << shift;                 // nibble 1
    }
}

TEST_F(BrrTest, DoublingWrapsAt16Bits)
{
    struct Case {
        uint8_t header;
        uint8_t first_byte;
        int32_t p0;
        int16_t expected;
    };
    // In the first case nibble 2 at range 12 gives 4096 and the history 13108 - 820 = 12288, and
    // twice 16384 wraps to -32768. In the second, 14336 + 31230 = 45566 is clamped first, and
    // twice 32767 wraps to -2.
    const Case cases[] = {
        {0xC4, 0x20, 26216, int16_t(-32768)}, // 4096 + 12288 = 16384
        {0xC8, 0x70, 32766, -2},              // clamped to 32767
        {0xC4, 0x80, -2, 32766},              // -16384 - 1 = -16385
        {0xC8, 0x80, -32768, 0},              // clamped to -32768
    };
    for (const Case &c : cases) {
        const uint8_t data[8] = {c.first_byte, 0, 0, 0, 0, 0, 0, 0};
        put_block(FIX_SAMPLES, c.header, data);
        ch().brr_addr = FIX_SAMPLES;
        ch().brr_history[0] = c.p0;
        ch().brr_history[1] = 0;
        DecodeBlock(&ch());
        EXPECT_EQ(ch().block_samples[0], c.expected) << int(c.header) << " " << c.p0;
    }
}

TEST_F(BrrTest, BlockAtTheTopOfRamIsNeverRead)
{
    clear_marks();
    for (int k = 0; k < 16; k++)
        ch().block_samples[k] = int16_t(100 + k);
    for (uint32_t addr : {0xFFF8u, 0xFFFFu}) {
        ch().brr_addr = addr;
        ch().end_block = false;
        ch().loop_flag = true;
        DecodeBlock(&ch());
        EXPECT_TRUE(ch().end_block);
        EXPECT_FALSE(ch().loop_flag);
        EXPECT_EQ(ch().brr_addr, addr);
        EXPECT_EQ(ch().block_samples[0], 100);
        EXPECT_EQ(ch().block_samples[15], 115);
        EXPECT_EQ(used2[0xFF], 0);
    }
    // 0xFFF7 is the last block that fits, and all nine bytes are marked.
    IAPU.RAM[0xFFF7] = 0x01;
    ch().brr_addr = 0xFFF7;
    DecodeBlock(&ch());
    // 0xFFF7 + 9 is 0x10000: the address field is wider than 16 bits and must not wrap to 0.
    EXPECT_EQ(ch().brr_addr, 0x10000u);
    EXPECT_EQ(used2[0xFF], 1);
    for (uint32_t a = 0xFFF7; a <= 0xFFFF; a++)
        EXPECT_TRUE(page_marked(uint16_t(a))) << a;
    EXPECT_FALSE(page_marked(0xFFF6));
}

TEST_F(BrrTest, LoopBitIsTakenOnlyFromEndBlocks)
{
    put_flat_block(FIX_SAMPLES, 0x02, 1); // loop bit without end bit
    ch().brr_addr = FIX_SAMPLES;
    ch().loop_flag = false;
    DecodeBlock(&ch());
    EXPECT_FALSE(ch().end_block);
    EXPECT_FALSE(ch().loop_flag);
    put_flat_block(FIX_SAMPLES, 0x03, 1);
    ch().brr_addr = FIX_SAMPLES;
    DecodeBlock(&ch());
    EXPECT_TRUE(ch().end_block);
    EXPECT_TRUE(ch().loop_flag);
}

TEST_F(BrrTest, NonLoopingSampleHoldsItsLastValueThenEndsWithEndx)
{
    set_dir_entry(0, FIX_SAMPLES, FIX_SAMPLES);
    put_flat_block(FIX_SAMPLES, 0x81, 3); // end, no loop: all 16 samples 768
    // Bit 0 is set in both registers and in KeyedVoices so that the end of the voice has something
    // to clear.
    APU.DSPRAM[0x4C] = 0x01;
    APU.DSPRAM[0x5C] = 0x01;
    APU.KeyedVoices = 0x01;
    key_on_voice(0, 0, 0x1000);
    ch().decode_pending = false;
    DecodeBlock(&ch());
    ch().cur_sample = 768;

    ch().block_pos = 16;
    // Position 16 is one past the block's last sample. The first advance there only parks the
    // voice on the marker, still holding 768; ENDX and silence come with the next step.
    EXPECT_TRUE(AdvanceBlock(0, &ch()));
    EXPECT_EQ(ch().block_pos, uint32_t(BLOCK_END_MARKER));
    EXPECT_EQ(ch().lookahead, 768);
    EXPECT_EQ(APU.DSPRAM[0x7C], 0);
    EXPECT_NE(ch().env_state, ENV_SILENT);

    ch().block_pos += 1;
    EXPECT_FALSE(AdvanceBlock(0, &ch()));
    EXPECT_EQ(ch().env_state, ENV_SILENT);
    EXPECT_EQ(APU.DSPRAM[0x7C], 0x01);
    EXPECT_EQ(APU.DSPRAM[0x4C], 0);
    EXPECT_EQ(APU.DSPRAM[0x5C], 0);
    EXPECT_EQ(APU.KeyedVoices, 0);
}

TEST_F(BrrTest, LoopWrapSetsEndxReadsTheLoopAddressAndKeepsHistory)
{
    const uint16_t start = FIX_SAMPLES, loop = FIX_SAMPLES + 0x100;
    set_dir_entry(3, start, loop);
    put_flat_block(start, 0x80, 2);                       // 512 each
    put_flat_block(uint16_t(start + 9), 0x83, 4);          // end + loop, 1024 each
    put_flat_block(loop, 0x04, 0);                         // filter 4, silence
    put_flat_block(uint16_t(loop + 9), 0x83 | 0x04, 0);    // end + loop
    key_on_voice(0, 3, 0x1000);
    ch().decode_pending = false;
    DecodeBlock(&ch());
    ASSERT_EQ(ch().block_samples[0], 512);

    // Two blocks' worth in one advance: through the end block and the loop.
    ch().block_pos = 33;
    // 33 is 16 + 16 + 1, so one call leaves the start block, then the end block, wraps to the loop
    // address and stops at position 1 of the loop block.
    ASSERT_TRUE(AdvanceBlock(0, &ch()));
    EXPECT_EQ(APU.DSPRAM[0x7C], 0x01);
    EXPECT_EQ(ch().block_pos, 1u);
    EXPECT_EQ(ch().brr_addr, uint32_t(loop + 9));
    EXPECT_FALSE(ch().end_block);
    // The loop block decays from the end block's last value, 1024.
    const int32_t first = ((1024 >> 1) + ((-1024) >> 5)) * 2;
    // That is (512 - 32) * 2 = 960. The loop block's own nibbles are zero, so a history cleared at
    // the wrap would give 0 here.
    EXPECT_EQ(ch().block_samples[0], first);
    EXPECT_EQ(ch().lookahead, ch().block_samples[1]);

    // The loop target's own end block loops back to itself: ENDX again.
    APU.DSPRAM[0x7C] = 0;
    ch().block_pos = 16;
    ASSERT_TRUE(AdvanceBlock(0, &ch()));
    EXPECT_EQ(ch().brr_addr, uint32_t(loop + 9 + 9));
    // Decoding the end block does not set ENDX; the bit comes when the voice leaves that block, in
    // the next advance.
    EXPECT_EQ(APU.DSPRAM[0x7C], 0);
    ch().block_pos = 16;
    ASSERT_TRUE(AdvanceBlock(0, &ch()));
    EXPECT_EQ(APU.DSPRAM[0x7C], 0x01);
    EXPECT_EQ(ch().brr_addr, uint32_t(loop + 9));
}

TEST_F(BrrTest, DirChangedDuringPlayMovesOnlyTheNextLoop)
{
    const uint16_t start = FIX_SAMPLES, loop_a = FIX_SAMPLES + 0x100, loop_b = FIX_SAMPLES + 0x200;
    set_dir_entry(0, start, loop_a);
    // The same entry in a second directory one page up.
    uint8_t *e = IAPU.RAM + (FIX_DIR_PAGE + 1) * 256;
    e[0] = uint8_t(start);
    e[1] = uint8_t(start >> 8);
    e[2] = uint8_t(loop_b);
    e[3] = uint8_t(loop_b >> 8);
    put_flat_block(start, 0x80, 1);                  // 256 each
    put_flat_block(uint16_t(start + 9), 0x83, 2);    // end + loop, 512 each
    put_flat_block(loop_a, 0x83, 3);
    put_flat_block(loop_b, 0x83, 4);                 // 1024 each

    key_on_voice(0, 0, 0x1000);
    ch().decode_pending = false;
    DecodeBlock(&ch());
    dsp_write(0x5D, FIX_DIR_PAGE + 1);
    // The block in progress and the next one come from where they were.
    EXPECT_EQ(ch().block_samples[0], 256);
    ch().block_pos = 16;
    ASSERT_TRUE(AdvanceBlock(0, &ch()));
    EXPECT_EQ(ch().block_samples[0], 512);
    EXPECT_EQ(ch().brr_addr, uint32_t(start + 18));
    // The wrap reads the loop address from the directory now in DIR.
    ch().block_pos = 16;
    ASSERT_TRUE(AdvanceBlock(0, &ch()));
    // A loop address remembered from key-on would have led to loop_a + 9 and samples of 768.
    EXPECT_EQ(ch().brr_addr, uint32_t(loop_b + 9));
    EXPECT_EQ(ch().block_samples[0], 1024);
}

TEST_F(BrrTest, KeyOnReadsTheStartAddressWithTheCurrentDir)
{
    set_dir_entry(5, 0x3456, 0x789A);
    APU.DSPRAM[0x04] = 5;
    KelPlaySample(0);
    EXPECT_EQ(ch().brr_addr, 0x3456u);
    // The address is still the block's own, not nine further on: key-on leaves the first block
    // undecoded and flags it as pending.
    EXPECT_TRUE(ch().decode_pending);
    EXPECT_EQ(ch().brr_history[0], 0);

    // A directory entry that wraps past $FFFF.
    APU.DSPRAM[0x5D] = 0xFF;
    APU.DSPRAM[0x04] = 0x3F;
    IAPU.RAM[0xFFFC] = 0x11;
    IAPU.RAM[0xFFFD] = 0x22;
    KelPlaySample(0);
    // The entry sits at 0xFF00 + 0x3F * 4 = 0xFFFC, so its start address comes from 0xFFFC and
    // 0xFFFD, low byte first: 0x11 and 0x22 make 0x2211.
    EXPECT_EQ(ch().brr_addr, 0x2211u);
}

} // namespace
