// Notes from the note-event feed: a key-on starts one, the voice's key-off,
// its next key-on or its envelope reaching zero ends it. Pitch changes
// within a note are bends of up to two semitones; a change beyond that
// starts a new note at the new pitch. Every sound driver ends in these
// register writes, so this needs no knowledge of the driver.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "spc/spc_events.h"

// MIDI note numbers: 69 is A4 at 440 Hz, 60 is C4.
enum { NOTE_A4 = 69, NOTE_FALLBACK_BASE = 60 };
// Bends reach this far from the note's key, in semitones.
constexpr double NOTE_BEND_RANGE = 2.0;

struct SpcNoteAction {
    enum Kind : uint8_t {
        START,   // key, bend, velocity, source
        BEND,    // bend
        END,     // key
        VOLUME,  // volume (0..127, relative to the note's start)
        PROGRAM, // source
    };
    uint8_t kind;
    uint8_t voice;
    uint64_t time; // 32 kHz samples since the load
    int key;       // the MIDI key held
    double bend;   // sounding pitch minus key, semitones
    int velocity;
    int source;
    int volume;
    bool noise;    // START: the voice plays noise
    bool keyed;    // START: from a key-on (not a note split by a slide)
    unsigned pitch; // START: the 14-bit pitch register
};

// The note (MIDI number, with fraction) that a source whose base note at
// pitch $1000 is base sounds at pitch; -1 for pitch 0.
double SPC_note_at_pitch(double base, unsigned pitch);
// Frequency in Hz of a fractional MIDI note, and back.
double SPC_note_hz(double note);
double SPC_hz_note(double hz);
// "C4", "A#3": the name of a whole MIDI key.
const char *SPC_note_name(int key, char buf[8]);

// The estimated base note of source srcn (the note it sounds at pitch
// $1000) with the sound RAM as it is now, or a NaN when unknown; ctx is
// the caller's.
typedef double (*SpcBaseNoteFn)(void *ctx, int srcn);

// Base notes of the sources the tune plays, estimated from each sample's
// own period in sound RAM as it is when first asked, and kept by the
// sample's start and loop address. A NaN where no period is found, and for
// samples beyond the first SPC_BASE_NOTES_MAX (a tune that keeps moving its
// samples would otherwise cost an estimate per key-on).
enum { SPC_BASE_NOTES_MAX = 256 };
class SpcBaseNotes {
public:
    void clear()
    {
        known_.clear();
        work_ = 0;
    }
    double of(int srcn);
    // Whether of(srcn) would estimate now (the sample it points at is not
    // known yet and there is room): for callers that spread the work.
    bool costs_estimate(int srcn) const;
    // Work of the estimates made since the clear (KelBaseNote.work).
    uint64_t work() const { return work_; }
    // For SpcNoteTracker::reset: ctx is an SpcBaseNotes.
    static double lookup(void *ctx, int srcn) { return static_cast<SpcBaseNotes *>(ctx)->of(srcn); }

private:
    std::map<uint32_t, double> known_;
    std::vector<uint8_t> ram_;
    uint64_t work_ = 0;
};

class SpcNoteTracker {
public:
    // The state at the load (SPC_events_start_registers()).
    void reset(const uint8_t regs[128], SpcBaseNoteFn base, void *ctx);
    // One event, in time order; appends what it does to notes.
    void feed(const SpcEvent &e, std::vector<SpcNoteAction> &out);
    // Ends the notes still sounding, at time.
    void finish(uint64_t time, std::vector<SpcNoteAction> &out);

    // The register file as the events fed so far left it.
    const uint8_t *regs() const { return regs_; }
    // The note voice v would sound now (fractional MIDI number), from its
    // pitch and source, or from the noise clock when it plays noise.
    double sounding_note(int v);
    bool plays_noise(int v) const;
    // The voices whose base note feeding e may ask for, as bits: those
    // sounding or about to start, and e's own. The source each would ask
    // for is source_after(e, v).
    uint8_t voices_looking_up(const SpcEvent &e) const;
    int source_after(const SpcEvent &e, int v) const;
    // Velocity a key-on of voice v would have now (1..127).
    int start_velocity(int v) const;
    bool sounding(int v) const { return voice_[v].on; }

private:
    struct Voice {
        bool on = false;
        int key = 0;
        int velocity = 0;
        double bend = 0;
        int ref_volume = 127; // volume that maps to channel volume 127
        int volume = 127;     // channel volume last sent
        int program = -1;     // program last sent
        bool pitch_pending = false;
        uint64_t pitch_time = 0;
        // Keyed on at start_time; the note starts with the registers as
        // they are when the key-on delay is over.
        bool start_pending = false;
        uint64_t start_time = 0;
    };
    uint8_t regs_[128] = {};
    Voice voice_[8];
    SpcBaseNoteFn base_ = nullptr;
    void *ctx_ = nullptr;

    int voice_volume(int v) const;
    // The 14-bit pitch register of voice v.
    unsigned pitch(int v) const;
    // Voice v's louder side relative to its note's reference volume, 0..127.
    int channel_volume(int v) const;
    // A note split by a slide (split) keeps the velocity and the reference
    // volume it started with.
    void start(int v, uint64_t t, std::vector<SpcNoteAction> &out, bool split = false);
    void end(int v, uint64_t t, std::vector<SpcNoteAction> &out);
    void repitch(int v, uint64_t t, std::vector<SpcNoteAction> &out);
    void revolume(int v, uint64_t t, std::vector<SpcNoteAction> &out);
    void flush_pending(uint64_t before, std::vector<SpcNoteAction> &out);
    void keyed_start(int v, std::vector<SpcNoteAction> &out);
};
