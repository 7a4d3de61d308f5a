#include "player/map_display.h"
#include "player/player.h"

void draw_memory_map() {}
