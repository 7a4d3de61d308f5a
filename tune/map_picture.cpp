/*
 * Renders the marks held in memsurface_data, used2 and sample_marks into a fresh RGB buffer
 * without changing them, so it has to run before memsurface_clear wipes them.
 */
#include "tune/map_picture.h"

#include "apu/access_marks.h"

std::vector<uint8_t> map_picture_rgb()
{
    // The zero fill leaves the gap column and the strip pixels of unused pages black, since
    // nothing is put there.
    std::vector<uint8_t> rgb(size_t(MAP_PICTURE_WIDTH) * MAP_PICTURE_HEIGHT * 3, 0);
    auto put = [&](int x, int y, const uint8_t *c) {
        uint8_t *p = &rgb[(size_t(y) * MAP_PICTURE_WIDTH + size_t(x)) * 3];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    };
    static const uint8_t white[3] = {255, 255, 255};
    for (int page = 0; page < 256; page++)
        if (used2[page])
            for (int k = 0; k < 4; k++)
                put(MAP_PICTURE_STRIP_X + (k & 1), 2 * page + (k >> 1), white);
    for (uint32_t a = 0; a < 0x10000; a++) {
        // Any mark left in a channel counts, however far it has faded.
        const uint8_t *cell = memsurface_data + memsurface_cell_offset(uint16_t(a));
        const uint8_t top[3] = {uint8_t(cell[0] ? 255 : 0), uint8_t(cell[1] ? 255 : 0),
                                uint8_t(cell[2] ? 255 : 0)};
        const uint8_t *bottom = sample_marks[a] ? MAP_PICTURE_SAMPLE_RGB : top;
        // Address $1234 gives x = 3 + 2 * 52 = 107 and y = 2 * 18 = 36.
        const int x = MAP_PICTURE_MAP_X + 2 * int(a & 0xFF), y = 2 * int(a >> 8);
        put(x, y, top);
        put(x + 1, y, top);
        put(x, y + 1, bottom);
        put(x + 1, y + 1, bottom);
    }
    return rgb;
}
