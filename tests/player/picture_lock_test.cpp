// With the emulation in the audio thread, the panel, the port tool and the
// map display touch emulated state only inside the audio lock.
//
// SDL's lock is replaced here by stand-ins that play the audio thread: just
// before the lock is granted it leaves one state, right after the unlock it
// changes everything again. Whatever the main thread reads or writes outside
// the lock therefore shows up as the wrong value.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <functional>

#include "apu/apu.h"
#include "player/args.h"
#include "player/font.h"
#include "player/map_display.h"
#include "tune/memsurface.h"
#include "player/panel.h"
#include "player/player.h"
#include "player/port_tool.h"
#include "spc/spc.h"
#include "screen_fixture.h"

using namespace screen_fixture;

static int lock_depth, lock_count;
static std::function<void()> before_lock, after_unlock;

void SDL_LockAudio(void)
{
    if (before_lock)
        before_lock();
    lock_depth++;
    lock_count++;
}

void SDL_UnlockAudio(void)
{
    lock_depth--;
    if (after_unlock)
        after_unlock();
}

class PictureLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(prepare_panels());
        memset(APU.OutPorts, 0, sizeof APU.OutPorts);
        memsurface = SDL_CreateRGBSurfaceFrom(memsurface_data, 512, 512, 32, 2048,
                                              0xFF, 0xFF00, 0xFF0000, 0);
        ASSERT_NE(memsurface, nullptr);
        g_dump_addr = 0x2000;
        g_dump_locked = 0;
        g_mouse_addr = 0;
        g_play_time = 300;
        audio_samples_written = 0;
        last_pc = 0;
        g_cfg_update_in_callback = 1;
        lock_depth = lock_count = 0;
    }
    void TearDown() override
    {
        before_lock = after_unlock = nullptr;
        g_cfg_update_in_callback = 0;
        SDL_FreeSurface(memsurface);
        memsurface = nullptr;
        free_screen();
    }
};

TEST_F(PictureLock, PortChangeInsideTheLock)
{
    struct { int x, y, button, port; uint8_t granted, want; } cases[] = {
        {580 + 8 * 1 + 3, 390, SDL_BUTTON_LEFT, 0, 0x20, 0x21},
        {580 + 8 * 9 + 3, 390, SDL_BUTTON_LEFT, 1, 0x00, 0xFF},
        {580 + 8 * 17 + 3, 500, SDL_BUTTON_WHEELUP, 3, 0xFF, 0x00},
    };
    for (auto &c : cases) {
        uint8_t *b = IAPU.RAM + 0xF4 + c.port;
        *b = 0x10;
        int seen = -1;
        before_lock = [&] { *b = c.granted; };
        after_unlock = [&] {
            seen = *b;
            *b = 0x99;
        };
        lock_count = 0;
        port_tool_click(c.x, c.y, c.button);
        EXPECT_EQ(lock_count, 1) << "port " << c.port;
        EXPECT_EQ(lock_depth, 0);
        EXPECT_EQ(seen, c.want) << "port " << c.port;
    }
}

TEST_F(PictureLock, PanelReadsInsideTheLock)
{
    before_lock = [] {
        last_pc = 0x1234;
        IAPU.RAM[0xF4] = 0xAB;
        APU.OutPorts[0] = 0xCD;
        APU.DSPRAM[0x00] = 0xFF;  // voice 0 left volume: a full bar
        IAPU.RAM[0x2000] = 0x77;
        mark_write(0x2000);
    };
    after_unlock = [] {
        last_pc = 0x0a0a;
        IAPU.RAM[0xF4] = 0x00;
        APU.OutPorts[0] = 0x00;
        APU.DSPRAM[0x00] = 0x00;
        IAPU.RAM[0x2000] = 0x00;
        memsurface_clear();
    };
    draw_panels();
    EXPECT_GE(lock_count, 1);
    EXPECT_EQ(lock_depth, 0);
    const Uint32 w = color_screen_white;
    EXPECT_TRUE(shows(112, 30, "PC: $1234  ", w));
    EXPECT_TRUE(shows(580, 388, " +AB- +00- +00- +00-", w));
    EXPECT_TRUE(shows(580, 396, "  CD   00   00   00", w));
    EXPECT_TRUE(shows(584, 229, "77", SDL_MapRGB(screen->format, 127, 254, 127)));
    int yellow = 0;
    for (int x = 554; x < 780; x++)
        yellow += pixel_at(x, 132) == color_screen_yellow;
    EXPECT_EQ(yellow, 226);
}

TEST_F(PictureLock, MapFadeBlitAndPagesInsideTheLock)
{
    before_lock = [] { mark_read(0x1234); };
    after_unlock = [] { mark_read(0x5678); };
    draw_memory_map();
    EXPECT_GE(lock_count, 1);
    EXPECT_EQ(lock_depth, 0);
    // $1234 was marked before the lock: faded once and copied.
    EXPECT_EQ(pixel_at(16 + 2 * 0x34, 40 + 2 * 0x12), 0x0000FEu);
    EXPECT_EQ(memsurface_data[memsurface_cell_offset(0x1234) + 2], 254);
    EXPECT_EQ(pixel_at(13, 40 + 2 * 0x12), color_screen_white);
    // $5678 came after the unlock: not faded, not copied, not counted.
    EXPECT_EQ(memsurface_data[memsurface_cell_offset(0x5678) + 2], 255);
    EXPECT_EQ(pixel_at(16 + 2 * 0x78, 40 + 2 * 0x56), 0u);
    EXPECT_EQ(pixel_at(13, 40 + 2 * 0x56), 0u);
    unsigned char want[32] = {0};
    want[0x12 >> 3] = 0x80 >> (0x12 & 7);
    EXPECT_EQ(0, memcmp(g_mask, want, 32));
    EXPECT_TRUE(shows(16, 554, "Blocks used:   1/256 (0.4%)  ", color_screen_white));
}
