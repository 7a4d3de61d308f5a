// Standard MIDI files, type 1: a tempo track and one track per voice at
// 480 ticks per quarter note and 120 beats per minute, so that a tick is
// 1/960 s and 32 kHz samples map to ticks exactly (3 ticks per 100).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spc/spc_notes.h"

enum { MIDI_TICKS_PER_QUARTER = 480, MIDI_TEMPO_US = 500000 };
// Events kept for the file in all (some 64 MiB); a tune that keys notes
// faster than anyone plays them for hours is cut there.
enum { MIDI_EVENTS_MAX = 1 << 22 };

// Ticks of a time in 32 kHz samples, rounded to the nearest.
inline uint64_t midi_ticks(uint64_t samples) { return (samples * 3 + 50) / 100; }

// The MIDI bend value (0..16383, 8192 = none) of a bend in semitones over
// a range of NOTE_BEND_RANGE.
int midi_bend_value(double semitones);

class MidiTracks {
public:
    // name of the tempo track; voices are named "Voice 0" ... "Voice 7".
    // At most max_events channel events are kept.
    explicit MidiTracks(const std::string &name, size_t max_events = MIDI_EVENTS_MAX);
    // One note action of voice a.voice (channel = voice).
    void add(const SpcNoteAction &a);
    // The whole file, every track ending at end_samples (or at its last
    // event, when that is later).
    std::vector<uint8_t> file(uint64_t end_samples) const;
    // Actions left out because the file had MIDI_EVENTS_MAX events.
    uint64_t dropped() const { return dropped_; }

private:
    struct Event {
        uint64_t tick;
        uint8_t bytes[3];
        uint8_t size;
    };
    std::string name_;
    std::vector<Event> track_[8];
    int bend_[8];
    int bank_[8];
    bool held_[8] = {};  // the voice's note-on is in the file
    size_t events_ = 0, max_events_;
    uint64_t dropped_ = 0;
    void put(int v, uint64_t tick, uint8_t a, uint8_t b, uint8_t c, int size);
};
