/*
 * Switches memsurface_data between a heap buffer owned here and the core's default, and resets or
 * summarises the marks kept in shared globals.
 */
#include "tune/memsurface.h"

#include <cstdlib>
#include <cstring>

static uint8_t *allocated = nullptr;

int memsurface_alloc()
{
    // A repeat call keeps the buffer it has and just clears it.
    if (!allocated) {
        allocated = static_cast<uint8_t *>(std::malloc(MEMSURFACE_BYTES));
        if (!allocated)
            return 0;
        memsurface_data = allocated;
    }
    memsurface_clear();
    return 1;
}

void memsurface_free()
{
    memsurface_marks_dropped();
    // Repointed before the free, so memsurface_data is not left on released memory.
    memsurface_data = memsurface_default;
    std::free(allocated);
    allocated = nullptr;
}

void memsurface_clear()
{
    memsurface_marks_dropped();
    std::memset(memsurface_data, 0, MEMSURFACE_BYTES);
    std::memset(used2, 0, sizeof used2);
    std::memset(memsurface_lit, 0, sizeof memsurface_lit);
    std::memset(sample_marks, 0, sizeof sample_marks);
}

void memsurface_build_mask(uint8_t mask[32])
{
    std::memset(mask, 0, 32);
    // Page 10, when used, sets bit 5 of byte 1, value 0x20.
    for (int p = 0; p < 256; p++)
        if (used2[p])
            mask[p >> 3] |= uint8_t(1u << (7 - (p & 7)));
}

int memsurface_used_pages()
{
    int n = 0;
    for (int p = 0; p < 256; p++)
        n += used2[p] != 0;
    return n;
}
