#include "player/scroller.h"
#include "player/player.h"

void do_scroller(int) {}
