// Port tool: which press changes which input port, and the 8-bit wrap.
#include <gtest/gtest.h>

#include <SDL.h>

#include "apu/apu.h"
#include "player/args.h"
#include "player/port_tool.h"

// x of character column c of the port rows.
static int col(int c) { return 580 + 8 * c + 3; }

TEST(PicturePort, ColumnMapping)
{
    const int L = SDL_BUTTON_LEFT, UP = SDL_BUTTON_WHEELUP, DOWN = SDL_BUTTON_WHEELDOWN;
    struct { int x, y, button, hit, port, delta; } cases[] = {
        // "+" and "-" of each port on the APU row (y 388-395)
        {col(1), 388, L, 1, 0, +1}, {col(4), 395, L, 1, 0, -1},
        {col(6), 390, L, 1, 1, +1}, {col(9), 390, L, 1, 1, -1},
        {col(11), 390, L, 1, 2, +1}, {col(14), 390, L, 1, 2, -1},
        {col(16), 390, L, 1, 3, +1}, {col(19), 390, L, 1, 3, -1},
        // spaces and digits do nothing for a left click
        {col(0), 390, L, 0, 0, 0}, {col(2), 390, L, 0, 0, 0},
        {col(5), 390, L, 0, 0, 0}, {col(20), 390, L, 0, 0, 0},
        // the "+" off the APU row: title row and SNES row
        {col(1), 387, L, 0, 0, 0}, {col(1), 396, L, 0, 0, 0},
        // other buttons on a "+"
        {col(1), 390, SDL_BUTTON_RIGHT, 0, 0, 0}, {col(1), 390, SDL_BUTTON_MIDDLE, 0, 0, 0},
        // the wheel over the digits, any row of the tool
        {col(2), 390, UP, 1, 0, +1}, {col(3), 380, DOWN, 1, 0, -1},
        {col(7), 599, UP, 1, 1, +1}, {col(8), 450, DOWN, 1, 1, -1},
        {col(12), 396, UP, 1, 2, +1}, {col(13), 396, DOWN, 1, 2, -1},
        {col(17), 390, UP, 1, 3, +1}, {col(18), 390, DOWN, 1, 3, -1},
        // the wheel over "+", "-" or past the last port
        {col(1), 390, UP, 0, 0, 0}, {col(4), 390, DOWN, 0, 0, 0},
        {col(22), 390, UP, 0, 0, 0},
        // outside the tool
        {579, 390, L, 0, 0, 0}, {col(2), 379, UP, 0, 0, 0},
    };
    for (auto &c : cases) {
        int port = -1, delta = 0;
        int hit = port_tool_action(c.x, c.y, c.button, &port, &delta);
        EXPECT_EQ(hit, c.hit) << c.x << "," << c.y << " button " << c.button;
        if (hit && c.hit) {
            EXPECT_EQ(port, c.port) << c.x << "," << c.y;
            EXPECT_EQ(delta, c.delta) << c.x << "," << c.y;
        }
    }
}

TEST(PicturePort, EightBitWrap)
{
    EXPECT_EQ(port_add(0xFF, +1), 0x00);
    EXPECT_EQ(port_add(0x00, -1), 0xFF);
    EXPECT_EQ(port_add(0x7F, +1), 0x80);
}

// Clicks change the sound-RAM bytes $F4-$F7 only, in either run mode.
TEST(PicturePort, ClicksChangeInputPorts)
{
    ASSERT_TRUE(KelInitAPU());
    for (int mode : {0, 1}) {
        g_cfg_update_in_callback = mode;
        IAPU.RAM[0xF4] = 0x10;
        IAPU.RAM[0xF5] = 0x00;
        IAPU.RAM[0xF7] = 0xFF;
        APU.OutPorts[1] = 0x55;
        for (int i = 0; i < 3; i++)
            port_tool_click(col(7), 500, SDL_BUTTON_WHEELUP);
        port_tool_click(col(4), 390, SDL_BUTTON_LEFT);
        port_tool_click(col(16), 390, SDL_BUTTON_LEFT);
        port_tool_click(col(5), 390, SDL_BUTTON_LEFT);
        EXPECT_EQ(IAPU.RAM[0xF4], 0x0F);
        EXPECT_EQ(IAPU.RAM[0xF5], 0x03);
        EXPECT_EQ(IAPU.RAM[0xF7], 0x00);
        EXPECT_EQ(IAPU.RAM[0xF3], 0x00);
        EXPECT_EQ(IAPU.RAM[0xF8], 0x00);
        EXPECT_EQ(APU.OutPorts[1], 0x55);
    }
    g_cfg_update_in_callback = 0;
}
