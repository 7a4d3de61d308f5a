// Port tool: clicks and wheel notches that change the input ports $F4-$F7.
#pragma once

#include <cstdint>

// What a button press at (x, y) in the port tool does: 1 with the port
// (0-3 for $F4-$F7) and the change (+1/-1), 0 when nothing.
int port_tool_action(int x, int y, int button, int *port, int *delta);

// 8-bit wrap: $FF + 1 = $00, $00 - 1 = $FF.
uint8_t port_add(uint8_t value, int delta);

void port_tool_click(int x, int y, int button);
