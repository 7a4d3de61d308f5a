// Marks of executed bytes, each instruction once while the map keeps its
// marks: marking an instruction again before the map is cleared or faded
// (memsurface_epoch moves) changes nothing. A table of the length marked at
// each address (0 for none) stands in for the map's cells; an instruction
// longer than what its address had marked (code rewritten meanwhile) is
// marked again.
#pragma once

#include <cstdint>
#include <cstring>

#include "apu/access_marks.h"

extern uint8_t exec_marked[0x10000];
extern uint32_t exec_marked_epoch;
// The processor's data reads and writes, likewise: 1 where marked.
extern uint8_t data_read_marked[0x10000];
extern uint8_t data_write_marked[0x10000];

// Forgets what was marked when the map's marks were dropped since.
inline void exec_marks_check_epoch()
{
    if (__builtin_expect(exec_marked_epoch != memsurface_epoch, 0)) {
        std::memset(exec_marked, 0, sizeof exec_marked);
        std::memset(data_read_marked, 0, sizeof data_read_marked);
        std::memset(data_write_marked, 0, sizeof data_write_marked);
        exec_marked_epoch = memsurface_epoch;
    }
}

// mark_read and mark_write of the processor's data accesses, each address
// once while the map keeps its marks (exec_marks_check_epoch first).
inline void mark_read_once(uint16_t a)
{
    if (__builtin_expect(data_read_marked[a], 1))
        return;
    data_read_marked[a] = 1;
    mark_read(a);
}

inline void mark_write_once(uint16_t a)
{
    if (__builtin_expect(data_write_marked[a], 1))
        return;
    data_write_marked[a] = 1;
    mark_write(a);
}

inline void mark_exec_once(uint16_t pc, uint8_t len)
{
    if (__builtin_expect(exec_marked[pc] >= len, 1))
        return;
    exec_marked[pc] = len;
    mark_exec_bytes(pc, len);
}
