// The demo tune: chords, bass line, melody and drums, as the sequence
// tables the sound driver reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum { STEPS_PER_BAR = 16 };

// Melodic step bytes: 0 holds what sounds, 1 releases it, anything else is a
// pitch-table index to play.
enum : uint8_t { EVT_HOLD = 0, EVT_OFF = 1, EVT_FIRST_NOTE = 2 };

// Drum step bytes: one bit per instrument. Snare, open hat and closed hat
// share the noise voice; the first of them in this order wins.
enum : uint8_t { DRUM_KICK = 1, DRUM_SNARE = 2, DRUM_HAT = 4, DRUM_OPEN_HAT = 8 };

// Chord byte that keeps the chord already sounding.
enum : uint8_t { CHORD_HOLD = 0xFF };

enum { PITCH_TABLE_SIZE = 128 };

struct SongRow {
    uint8_t lead, bass, drums, chord_a, chord_b; // chord_b starts at step 8
};

struct Song {
    std::vector<std::vector<uint8_t>> lead, bass, drums; // 16 steps each
    std::vector<std::array<uint8_t, 3>> chords;          // pad voices 3, 4, 5
    std::vector<SongRow> rows;                            // one per bar
    int loop_row = 0;
    std::vector<std::string> errors;
};

// Pitch register value for each index: index k sounds MIDI note k + 12 on a
// sample of 32-sample cycles (at $1000 such a cycle plays at 1000 Hz).
std::vector<uint16_t> pitch_table();

// Pitch-table index that sounds MIDI note midi on a sample with the given
// cycle length; -1 when out of range.
int note_index(int midi, int period);

// "C5", "G#3", "Bb4" to a MIDI note number (C4 = 60); -1 when malformed.
int parse_note(const std::string &name);

// 16 whitespace-separated tokens: a note name starts a note, "-" holds,
// "." releases. Returns false with a message in err when malformed.
bool parse_melody(const std::string &text, int period, std::vector<uint8_t> &out,
                  std::string &err);

// 16 tokens made of K (kick), S (snare), h (closed hat), o (open hat), or "-".
bool parse_drums(const std::string &text, std::vector<uint8_t> &out, std::string &err);

Song make_demo_song();
