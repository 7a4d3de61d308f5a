// Marks of executed bytes, each instruction once per run of the emulation:
// the map keeps a mark until the player fades it between runs, so marking
// an instruction again in the same run changes nothing. A table of the
// length marked at each address (0 for none) stands in for the map's
// cells; an instruction longer than what its address had marked (code
// rewritten within the run) is marked again.
#pragma once

#include <cstdint>
#include <cstring>

#include "apu/access_marks.h"

extern uint8_t exec_marked_len[0x10000];

// A new run: every instruction is marked again when it next runs.
inline void exec_marks_new_run() { std::memset(exec_marked_len, 0, sizeof exec_marked_len); }

inline void mark_exec_once(uint16_t pc, int len)
{
    if (__builtin_expect(exec_marked_len[pc] >= len, 1))
        return;
    exec_marked_len[pc] = uint8_t(len);
    mark_exec_bytes(pc, len);
}
