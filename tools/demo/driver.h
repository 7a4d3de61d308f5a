// The demo's sound driver: the SPC700 program that plays the song, written
// with the emitter, plus the tables it reads.
//
// The program sets the DSP up from a register table, starts timer 0 and then
// waits on its counter. Every tick it fades the master volume in, lets the
// last drum hit fall away and releases the pad before a chord change; every
// sixth tick it plays one step: a byte from each of this bar's lead, bass
// and drum patterns, the chord on steps 0 and 8, then one KOF and one KON
// write. At each bar it reads port 0 as a signed transposition, writes the
// bar number to port 0 (and the step to port 1), and looks the bar's
// patterns up in the song table.
//
// Sound RAM, as the access map shows it: $00-$DF variables, $0100 stack,
// then code, tables, sequence, sample directory and samples in pages of
// their own (DriverLayout), and the echo buffer far above them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/demo/song.h"
#include "tools/demo/spc700_emitter.h"

// Voice allocation.
enum {
    LFO_VOICE = 0,   // silent; its output bends the lead's pitch
    LEAD_VOICE = 1,
    BASS_VOICE = 2,
    PAD_VOICE = 3,   // 3, 4, 5
    KICK_VOICE = 6,
    NOISE_VOICE = 7, // snare and hats
};

// Timer 0 runs at 8000 Hz / TIMER_TARGET; the song moves one step (a
// sixteenth note) every TICKS_PER_STEP ticks: 50 Hz, 0.12 s, 125 BPM.
enum { TIMER_TARGET = 160, TICKS_PER_STEP = 6 };

struct DriverLayout {
    uint16_t code = 0x0200;    // program
    uint16_t tables = 0x0800;  // pitch table, drum sounds, DSP set-up
    uint16_t sequence = 0x0A00; // song rows, chords and patterns
    // Sample directory, followed in its page by the samples: the synthesiser
    // reads the directory without marking it, so a page of its own would
    // look unused in a mask.
    uint8_t dir_page = 0x10;
    uint8_t echo_page = 0x80;  // echo buffer, EDL * 2 KiB from here
    uint8_t echo_delay = 15;   // 15 * 16 ms = 240 ms, an eighth note
};

// DSP registers the driver writes at start, in order.
std::vector<std::pair<uint8_t, uint8_t>> driver_dsp_setup(const DriverLayout &layout);

// Emits the program at layout.code (entry label "start") and its tables.
// Also defines the labels "code_end", "tables_end", "song", "sequence_end".
void emit_driver(Emitter &e, const Song &song, const DriverLayout &layout);
