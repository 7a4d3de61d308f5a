#include "player/mask_file.h"
#include "player/player.h"

void write_mask(const unsigned char *) {}
