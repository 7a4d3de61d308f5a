/*
 * Marks reads, writes and executions at chosen addresses, then checks the pixel map, the page
 * flags in used2 and the 32-byte mask of flagged pages. An address's low byte picks its column and
 * its high byte its row, and its cell is a square of 2 by 2 pixels. This state is global, so a
 * test that counts lit bytes or pages needs a blank start from memsurface_alloc or
 * memsurface_clear. The later tests change the buffer under the marks and compare a run of reads
 * with single reads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tune/memsurface.h"

namespace {

// There is no teardown here, so the map stays allocated after a test; the handover test below
// therefore begins by freeing it.
class MemSurface : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(memsurface_alloc()); }
};

// Channel values of the four pixels of a's cell.
void expect_cell(uint16_t a, int channel, uint8_t value)
{
    // A row is 2048 bytes: 256 cells of two pixels of four bytes. For 0x40FF x is 510 and y is
    // 128, so channel 1 of the first pixel is byte 128 * 2048 + 510 * 4 + 1 = 264185.
    uint32_t x = 2u * (a & 0xFF), y = 2u * (a >> 8);
    for (uint32_t dy = 0; dy < 2; dy++)
        for (uint32_t dx = 0; dx < 2; dx++)
            EXPECT_EQ(memsurface_data[(y + dy) * 2048 + (x + dx) * 4 + channel], value)
                << "address " << a << " channel " << channel;
}

// Counts over the whole map, so a mark that strays to another cell or channel is noticed. One kind
// of access to one address gives 4.
int lit_bytes()
{
    int n = 0;
    for (int i = 0; i < MEMSURFACE_BYTES; i++)
        n += memsurface_data[i] != 0;
    return n;
}

TEST_F(MemSurface, ReadMarksBlueAndFlagsPage)
{
    mark_read(0x00F3);
    expect_cell(0x00F3, 2, 255);
    expect_cell(0x00F3, 0, 0);
    expect_cell(0x00F3, 1, 0);
    EXPECT_EQ(used2[0], 1);
    EXPECT_EQ(memsurface_used_pages(), 1);
    EXPECT_EQ(lit_bytes(), 4);
}

TEST_F(MemSurface, WriteOnlyPageStaysUnflagged)
{
    for (int a = 0x4000; a < 0x4100; a++)
        mark_write(uint16_t(a));
    expect_cell(0x4000, 1, 255);
    expect_cell(0x40FF, 1, 255);
    EXPECT_EQ(used2[0x40], 0);
    uint8_t mask[32];
    memsurface_build_mask(mask);
    for (uint8_t b : mask)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(lit_bytes(), 256 * 4);
}

// The five cells wrap at 16 bits, but the flag goes to the page of the start address alone: page
// 0x00 has three lit cells and stays unflagged.
TEST_F(MemSurface, ExecWrapsAndFlagsOnlyItsOwnPage)
{
    mark_exec(0xFFFE);
    for (uint16_t a : {0xFFFE, 0xFFFF, 0x0000, 0x0001, 0x0002})
        expect_cell(a, 0, 255);
    expect_cell(0x0003, 0, 0);
    expect_cell(0xFFFD, 0, 0);
    EXPECT_EQ(used2[0xFF], 1);
    EXPECT_EQ(used2[0x00], 0);
    EXPECT_EQ(memsurface_used_pages(), 1);
    EXPECT_EQ(lit_bytes(), 5 * 4);
}

TEST_F(MemSurface, ChannelsAddUpAndFourthByteStaysZero)
{
    mark_exec(0x1234);
    mark_read(0x1234);
    mark_write(0x1234);
    for (int ch = 0; ch < 3; ch++)
        expect_cell(0x1234, ch, 255);
    expect_cell(0x1234, 3, 0);
}

TEST_F(MemSurface, MaskBitOrder)
{
    // A page's byte is page / 8, and its bit counts down from the top: page 0x09 is byte 1, bit
    // 0x80 >> 1 = 0x40.
    struct Case {
        int page;
        int byte;
        uint8_t value;
    } cases[] = {{0x00, 0, 0x80}, {0xFF, 31, 0x01}, {0x09, 1, 0x40}, {0x87, 16, 0x01}};
    for (const Case &c : cases) {
        memsurface_clear();
        mark_read(uint16_t(c.page << 8 | 0x42));
        uint8_t mask[32];
        // The pattern makes a byte that memsurface_build_mask leaves unwritten fail the comparison
        // with 0.
        memset(mask, 0xAA, sizeof mask);
        memsurface_build_mask(mask);
        for (int i = 0; i < 32; i++)
            EXPECT_EQ(mask[i], i == c.byte ? c.value : 0) << "page " << c.page << " byte " << i;
    }
}

TEST_F(MemSurface, ClearForgetsEverything)
{
    // A step of 0x101 moves on one page and one column, so the 256 starts fall on 256 different
    // pages.
    for (int a = 0; a < 0x10000; a += 0x101)
        mark_exec(uint16_t(a));
    EXPECT_GT(memsurface_used_pages(), 200);
    memsurface_clear();
    EXPECT_EQ(memsurface_used_pages(), 0);
    EXPECT_EQ(lit_bytes(), 0);
    // Every page flagged gives 256 and a full mask.
    for (int p = 0; p < 256; p++)
        mark_read(uint16_t(p << 8));
    EXPECT_EQ(memsurface_used_pages(), 256);
    uint8_t mask[32];
    memsurface_build_mask(mask);
    for (uint8_t b : mask)
        EXPECT_EQ(b, 0xFF);
}

// Marks work with or without the player's map: before it is allocated and
// after it is freed they land in the core's own buffer, never in freed
// memory, and the allocated map starts blank.
TEST(MemSurfaceHandover, MarksFollowTheBufferInUse)
{
    memsurface_free();
    ASSERT_EQ(memsurface_data, memsurface_default);
    mark_exec(0xFFFE);
    mark_write(0x4000);
    EXPECT_EQ(memsurface_default[memsurface_cell_offset(0x4000) + 1], 255);

    ASSERT_TRUE(memsurface_alloc());
    ASSERT_NE(memsurface_data, memsurface_default);
    EXPECT_EQ(lit_bytes(), 0);
    EXPECT_EQ(memsurface_used_pages(), 0);
    mark_read(0x1234);
    EXPECT_EQ(memsurface_data[memsurface_cell_offset(0x1234) + 2], 255);
    // Shows that the mark went to the allocated map alone, and that the 255 expected here after
    // the free below can come only from the second mark.
    EXPECT_EQ(memsurface_default[memsurface_cell_offset(0x1234) + 2], 0);

    memsurface_free();
    EXPECT_EQ(memsurface_data, memsurface_default);
    mark_read(0x1234);
    EXPECT_EQ(memsurface_default[memsurface_cell_offset(0x1234) + 2], 255);
}

// A run of reads (a BRR block's nine bytes) marks exactly what reading its
// bytes one by one marks, also across a page and at the top of memory.
TEST(Memsurface, ReadRunMarksLikeSingleReads)
{
    ASSERT_TRUE(memsurface_alloc());
    // The run at 0x10F9 ends at 0x1101, the one at 0x20FF leaves a single byte on its first page,
    // and the one at 0xFFF7 ends exactly at 0xFFFF.
    const struct {
        uint16_t at;
        int n;
    } runs[] = {{0x1000, 9}, {0x10F9, 9}, {0x20FF, 9}, {0xFFF7, 9}, {0x3000, 1}, {0x3080, 256}};
    for (const auto &r : runs) {
        memsurface_clear();
        for (int k = 0; k < r.n; k++)
            mark_read(uint16_t(r.at + k));
        // Both ways of marking write the same global arrays, so the first result is copied before
        // the clear.
        std::vector<uint8_t> map(memsurface_data, memsurface_data + MEMSURFACE_BYTES);
        std::vector<uint8_t> pages(used2, used2 + 256), lit(memsurface_lit, memsurface_lit + 256);
        memsurface_clear();
        mark_read_run(r.at, r.n);
        SCOPED_TRACE(r.at);
        EXPECT_TRUE(map == std::vector<uint8_t>(memsurface_data, memsurface_data + MEMSURFACE_BYTES));
        EXPECT_TRUE(pages == std::vector<uint8_t>(used2, used2 + 256));
        EXPECT_TRUE(lit == std::vector<uint8_t>(memsurface_lit, memsurface_lit + 256));
    }
}

} // namespace
