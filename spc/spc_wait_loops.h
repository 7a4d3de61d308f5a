// Timer wait loops, gone round without running them: a loop that only reads
// a timer counter until it is no longer 0 changes nothing but time while the
// counter stays 0 (each read clears a 0, the flags and register it sets are
// the same every time). The loops recognised:
//   MOV A/X/Y,$FD-$FF / BEQ back to it      (3 + 4 cycles, read in cycle 3)
//   BBC $FD-$FF.0 to itself                  (7 cycles, read in cycle 3)
// with the direct page at page 0.
#pragma once

#include <cstdint>

// A new run of windows: a loop must go round once for real in it (so that
// its marks are lit) before it is skipped.
void SPC_wait_loops_begin();

// True when the opcode can start a recognised loop; cheap, for the run loop.
inline bool SPC_wait_loop_candidate(uint8_t op) { return op == 0xE4 || op == 0xF8 || op == 0xEB || op == 0x13; }

// With PC at a candidate: when it is a recognised loop that has gone round
// in this run and whose counter reads 0 now, advances the processor by the
// whole rounds that would read 0 and whose last instruction starts before
// cycle `end`, as running them would (cycles, registers, flags, last_pc),
// and returns true. Otherwise returns false and the instruction runs.
bool SPC_wait_loop_skip(uint16_t pc, uint64_t end);
