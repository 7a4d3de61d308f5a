#include "player/port_tool.h"
#include "player/player.h"

void port_tool_click(int, int, int) {}
