// Standard MIDI files, type 1: a tempo track and one track per voice at
// 480 ticks per quarter note. The tempo only sets how samples become ticks
// (at the default 120 beats per minute a tick is 1/960 s, 3 ticks per 100
// samples of 32 kHz), so every time stays where it was heard.
//
// Programs name the SoundFont preset that plays a note: one per source and
// envelope shape heard, program = source & 127, bank = 2 * variant + source
// / 128, the variant counting the source's shapes in the order first heard.
// Unpitched sources (noise, no clear period) can go to channel 10 instead,
// one key per source, played by the kit at bank 128.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spc/spc_notes.h"
#include "tune/envelope_model.h"

enum { MIDI_TICKS_PER_QUARTER = 480, MIDI_TEMPO_US = 500000 };
// Events kept for the file in all (some 64 MiB); a tune that keys notes
// faster than anyone plays them for hours is cut there.
enum { MIDI_EVENTS_MAX = 1 << 22 };
enum {
    MIDI_DRUM_CHANNEL = 9,   // channel 10
    MIDI_DRUM_BANK = 128,    // the SoundFont bank of a kit
    MIDI_DRUM_FIRST_KEY = 35,
    MIDI_NOISE_SOURCE = 256, // + the noise rate: the noise as a drum source
    MIDI_VARIANTS_MAX = 64,  // envelope shapes kept apart per source
};

// Ticks of a time in 32 kHz samples at 120 beats per minute, rounded.
inline uint64_t midi_ticks(uint64_t samples) { return (samples * 3 + 50) / 100; }
// The same at a tempo of tempo_us microseconds per quarter note.
uint64_t midi_ticks_at(uint64_t samples, uint32_t tempo_us);

// The MIDI bend value (0..16383, 8192 = none) of a bend in semitones over
// a range of NOTE_BEND_RANGE.
int midi_bend_value(double semitones);

// The envelope shape an envelope setting plays a note with: a direct GAIN
// is a flat level whatever its value (the velocity carries the level), as
// is a decreasing GAIN from a key-on (silent: nothing to shape).
uint16_t midi_envelope_shape(uint16_t envelope);

// One preset of the file.
struct midi_program {
    int source;        // SRCN, or MIDI_NOISE_SOURCE + noise rate
    uint16_t envelope; // midi_envelope_shape()
    bool drum;
    int bank, program; // a drum: MIDI_DRUM_BANK, 0
    int key;           // a drum: its key on channel 10
    unsigned pitch;    // the pitch register of its first note
    // Notes it played and their length in all, samples (for fitting the
    // envelope to the notes heard).
    uint64_t notes = 0, samples = 0;
};

class MidiTracks {
public:
    // name of the tempo track; voices are named "Voice 0" ... "Voice 7".
    // At most max_events channel events are kept.
    explicit MidiTracks(const std::string &name, size_t max_events = MIDI_EVENTS_MAX);
    // Unpitched notes to channel 10 (the default) or played as notes.
    void set_drums(bool on) { drums_ = on; }
    // Only the presets are kept, no events (the player's numbering, for
    // hours of play).
    void set_presets_only(bool on) { presets_only_ = on; }
    // One note action of voice a.voice.
    void add(const SpcNoteAction &a);
    // The whole file at tempo_us per quarter note, every track ending at
    // end_samples (or at its last event, when that is later). A note that
    // ends in the tick it starts, where another note starts too, is left
    // out (a key-on written twice in a row).
    std::vector<uint8_t> file(uint64_t end_samples, uint32_t tempo_us = MIDI_TEMPO_US) const;
    // Actions left out because the file had MIDI_EVENTS_MAX events.
    uint64_t dropped() const { return dropped_; }
    // The presets the notes use, in the order first used.
    const std::vector<midi_program> &programs() const { return programs_; }
    // The SoundFont envelope of preset i, fitted to its notes heard so far.
    sf2_envelope envelope_of(size_t i) const;
    // Times of the notes keyed on (32 kHz samples), in order.
    const std::vector<uint64_t> &onsets() const { return onsets_; }

private:
    struct Event {
        uint64_t time; // samples
        int64_t pair;  // a note-off: index of its note-on in the track, else -1
        uint8_t bytes[3];
        uint8_t size;
    };
    struct Held {
        bool on = false;
        int channel = 0, key = 0, program = -1, velocity = 127;
        uint64_t start = 0;
        size_t event = 0; // the note-on's index in the track
        uint64_t key_on = 0; // the note's key-on (a note split by a slide: the first's)
        uint16_t setting = 0; // the envelope setting it was keyed with
        std::vector<envelope_change> changes; // since the key-on
    };
    // A note whose sound a SoundFont envelope started at its own start does
    // not follow: the expression makes up the difference.
    struct Shaped {
        int voice, program, velocity;
        uint16_t setting;
        uint64_t key_on, start, end;
        std::vector<envelope_change> changes;
    };
    std::vector<Shaped> shaped_;
    void put_expression(std::vector<Event> &out, const Shaped &n,
                        const std::vector<sf2_envelope> &envelopes) const;
    std::string name_;
    std::vector<Event> track_[8];
    int bend_[8];
    int bank_[8];
    int program_[8];
    int volume_[8]; // channel volume last sent
    Held held_[8];
    bool drums_ = true;
    bool presets_only_ = false;
    bool drum_program_sent_[8] = {};
    size_t events_ = 0, max_events_;
    uint64_t dropped_ = 0;
    std::vector<midi_program> programs_;
    std::vector<uint64_t> onsets_;
    void put(int v, uint64_t time, uint8_t a, uint8_t b, uint8_t c, int size);
    int program_for(int source, uint16_t envelope, bool drum, unsigned pitch);
};
