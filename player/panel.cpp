#include "player/panel.h"
#include "player/player.h"

void draw_static_panel() {}
void draw_panels() {}
