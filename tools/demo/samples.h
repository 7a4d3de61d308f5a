// The demo's instruments, made from formulas and encoded as BRR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sample directory entries, in this order.
enum {
    SRC_LFO = 0,  // slow sine that bends the lead's pitch (also feeds the noise voice)
    SRC_LEAD = 1,
    SRC_PAD = 2,
    SRC_BASS = 3,
    SRC_KICK = 4,
    SRC_COUNT
};

// Each pitched sample holds whole cycles of this many samples, so one pitch
// table serves all of them (an octave per doubling).
enum { LEAD_PERIOD = 32, PAD_PERIOD = 64, BASS_PERIOD = 128 };

struct DemoSample {
    std::string name;
    std::vector<int16_t> pcm; // what the encoder aims at
    int loop_block;           // -1: one-shot
    std::vector<uint8_t> brr;
};

std::vector<DemoSample> make_demo_samples();
