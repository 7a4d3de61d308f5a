// Information panel: the formatted lines, bar and marker geometry, the hex
// dump's addressing and colours, and a drawn frame.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>

#include "apu/apu.h"
#include "player/args.h"
#include "player/font.h"
#include "tune/memsurface.h"
#include "player/panel.h"
#include "player/player.h"
#include "spc/spc.h"
#include "screen_fixture.h"

using namespace screen_fixture;

TEST(PicturePanel, PcLine)
{
    char buf[32];
    format_pc_line(buf, sizeof buf, 0x0a1f);
    EXPECT_STREQ(buf, "PC: $0a1f  ");
    format_pc_line(buf, sizeof buf, 0);
    EXPECT_STREQ(buf, "PC: $0000  ");
    // Before the first check: no digits, and the same width, so it neither
    // reaches the mouse address at x 200 nor leaves old digits behind.
    format_pc_line(buf, sizeof buf, 0xFFFFFFFFu);
    EXPECT_EQ(std::string(buf).find_first_of("0123456789abcdefABCDEF", 4), std::string::npos);
    EXPECT_EQ(std::string(buf).rfind("PC: ----", 0), 0u);
    EXPECT_EQ(strlen(buf), 11u);
}

TEST(PicturePanel, ClockLine)
{
    struct { int elapsed, limit; const char *text; } cases[] = {
        {125, 300, "Time....: 2:05 / 5:00"},
        {0, 3600, "Time....: 0:00 / 60:00"},
        {59, 61, "Time....: 0:59 / 1:01"},
        {6000, 150, "Time....: 100:00 / 2:30"},
    };
    char buf[64];
    for (auto &c : cases) {
        format_clock_line(buf, sizeof buf, c.elapsed, c.limit);
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(PicturePanel, BarsAndMarkers)
{
    struct { int value, width; } bars[] = {{0x00, 0}, {0x80, 113}, {0xFF, 226}, {0x01, 0}};
    for (auto &b : bars)
        EXPECT_EQ(level_bar_width(b.value, 800), b.width) << b.value;
    // The pitch is not masked to 14 bits: $4000 lies past $3FFF, not at 0.
    struct { int pitch, x; } marks[] = {{0, 554}, {0x1000, 610}, {0x3FFF, 779},
                                        {0x4000, 780}, {0xFFFF, 1457}};
    for (auto &m : marks)
        EXPECT_EQ(pitch_marker_x(m.pitch, 800), m.x) << m.pitch;
}

TEST(PicturePanel, DumpWrapsAtTopOfMemory)
{
    EXPECT_EQ(dump_address(0xFFF8, 0, 0), 0xFFF8);
    EXPECT_EQ(dump_address(0xFFF8, 0, 7), 0xFFFF);
    EXPECT_EQ(dump_address(0xFFF8, 1, 0), 0x0000);
    EXPECT_EQ(dump_address(0xFFF8, 2, 0), 0x0008);
    EXPECT_EQ(dump_address(0xFFF8, 15, 7), 0x0077);
    EXPECT_EQ(dump_address(0xFFFC, 0, 7), 0x0003);
}

TEST(PicturePanel, DumpColourIsPaleMapColour)
{
    struct { uint8_t cell[3], rgb[3]; } cases[] = {
        {{0, 0, 0}, {127, 127, 127}},
        {{255, 0, 0}, {254, 127, 127}},
        {{64, 255, 64}, {159, 254, 159}},
        {{255, 255, 255}, {254, 254, 254}},
    };
    for (auto &c : cases) {
        uint8_t rgb[3];
        dump_color(c.cell, rgb);
        EXPECT_EQ(0, memcmp(rgb, c.rgb, 3)) << int(c.cell[0]) << "," << int(c.cell[1]);
    }
}

class PicturePanelFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(prepare_panels());
        g_dump_addr = 0;
        g_dump_locked = 0;
        g_play_time = 300;
        audio_samples_written = 0;
    }
    void TearDown() override
    {
        free_screen();
    }
};

