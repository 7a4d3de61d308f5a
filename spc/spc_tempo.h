// Tempo: the timers run faster or slower while everything else keeps its
// pace, so a tune's sequence (which its driver clocks from a timer) slows
// down or speeds up, while pitch, envelopes and echo stay as they are.
// The rate is counted in quarters: 4 is the hardware's, 2 half, 8 double.
#pragma once

enum {
    SPC_TEMPO_MIN = 25,
    SPC_TEMPO_MAX = 200,
    SPC_TEMPO_STEP = 25,
    SPC_TEMPO_NORMAL = 100,
};

// Percent, rounded to the nearest step within 25..200.
void SPC_set_tempo(int percent);
int SPC_tempo();
// Percent text as the user types it: a whole number of 25..200 that is a
// multiple of 25. false otherwise.
bool SPC_parse_tempo(const char *text, int *percent);

// The timers' quarters of a tick per normal tick (4 at 100 %).
extern int spc_tempo_quarters;

// A load starts the tempo's phase afresh, so that a tune loaded again and
// run to the same point is in the same state.
void SPC_tempo_reset();

// The default model's batch of instructions and timers, at the tempo set:
// SPC_run_slices at 100 %, else SPC_run_slices_tempo.
void SPC_run_slices_timed();

// The default model's batch at a tempo other than 100 %: each slice is
// followed by as many timer steps as the quarters gathered so far make
// whole (none, one or two), with the idle fast-forward off, since it
// counts on one step per slice.
void SPC_run_slices_tempo();
