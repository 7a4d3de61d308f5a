// Core tests mark into the core's own buffer (no player map is allocated)
// and start each case from a blank map.
#pragma once

#include "apu/access_marks.h"

#include <algorithm>
#include <cstring>

inline void clear_marks()
{
    memsurface_marks_dropped();
    std::memset(memsurface_data, 0, MEMSURFACE_BYTES);
    std::memset(used2, 0, sizeof used2);
}

inline int pages_flagged()
{
    return int(std::count_if(used2, used2 + 256, [](uint8_t f) { return f != 0; }));
}
