// Access map display: page counter, mask line, fading, and one drawn frame.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>

#include "player/map_display.h"
#include "player/mask_file.h"
#include "tune/memsurface.h"
#include "player/player.h"
#include "screen_fixture.h"

using namespace screen_fixture;

static std::string blocks_line(int pages)
{
    char buf[64];
    format_blocks_used(buf, sizeof buf, pages);
    return buf;
}

TEST(PictureMap, BlocksUsedLine)
{
    struct { int pages; const char *text; } cases[] = {
        {0, "Blocks used:   0/256 (0.0%)  "},
        {1, "Blocks used:   1/256 (0.4%)  "},
        {12, "Blocks used:  12/256 (4.7%)  "},
        {256, "Blocks used: 256/256 (100.0%)  "},
    };
    for (auto &c : cases)
        EXPECT_EQ(blocks_line(c.pages), c.text) << c.pages;
}

static std::string mask_line_for(const int *pages, int n)
{
    memsurface_clear();
    for (int i = 0; i < n; i++)
        used2[pages[i]] = 1;
    unsigned char mask[32];
    memsurface_build_mask(mask);
    char hex[65];
    mask_to_hex(hex, mask);
    return hex;
}

TEST(PictureMap, MaskLine)
{
    ASSERT_TRUE(memsurface_alloc());
    int first = 0x00, last = 0xFF, mixed[] = {0x00, 0x09, 0xFE};
    EXPECT_EQ(mask_line_for(&first, 1), "80" + std::string(62, '0'));
    EXPECT_EQ(mask_line_for(&last, 1), std::string(62, '0') + "01");
    EXPECT_EQ(mask_line_for(mixed, 3),
              "8040" + std::string(56, '0') + "0002");
    EXPECT_EQ(mask_line_for(nullptr, 0), std::string(64, '0'));
}

TEST(PictureMap, FadeStopsAtFloor)
{
    uint8_t buf[5] = {255, 65, 64, 0, 100};
    for (int frame = 1; frame <= 300; frame++) {
        fade_bytes(buf, sizeof buf);
        if (frame == 190) {
            EXPECT_EQ(buf[0], 65);
        }
        if (frame == 191) {
            EXPECT_EQ(buf[0], 64);
        }
    }
    EXPECT_EQ(buf[0], 64);
    EXPECT_EQ(buf[1], 64);
    EXPECT_EQ(buf[2], 64);
    EXPECT_EQ(buf[3], 0);   // never touched stays black
    EXPECT_EQ(buf[4], 64);
}

TEST(PictureMap, FadeArraysCoversWholeMap)
{
    ASSERT_TRUE(memsurface_alloc());
    mark_read(0x0000);
    mark_exec(0xFFFF);  // last cell of the buffer, and the first ones
    for (int i = 0; i < 191; i++)
        fade_arrays();
    uint8_t *last = memsurface_data + memsurface_cell_offset(0xFFFF);
    EXPECT_EQ(last[0], 64);
    EXPECT_EQ(last[MEMSURFACE_PITCH + 4], 64);
    EXPECT_EQ(last[1], 0);
    EXPECT_EQ(memsurface_data[2], 64);
    EXPECT_EQ(memsurface_data[0], 64);  // pc+1 wrapped onto $0000
}

// The fade visits only the rows of pages that were marked, and lets a page
// go once its row is down at the floor.
TEST(PictureMap, FadeVisitsOnlyLitPages)
{
    ASSERT_TRUE(memsurface_alloc());
    mark_write(0x4010);
    // A bright byte that no mark put there: its page is not visited.
    uint8_t *stray = memsurface_data + memsurface_cell_offset(0x7020);
    stray[0] = 200;
    EXPECT_EQ(memsurface_lit[0x40], 1);
    EXPECT_EQ(memsurface_lit[0x70], 0);
    for (int i = 0; i < 190; i++)
        fade_arrays();
    EXPECT_EQ(memsurface_data[memsurface_cell_offset(0x4010) + 1], 65);
    EXPECT_EQ(memsurface_lit[0x40], 1);
    fade_arrays();
    EXPECT_EQ(memsurface_data[memsurface_cell_offset(0x4010) + 1], 64);
    EXPECT_EQ(memsurface_lit[0x40], 0);
    EXPECT_EQ(stray[0], 200);
    // A new mark lights the page again.
    mark_read(0x4011);
    EXPECT_EQ(memsurface_lit[0x40], 1);
    fade_arrays();
    EXPECT_EQ(memsurface_data[memsurface_cell_offset(0x4011) + 2], 254);
    EXPECT_EQ(memsurface_data[memsurface_cell_offset(0x4010) + 1], 64);
    memsurface_clear();
    EXPECT_EQ(memsurface_lit[0x40], 0);
}

// One drawn frame: the blit lands at (16, 40), used pages get a strip
// square, written-only pages do not, and g_mask follows the page flags.
TEST(PictureMap, DrawsMapStripAndMask)
{
    ASSERT_TRUE(memsurface_alloc());
    ASSERT_NE(make_screen(), nullptr);
    memsurface = SDL_CreateRGBSurfaceFrom(memsurface_data, 512, 512, 32, 2048,
                                          0xFF, 0xFF00, 0xFF0000, 0);
    ASSERT_NE(memsurface, nullptr);
    color_screen_white = SDL_MapRGB(screen->format, 255, 255, 255);
    color_screen_black = 0;

    mark_read(0x1234);
    mark_write(0x4000);
    draw_memory_map();

    // $1234: cell x = 2 * $34, y = 2 * $12, faded once to 254 blue.
    EXPECT_EQ(pixel_at(screen, 16 + 2 * 0x34, 40 + 2 * 0x12), 0x0000FEu);
    EXPECT_EQ(pixel_at(screen, 17 + 2 * 0x34, 41 + 2 * 0x12), 0x0000FEu);
    EXPECT_EQ(pixel_at(screen, 16, 40 + 2 * 0x40), 0x00FE00u);
    EXPECT_EQ(pixel_at(screen, 13, 40 + 2 * 0x12), color_screen_white);
    EXPECT_EQ(pixel_at(screen, 14, 41 + 2 * 0x12), color_screen_white);
    EXPECT_EQ(pixel_at(screen, 13, 40 + 2 * 0x40), 0u);
    unsigned char want[32] = {0};
    want[0x12 >> 3] = 0x80 >> (0x12 & 7);
    EXPECT_EQ(0, memcmp(g_mask, want, 32));

    // Some text was drawn in both lines below the map.
    int lit_counter = 0, lit_mask = 0;
    for (int x = 16; x < 16 + 8 * 31; x++)
        for (int y = 0; y < 8; y++) {
            lit_counter += pixel_at(screen, x, 554 + y) == color_screen_white;
            lit_mask += pixel_at(screen, x, 563 + y) == color_screen_white;
        }
    EXPECT_GT(lit_counter, 0);
    EXPECT_GT(lit_mask, 0);

    SDL_FreeSurface(memsurface);
    memsurface = nullptr;
    free_screen();
}
