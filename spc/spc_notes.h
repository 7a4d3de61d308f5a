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
        VOLUME,  // volume: channel volume 0..127 from the voice's louder side
        PROGRAM, // source
        PAN,     // volume: pan 0 (left) .. 127 (right), 64 centre
        ECHO,    // volume: echo send 0..127 (0 when the voice's echo bit is clear)
        ENVELOPE, // envelope: the setting rewritten within the note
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
    uint16_t envelope; // START, ENVELOPE: the envelope setting the note sounds
                       // with, as spc_instrument_envelope() encodes it
    uint8_t noise_rate; // START: the noise clock's rate index (FLG)
    bool unpitched;    // START: noise, or a source whose base note is doubtful as
                       // a pitch (no clear repetition)
};

// Velocity and the channel volumes are amplitudes through a square law, as
// synthesisers read them (40 log10(v / 127) dB): the value for a gain of
// 0..1.
int SPC_midi_level(double gain);
// The level, 0..1, an envelope setting heads for from a key-on: ADSR and
// the increasing ramps the top, a direct GAIN its level, the decreasing
// ramps the zero every key-on starts from.
double SPC_envelope_target(uint8_t adsr1, uint8_t gain);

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
// Whether source srcn has no pitch of its own (its base note is doubtful as
// noise); ctx is the caller's.
typedef bool (*SpcUnpitchedFn)(void *ctx, int srcn);

// A base note beyond the notes a sampler plays (a hiss measured at a very
// short period) folded by octaves into C0..B8, so its notes keep their pitch
// class and stay on the keyboard.
double SPC_fold_base_note(double note);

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
    // The estimate's doubts (BASE_NOTE_* bits) for the sample srcn plays now.
    unsigned doubts_of(int srcn);
    // For SpcNoteTracker::reset: ctx is an SpcBaseNotes.
    static double lookup(void *ctx, int srcn) { return static_cast<SpcBaseNotes *>(ctx)->of(srcn); }
    static bool unpitched(void *ctx, int srcn);

private:
    struct Known {
        double note;
        unsigned doubts;
    };
    std::map<uint32_t, Known> known_;
    Known find(int srcn);
    std::vector<uint8_t> ram_;
    uint64_t work_ = 0;
};

class SpcNoteTracker {
public:
    // The state at the load (SPC_events_start_registers()).
    void reset(const uint8_t regs[128], SpcBaseNoteFn base, void *ctx,
               SpcUnpitchedFn unpitched = nullptr);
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
    // Voice v's pan now (0..127) and echo send (0..127).
    int pan(int v) const;
    int echo_send(int v) const;
    bool sounding(int v) const { return voice_[v].on; }

private:
    struct Voice {
        bool on = false;
        int key = 0;
        int velocity = 0;
        double bend = 0;
        int volume = 127;     // channel volume last sent
        int pan = 64;         // pan last sent
        uint16_t envelope = 0; // envelope setting last sent
        int echo = 0;         // echo send last sent
        int program = -1;     // program last sent
        bool pitch_pending = false;
        uint64_t pitch_time = 0;
        bool volume_pending = false;
        uint64_t volume_time = 0;
        // Keyed on at start_time; the note starts with the registers as
        // they are when the key-on delay is over.
        bool start_pending = false;
        uint64_t start_time = 0;
    };
    uint8_t regs_[128] = {};
    Voice voice_[8];
    SpcBaseNoteFn base_ = nullptr;
    SpcUnpitchedFn unpitched_ = nullptr;
    void *ctx_ = nullptr;

    // Whether voice v's envelope, as set now, is heard from a key-on.
    bool audible(int v) const;
    double target(int v) const;
    void send(int v, uint8_t kind, int value, int &last, uint64_t t, std::vector<SpcNoteAction> &out);
    void recontrol(int v, uint64_t t, std::vector<SpcNoteAction> &out);
    // The 14-bit pitch register of voice v.
    unsigned pitch(int v) const;
    // Voice v's volume as a channel volume, 0..127.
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
