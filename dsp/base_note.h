// The note a sample sounds when played at pitch $1000 (one source value per
// 32 kHz output sample), found from the sample's own period. Notes are
// numbered as in MIDI: A4 = 440 Hz = 69, middle C = C4 = 60.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    BASE_NOTE_RATE = 32000,
    BASE_NOTE_PITCH_UNITY = 0x1000,
};

// Why an estimate is doubtful (bits of KelBaseNote.doubts).
enum : unsigned {
    BASE_NOTE_NO_LOOP = 1u << 0,    // one-shot: measured on a decaying sound
    BASE_NOTE_SHORT_LOOP = 1u << 1, // loop under 32 values: period = loop / k, k a guess
    BASE_NOTE_NOISY = 1u << 2,      // no clear repetition (noise, drums)
    BASE_NOTE_TOO_SHORT = 1u << 3,  // too few values to measure
    BASE_NOTE_SILENT = 1u << 4,     // nothing but silence
    BASE_NOTE_VERY_HIGH = 1u << 5,  // period under 10 values (above 3.2 kHz): hiss and
                                    // cymbals repeat at such lags too
};

struct KelBaseNote {
    bool found;      // a period was found (it may still be doubtful)
    unsigned doubts; // BASE_NOTE_* bits; 0 = reliable
    double period;   // source values per cycle
    double hz;       // BASE_NOTE_RATE / period
    double note;     // fractional note number of hz
    double clarity;  // 0..1: how closely the sound repeats at that period
    uint64_t work;   // value pairs compared: at most BASE_NOTE_WORK_MAX
};

// The most value pairs one estimate compares, whatever the sample's length.
enum : uint64_t { BASE_NOTE_WORK_MAX = uint64_t(8192) * 2048 };

// pcm: the decoded sample; loop_start: index of the first value of the
// looped part (the looped part runs to the end), or -1 for a one-shot.
// Looped samples are measured on their loop taken as a circle; one-shots on
// their body after the attack (a quarter second of it). A long loop is
// measured on its first part, four cycles of the lowest pitch found, so the
// work is bounded.
KelBaseNote KelEstimateBaseNote(const int16_t *pcm, size_t count, long loop_start);

// Nearest note name and its offset: "C#4+12" ("A4+0", "G-1-49"). Fits 8
// bytes. A note outside -1..10 octaves is written as "?".
void KelNoteText(double note, char *out, size_t size);
// The nearest whole note and the cents from it (-50..+50).
void KelNoteSplit(double note, int *whole, int *cents);

// The note sounded by a sample whose base note is base_note at the 14-bit
// pitch register value pitch (0 gives -inf: check pitch > 0 first).
double KelSoundingNote(double base_note, int pitch);
