#include "player/port_tool.h"

#include <SDL.h>

#include "apu/apu.h"
#include "player/args.h"
#include "player/audio.h"
#include "player/geometry.h"
#include "player/player.h"

// Character columns of " +%02X- +%02X- +%02X- +%02X-": port k has its "+"
// at 5k + 1, its digits at 5k + 2 and 5k + 3, its "-" at 5k + 4.
int port_tool_action(int x, int y, int button, int *port, int *delta)
{
    if (x < PORT_TOOL_X || y < PORT_TOOL_Y)
        return 0;
    int c = (x - PORT_TOOL_X) / 8;
    int row = (y - PORT_TOOL_Y) / 8;
    int k = c / 5, pos = c % 5;
    if (k > 3)
        return 0;
    if (button == SDL_BUTTON_LEFT && row == 1 && (pos == 1 || pos == 4)) {
        *port = k;
        *delta = pos == 1 ? 1 : -1;
        return 1;
    }
    // The wheel acts over the digits on any row of the tool.
    if ((button == SDL_BUTTON_WHEELUP || button == SDL_BUTTON_WHEELDOWN) &&
        (pos == 2 || pos == 3)) {
        *port = k;
        *delta = button == SDL_BUTTON_WHEELUP ? 1 : -1;
        return 1;
    }
    return 0;
}

uint8_t port_add(uint8_t value, int delta)
{
    return uint8_t(value + delta);
}

void port_tool_click(int x, int y, int button)
{
    int port, delta;
    if (!port_tool_action(x, y, button, &port, &delta))
        return;
    audio_lock_guard lock(g_cfg_update_in_callback);
    uint8_t *b = IAPU.RAM + 0xF4 + port;
    *b = port_add(*b, delta);
}
