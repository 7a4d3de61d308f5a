// Access marks: what the emulation records of every sound-RAM access, one
// 2x2-pixel cell per byte (red executed, green written, blue read) and one
// "used" flag per 256-byte page. The core owns a default buffer, so marks
// always land somewhere; the player hands in its own (memsurface_alloc) and
// displays, fades and clears it.
// Inline and unchecked: they run for nearly every emulated access.
#pragma once

#include <cstdint>
#include <cstring>

enum {
    MEMSURFACE_WIDTH = 512,
    MEMSURFACE_HEIGHT = 512,
    MEMSURFACE_PITCH = 2048,
    MEMSURFACE_BYTES = MEMSURFACE_PITCH * MEMSURFACE_HEIGHT,
};

extern uint8_t *memsurface_data; // 512 x 512 pixels, bytes R, G, B, unused
extern uint8_t used2[256];       // page read, sampled or executed this tune
// 1 where the DSP fetched sample data (BRR blocks) this tune. The map shows
// those fetches as reads; this keeps them apart for pictures of the map.
extern uint8_t sample_marks[0x10000];

// The buffer memsurface_data points to until a map is handed in, and again
// after it is taken back.
extern uint8_t memsurface_default[MEMSURFACE_BYTES];

// Program counter whose bytes were last marked as executed; the player sets
// it to 0xFFFFFFFF at every tune start.
extern uint32_t last_pc;

// Counts the times marks were taken away (the map cleared, faded or
// swapped for another buffer): a cache of what is already marked holds
// only while this stays the same.
extern uint32_t memsurface_epoch;
inline void memsurface_marks_dropped() { memsurface_epoch++; }

// Byte offset of the top-left pixel of address a's cell.
inline uint32_t memsurface_cell_offset(uint16_t a)
{
    return (uint32_t(a & 0xFF00) << 4) + (uint32_t(a & 0xFF) << 3);
}

// Pages whose row may hold cells above the fade's floor: the fade visits
// only these, and drops a page once its row has faded out.
extern uint8_t memsurface_lit[256];

inline void memsurface_light(uint16_t a, int channel)
{
    memsurface_lit[a >> 8] = 1;
    uint8_t *p = memsurface_data + memsurface_cell_offset(a) + channel;
    p[0] = 255;
    p[4] = 255;
    p[MEMSURFACE_PITCH] = 255;
    p[MEMSURFACE_PITCH + 4] = 255;
}

inline void mark_read(uint16_t a)
{
    memsurface_light(a, 2);
    used2[a >> 8] = 1;
}

// A read of sample data by the DSP.
inline void mark_sample(uint16_t a)
{
    mark_read(a);
    sample_marks[a] = 1;
}

inline void mark_write(uint16_t a)
{
    memsurface_light(a, 1);
}

// Marks the five bytes an instruction at pc can span; only pc's page counts
// as used. Always inline: the driver's loops step in several places.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void mark_exec(uint16_t pc)
{
    memsurface_light(pc, 0);
    memsurface_light(uint16_t(pc + 1), 0);
    memsurface_light(uint16_t(pc + 2), 0);
    memsurface_light(uint16_t(pc + 3), 0);
    memsurface_light(uint16_t(pc + 4), 0);
    used2[pc >> 8] = 1;
}

// mark_read of n consecutive addresses from a (n at most 256): a run of
// cells along one or two map rows, and the flags of their pages.
inline void mark_read_run(uint16_t a, int n)
{
    while (n > 0) {
        const int in_page = 256 - (a & 0xFF);
        const int run = n < in_page ? n : in_page;
        memsurface_lit[a >> 8] = 1;
        uint8_t *p = memsurface_data + memsurface_cell_offset(a) + 2;
        for (int k = 0; k < run; k++, p += 8) {
            p[0] = 255;
            p[4] = 255;
            p[MEMSURFACE_PITCH] = 255;
            p[MEMSURFACE_PITCH + 4] = 255;
        }
        used2[a >> 8] = 1;
        a = uint16_t(a + run);
        n -= run;
    }
}

// Marks the len bytes of one instruction at pc (wrapping past $FFFF); pc's
// page counts as used.
inline void mark_exec_bytes(uint16_t pc, int len)
{
    for (int i = 0; i < len; i++)
        memsurface_light(uint16_t(pc + i), 0);
    used2[pc >> 8] = 1;
}

// n bytes of sample data from a, fetched by the DSP.
inline void mark_sample_run(uint16_t a, int n)
{
    mark_read_run(a, n);
    for (int k = 0; k < n; k++)
        sample_marks[uint16_t(a + k)] = 1;
}

// mark_sample_run(a, 9) for a BRR block (a at most $FFF7, so the sample
// flags never wrap), unrolled for the usual block that stays in one page.
inline void mark_sample_block(uint16_t a)
{
    if ((a & 0xFF) > 0xF7) {
        mark_sample_run(a, 9);
        return;
    }
    memsurface_lit[a >> 8] = 1;
    uint8_t *p = memsurface_data + memsurface_cell_offset(a) + 2;
#pragma GCC unroll 9
    for (int k = 0; k < 9; k++, p += 8) {
        p[0] = 255;
        p[4] = 255;
        p[MEMSURFACE_PITCH] = 255;
        p[MEMSURFACE_PITCH + 4] = 255;
    }
    used2[a >> 8] = 1;
    std::memset(sample_marks + a, 1, 9);
}
