// The beat of a tune from its key-on times, so that a sequencer's bars
// line up with the music: the notes' onsets are taken as points on a grid,
// the grid's step is the longest spacing that nearly all onsets share (a
// phase-coherence search over steps of 40 ms to 1.5 s), and the beat is
// that step doubled or halved into 90..180 beats per minute (game music runs
// fast: 160 is more often right than 80).
#pragma once

#include <cstdint>
#include <vector>

struct midi_tempo_guess {
    double bpm;       // beats per minute (120 when there is too little to go on)
    double step_s;    // the grid's step found, seconds (0: none)
    double coherence; // how closely the onsets keep to it, 0..1
};

// onsets: 32 kHz sample times, in order.
midi_tempo_guess midi_estimate_tempo(const std::vector<uint64_t> &onsets);
// Microseconds per quarter note of a tempo in beats per minute.
uint32_t midi_tempo_us(double bpm);
