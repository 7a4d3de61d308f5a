// SoundFont 2.01 files of a tune's instruments, so that the MIDI file
// (tune/midi_file.h) played through any SoundFont player sounds like the
// tune: each source as a 32 kHz sample with its loop and base note, each
// envelope shape heard as the volume envelope that follows the hardware's
// rates, presets numbered as the MIDI file's programs and banks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tune/envelope_model.h"
#include "tune/instrument_export.h"
#include "tune/midi_file.h"

// Timecents of a time (the SoundFont's unit), -12000 for 1 ms or less.
int sf2_timecents(double seconds);

struct sf2_sample {
    std::string name;
    std::vector<int16_t> pcm;
    long loop_start = -1; // the loop runs to the end; -1 for a one-shot
    int root = 60;        // key the sample sounds at its own rate
    int cents = 0;        // and how far above it (-50..50)
};

struct sf2_zone {
    int sample;
    int key_lo = 0, key_hi = 127;
    sf2_envelope env;
    int root = -1; // overriding root key, -1 for the sample's
    int fine = 0;  // fine tune in cents
};

struct sf2_instrument {
    std::string name;
    std::vector<sf2_zone> zones;
};

struct sf2_preset {
    std::string name;
    int bank, program;
    int instrument;
};

struct sf2_bank {
    std::string name;
    std::vector<sf2_sample> samples;
    std::vector<sf2_instrument> instruments;
    std::vector<sf2_preset> presets;
};

// The file's bytes; false with *why when it cannot be made (too large).
bool sf2_bytes(const sf2_bank &bank, std::vector<uint8_t> *out, std::string *why);

// The sample a noise drum plays: one second of the noise generator at rate
// index rate (FLG bits 4-0), looping.
std::vector<int16_t> sf2_noise_pcm(int rate);

// What a preset of the MIDI file plays: the study of its source's sample
// (unused for noise).
struct soundfont_voice {
    midi_program program;
    instrument_study study;
    unsigned pitch = 0x1000; // a drum: the pitch it was first heard at
};

// The bank for a tune's presets: melodic presets at their banks and
// programs, drums in one kit at bank 128, program 0.
sf2_bank soundfont_for_tune(const std::string &name, const std::vector<soundfont_voice> &voices);

// What presets play, each source's sample studied in ram where the
// instruments table last found it (the player: presets from its note log).
std::vector<soundfont_voice> soundfont_voices_of(const std::vector<midi_program> &programs,
                                                 const SpcInstrumentTable &table,
                                                 const uint8_t *ram);

// The SoundFont of voices written to path through the safe output (a pipe
// or device named like it is refused); false with *why.
bool write_soundfont_file(const std::string &path, const std::string &name,
                          const std::vector<soundfont_voice> &voices, std::string *why);