TEST_F(PicturePanelFrame, BarsMarkersAndStaleErase)
{
    APU.DSPRAM[0x00] = 0x80;  // voice 0 left volume
    APU.DSPRAM[0x11] = 0xFF;  // voice 1 right volume
    APU.DSPRAM[0x27] = 0x40;  // voice 2 GAIN
    APU.DSPRAM[0x32] = 0xFF;  // voice 3 pitch $3FFF
    APU.DSPRAM[0x33] = 0x3F;
    APU.DSPRAM[0x42] = 0x00;  // voice 4 pitch $4000, past the 14 bits
    APU.DSPRAM[0x43] = 0x40;
    draw_panels();
    EXPECT_EQ(count_colour(780, 53 + 32, 5, 5, color_screen_white), 25);
    EXPECT_EQ(count_colour(554, 53 + 32, 5, 5, color_screen_white), 0);
    EXPECT_EQ(count_colour(554, 132, 226, 2, color_screen_yellow), 113 * 2);
    EXPECT_EQ(count_colour(554, 145, 226, 2, color_screen_cyan), 226 * 2);
    EXPECT_EQ(count_colour(554, 158, 226, 2, color_screen_magenta), 64 * 226 / 255 * 2);
    EXPECT_EQ(count_colour(779, 53 + 24, 5, 5, color_screen_white), 25);
    EXPECT_EQ(count_colour(554, 53, 5, 5, color_screen_white), 25);       // voice 0, pitch 0

    // The next frame's black fill removes the old bar and marker.
    APU.DSPRAM[0x00] = 0x10;
    APU.DSPRAM[0x32] = APU.DSPRAM[0x33] = 0;
    draw_panels();
    EXPECT_EQ(count_colour(554, 132, 226, 2, color_screen_yellow), 14 * 2);
    EXPECT_EQ(count_colour(600, 53 + 24, 200, 5, color_screen_white), 0);
}

TEST_F(PicturePanelFrame, DumpColoursAndLock)
{
    g_dump_addr = 0xFFF8;
    IAPU.RAM[0xFFF8] = 0x88;
    IAPU.RAM[0x0000] = 0x88;
    mark_exec(0xFFF8);  // lights $FFF8-$FFFC red; $FFF8 reaches line 0 byte 0
    draw_panels();
    Uint32 pale_red = SDL_MapRGB(screen->format, 254, 127, 127);
    Uint32 grey = SDL_MapRGB(screen->format, 127, 127, 127);
    EXPECT_GT(count_colour(584, 229, 16, 8, pale_red), 0);
    EXPECT_EQ(count_colour(584, 229, 16, 8, grey), 0);
    // Line 1 starts at $0000 (the wrap), untouched: grey.
    EXPECT_GT(count_colour(584, 238, 16, 8, grey), 0);
    EXPECT_EQ(count_colour(584, 238, 16, 8, pale_red), 0);
    EXPECT_EQ(count_colour(728, 220, 48, 8, color_screen_red), 0);

    g_dump_locked = 1;
    draw_panels();
    EXPECT_GT(count_colour(728, 220, 48, 8, color_screen_red), 0);
    g_dump_locked = 0;
    draw_panels();
    EXPECT_EQ(count_colour(728, 220, 48, 8, color_screen_red), 0);
}

// Hex-dump text that has not changed since the last frame is not drawn
// again; a changed byte or colour is, and so is everything after the
// window is cleared for a tune.
TEST_F(PicturePanelFrame, DumpRedrawsOnlyWhatChanged)
{
    g_dump_addr = 0x0200;
    IAPU.RAM[0x0200] = 0x11;
    IAPU.RAM[0x0201] = 0x22;
    draw_panels();
    const Uint32 grey = SDL_MapRGB(screen->format, 127, 127, 127);
    ASSERT_GT(count_colour(584, 229, 16, 8, grey), 0);
    // Paint over bytes 0 and 1 of line 0: only a redraw would erase it.
    SDL_Rect blot0 = {584, 229, 16, 8}, blot1 = {604, 229, 16, 8};
    SDL_FillRect(screen, &blot0, color_screen_yellow);
    SDL_FillRect(screen, &blot1, color_screen_yellow);
    IAPU.RAM[0x0201] = 0x23;
    draw_panels();
    EXPECT_EQ(count_colour(584, 229, 16, 8, color_screen_yellow), 16 * 8);
    EXPECT_EQ(count_colour(604, 229, 16, 8, color_screen_yellow), 0);
    // A fresh mark changes byte 0's colour.
    mark_read(0x0200);
    draw_panels();
    EXPECT_EQ(count_colour(584, 229, 16, 8, color_screen_yellow), 0);
    SDL_FillRect(screen, &blot1, color_screen_yellow);
    draw_static_panel();
    draw_panels();
    EXPECT_EQ(count_colour(604, 229, 16, 8, color_screen_yellow), 0);
}

TEST_F(PicturePanelFrame, PcLineStaysLeftOfMouseAddress)
{
    // The "A" of the mouse address at x 200 must survive the PC line drawn
    // after it, before and after the first check of the tune.
    const unsigned char *glyph = font_getChar('A');
    int a_pixels = 0;
    for (int r = 0; r < 7; r++)
        a_pixels += __builtin_popcount(glyph[r]);
    g_mouse_addr = 0x1234;
    for (uint32_t pc : {0xFFFFFFFFu, 0x0a1fu}) {
        last_pc = pc;
        draw_panels();
        EXPECT_EQ(count_colour(200, 30, 8, 8, color_screen_white), a_pixels) << pc;
    }
    EXPECT_GT(count_colour(152, 30, 32, 8, color_screen_white), 0);  // the digits
}

