// The driver's two steps, shared by SPC_update and the benchmarks: one slice
// of instructions with its execute marks, then the timers' advance.
#pragma once

#include <cstdint>

enum { SPC_SLICES_PER_BATCH = 640, SPC_SLICE_INSTRUCTIONS = 32 };

// Called at the start of every batch: the first slice of a batch always
// runs for real, so that its marks are made again after the map's fade.
void SPC_begin_batch();
// 32 instructions, or what they would leave behind. A slice that starts as
// a slice already run in this batch started (the same registers, and the
// same values in the few bytes the known slices store, all other memory
// untouched since) is replayed from what that one left; a new one is run
// and kept, and a loop inside it that changes nothing has the rest of the
// slice counted as run. Code that changes more than a few bytes runs
// plainly.
void SPC_run_slice();
// End of a slice: the register-file PC, the prescaler and the timers.
// Every SPC_run_slice is followed by this, and between SPC_begin_batch and
// the batch's end nothing else may change the sound unit.
void SPC_step_timers();

// After a slice and its timer step: when the slice was a known slice on a
// cycle of known slices that follow one another, the following slices up
// to max that would go round that cycle are accounted (instructions
// skipped, timers advanced, the state where the last of them leaves it) at
// once: up to the next move of a counter the slices read; the others may
// move meanwhile. Returns how many; 0 when none.
int SPC_skip_idle_slices(int max);

// A batch's instructions and timers: SPC_begin_batch, then 640 slices,
// each followed by its timer step, runs of repeating idle slices at once.
void SPC_run_slices();

// Off: every instruction runs (the tests compare both ways).
extern bool spc_fast_forward;
// Instructions counted as executed without being run.
extern uint64_t spc_skipped_instructions;
