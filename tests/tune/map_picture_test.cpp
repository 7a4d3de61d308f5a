// The still picture of the access map: every kind of access in its cell,
// sample fetches apart, the page strip, and the PNG round trip.
#include <gtest/gtest.h>

#include <cstring>

#include "apu/access_marks.h"
#include "tune/map_picture.h"
#include "tune/memsurface.h"
#include "tune/png_file.h"

namespace {

struct rgb {
    uint8_t r, g, b;
    bool operator==(const rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

rgb pixel(const std::vector<uint8_t> &pic, int x, int y)
{
    const uint8_t *p = &pic[(size_t(y) * MAP_PICTURE_WIDTH + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

// The two upper and two lower pixels of address a's cell.
void cell(const std::vector<uint8_t> &pic, uint16_t a, rgb &top, rgb &bottom)
{
    const int x = MAP_PICTURE_MAP_X + 2 * (a & 0xFF), y = 2 * (a >> 8);
    top = pixel(pic, x, y);
    bottom = pixel(pic, x, y + 1);
    EXPECT_TRUE(pixel(pic, x + 1, y) == top) << a;
    EXPECT_TRUE(pixel(pic, x + 1, y + 1) == bottom) << a;
}

} // namespace

TEST(MapPicture, EveryKindInItsCell)
{
    ASSERT_TRUE(memsurface_alloc());
    memsurface_clear();
    mark_exec(0x0400);        // $0400-$0404 red, page $04 used
    mark_read(0x0402);        // executed and read: magenta
    mark_write(0x2000);       // written only: green, page $20 not used
    mark_read(0x3000);
    mark_write(0x3000);       // read and written: cyan
    mark_sample(0x1000);      // sample fetch: blue above, orange below
    mark_sample(0x1001);
    mark_write(0x1001);       // sample and written
    mark_exec(0xFFFE);        // wraps to $0002
    // A mark that has faded still counts.
    memsurface_data[memsurface_cell_offset(0x5555) + 1] = 64;
    const std::vector<uint8_t> pic = map_picture_rgb();
    ASSERT_EQ(pic.size(), size_t(MAP_PICTURE_WIDTH) * MAP_PICTURE_HEIGHT * 3);

    const rgb K = {0, 0, 0}, R = {255, 0, 0}, G = {0, 255, 0}, B = {0, 0, 255},
              M = {255, 0, 255}, C = {0, 255, 255},
              O = {MAP_PICTURE_SAMPLE_RGB[0], MAP_PICTURE_SAMPLE_RGB[1], MAP_PICTURE_SAMPLE_RGB[2]};
    struct Case {
        uint16_t a;
        rgb top, bottom;
    };
    const Case cases[] = {
        {0x0400, R, R}, {0x0402, M, M}, {0x0404, R, R}, {0x0405, K, K}, {0x2000, G, G},
        {0x3000, C, C}, {0x1000, B, O}, {0x1001, C, O}, {0x1002, K, K}, {0xFFFF, R, R},
        {0x0002, R, R}, {0x0003, K, K}, {0x5555, G, G}, {0x0000, R, R},
    };
    for (const Case &c : cases) {
        rgb top, bottom;
        cell(pic, c.a, top, bottom);
        EXPECT_TRUE(top == c.top) << std::hex << c.a << ": " << int(top.r) << "," << int(top.g)
                                  << "," << int(top.b);
        EXPECT_TRUE(bottom == c.bottom) << std::hex << c.a;
    }
    // The strip: white for the pages read, sampled or executed ($04, $10,
    // $30, $FF; $00 and $20 were only reached by a wrap or a write).
    for (int p = 0; p < 256; p++) {
        const bool used = p == 0x04 || p == 0x10 || p == 0x30 || p == 0xFF;
        for (int k = 0; k < 4; k++) {
            const rgb s = pixel(pic, MAP_PICTURE_STRIP_X + (k & 1), 2 * p + (k >> 1));
            EXPECT_TRUE(s == (used ? rgb{255, 255, 255} : K)) << "page " << p;
        }
        EXPECT_TRUE(pixel(pic, 2, 2 * p) == K) << "gap at page " << p;
    }
    memsurface_free();
}

TEST(MapPicture, PngRoundTrip)
{
    std::vector<uint8_t> rgb(7 * 5 * 3);
    for (size_t i = 0; i < rgb.size(); i++)
        rgb[i] = uint8_t(i * 37);
    std::vector<uint8_t> png;
    ASSERT_TRUE(png_encode_rgb(png, 7, 5, rgb.data()));
    EXPECT_EQ(memcmp(png.data(), "\x89PNG", 4), 0);
    int w = 0, h = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(png_decode_rgb(png, w, h, back));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(back, rgb);
    png.resize(png.size() / 2);
    EXPECT_FALSE(png_decode_rgb(png, w, h, back));
}