TEST_F(PicturePanelFrame, StaticPanelTexts)
{
    static char name[] = "tune.spc";
    g_real_filename = name;
    snprintf(g_tag.title, sizeof g_tag.title, "Title of the tune");
    snprintf(g_tag.game, sizeof g_tag.game, "Game");
    snprintf(g_tag.dumper, sizeof g_tag.dumper, "Someone");
    snprintf(g_tag.comment, sizeof g_tag.comment, "%s", "Thirty two characters of comment");
    spc_config.echo = 1;
    spc_config.interpolation = 0;
    g_cfg_autowritemask = 1;
    g_cfg_ignoretagtime = 0;
    g_cfg_defaultsongtime = 180;
    draw_static_panel();
    const Uint32 w = color_screen_white;
    EXPECT_TRUE(shows(540, 420, "      - Info -", w));
    EXPECT_TRUE(shows(540, 428, "Filename: tune.spc", w));
    EXPECT_TRUE(shows(540, 436, "Title...: Title of the tune", w));
    EXPECT_TRUE(shows(540, 444, "Game....: Game", w));
    EXPECT_TRUE(shows(540, 452, "Dumper..: Someone", w));
    // Cut at the window's edge after 32 characters.
    EXPECT_TRUE(shows(540, 460, "Comment.: Thirty two characters of comment", w));
    EXPECT_EQ(count_colour(796, 460, 4, 8, w), 0);
    EXPECT_TRUE(shows(540, 476, "Echo....: On", w));
    EXPECT_FALSE(shows(540, 476, "Echo....: Off", w));
    EXPECT_TRUE(shows(540, 484, "Interp. : Off", w));
    EXPECT_TRUE(shows(540, 492, "Autowrite mask.: Yes", w));
    EXPECT_TRUE(shows(540, 500, "Ignore tag time: No", w));
    EXPECT_TRUE(shows(540, 508, "Default time...: 180", w));
    EXPECT_TRUE(shows(540, 380, "     - Port tool -", w));

    // With hardware timing the switches do not apply.
    spc_config.accurate = 1;
    draw_static_panel();
    EXPECT_TRUE(shows(540, 476, "Echo....: by tune", w));
    EXPECT_TRUE(shows(540, 484, "Interp. : hardware", w));
    spc_config.accurate = 0;
}

TEST_F(PicturePanelFrame, FrameTexts)
{
    IAPU.RAM[0xF4] = 0x01;
    IAPU.RAM[0xF5] = 0xAB;
    IAPU.RAM[0xF6] = 0x00;
    IAPU.RAM[0xF7] = 0xFF;
    APU.OutPorts[0] = 0x12;
    APU.OutPorts[3] = 0x9C;
    APU.OutPorts[1] = APU.OutPorts[2] = 0;
    IAPU.RAM[0x0100] = 0x5A;
    g_mouse_addr = 0xBEEF;
    g_dump_addr = 0x0100;
    last_pc = 0x0a1f;
    audio_samples_written = 125 * 44100 + 100;
    g_play_time = 300;
    draw_panels();
    const Uint32 w = color_screen_white;
    EXPECT_TRUE(shows(200, 30, "Addr mouse: $BEEF", w));
    EXPECT_TRUE(shows(112, 30, "PC: $0A1F  ", w));
    EXPECT_TRUE(shows(536, 42, "Voices pitchs:", w));
    EXPECT_TRUE(shows(536, 51 + 8 * 7, "7:", w));
    EXPECT_TRUE(shows(536, 123, "Voices volumes:", w));
    EXPECT_TRUE(shows(664, 123, "Left", color_screen_yellow));
    EXPECT_TRUE(shows(700, 123, "Right", color_screen_cyan));
    EXPECT_TRUE(shows(744, 123, "Gain", color_screen_magenta));
    EXPECT_TRUE(shows(536, 132 + 10 * 7, "7:", w));
    EXPECT_TRUE(shows(536, 220, "  - Mouseover Hexdump -", w));
    EXPECT_TRUE(shows(536, 229, "0100: ", w));
    EXPECT_TRUE(shows(536, 229 + 9 * 15, "0178: ", w));
    EXPECT_TRUE(shows(584, 229, "5A", SDL_MapRGB(screen->format, 127, 127, 127)));
    EXPECT_TRUE(shows(540, 388, " APU:", w));
    EXPECT_TRUE(shows(540, 396, "SNES:", w));
    EXPECT_TRUE(shows(580, 388, " +01- +AB- +00- +FF-", w));
    EXPECT_TRUE(shows(580, 396, "  12   00   00   9C", w));
    EXPECT_TRUE(shows(540, 468, "Time....: 2:05 / 5:00", w));
}
