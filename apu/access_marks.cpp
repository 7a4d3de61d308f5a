#include "apu/access_marks.h"

uint8_t memsurface_default[MEMSURFACE_BYTES];
uint8_t *memsurface_data = memsurface_default;
uint8_t used2[256];
