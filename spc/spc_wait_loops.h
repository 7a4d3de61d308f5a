// Wait loops, gone round without running them. A loop waits when one round
// of it, run for real, leaves registers, flags and RAM as they were and saw
// nothing that can change by itself except timer counters, all of which
// read 0: it only reads ports, counters and write-only registers, and
// writes nothing new (stack pushes of the bytes already there, a port or
// $F2 given the byte it holds). Every following round then runs the same
// while the counters it reads still read 0, so those rounds change nothing
// but time, and the timers, being brought up to a cycle only when looked
// at, need nothing either. This covers MOV A,$FD / BEQ, BBC $FD.0 to
// itself, polls through a CALL, and waits on a port (which holds still in a
// run) alike. A DSP read ends it: the DSP moves on its own.
#pragma once

#include <cstdint>

// Rounds gone round without running them since the load (a figure for
// tests and benchmarks).
extern uint64_t spc_wait_loop_rounds;

// A new tune: every loop may be tried at once.
void SPC_wait_loops_reset();

// With PC just gone back to an address at or below the instruction that
// jumped: runs one round of the loop from there for real (instructions
// that start before `end`) and, when it only waits, advances the clock by
// the whole rounds that would read 0 and start their last instruction
// before `end`. Returns after the rounds; the caller goes on from there.
void SPC_wait_loop(uint64_t end);
