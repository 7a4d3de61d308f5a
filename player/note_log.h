// The notes the tune has played lately, per voice, for the notes view:
// the player keeps the core's note-event feed on, drains it every frame
// and turns it into notes the same way the renderer's MIDI file does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct midi_program;

enum {
    NOTE_LOG_KEPT = 96, // notes kept per voice
    NOTE_BAR_BENDS = 8, // pitch changes kept per note; later ones replace the last
};

constexpr uint64_t NOTE_STILL_SOUNDING = ~uint64_t(0);

struct note_bar {
    uint64_t start; // 32 kHz samples since the load
    uint64_t end;   // NOTE_STILL_SOUNDING while it sounds
    int key;        // MIDI key
    double bend;    // semitones from the key at the start
    int source;
    bool noise;
    // Pitch changes within the note (slides, vibrato): from bend_time[i]
    // on it sounds bend_to[i] semitones from the key.
    int bends;
    uint64_t bend_time[NOTE_BAR_BENDS];
    float bend_to[NOTE_BAR_BENDS];
};

struct note_lane {
    note_bar bars[NOTE_LOG_KEPT]; // a ring, oldest first from next - count
    int next;
    int count;
};

extern note_lane note_lanes[8];

// Before the first tune is loaded: turns the feed on.
void note_log_start();
// Every frame, after the emulation ran: takes what the feed holds (a new
// tune starts a fresh log) and turns it into notes, making at most
// NOTE_LOG_ESTIMATES base-note estimates; events that need more wait for
// the next frames.
enum { NOTE_LOG_ESTIMATES = 1 };
void note_log_update();
// Events waiting for their base notes, and the estimate work of the last
// update (KelBaseNote.work), for the tests.
size_t note_log_backlog();
uint64_t note_log_last_work();
// Forgets every note.
void note_log_clear();
// Adds one note (for the view's tests); returns it for its end to be set.
note_bar *note_lane_add(int voice, const note_bar &bar);
// A pitch change of a note: bend semitones from its key from time t on.
void note_bar_bend(note_bar *b, uint64_t t, double bend);
// The newest note of a voice, or null.
const note_bar *note_lane_last(const note_lane &lane);
// Note i of a lane's kept ones, from the oldest (0) to the newest (count - 1).
inline const note_bar &note_lane_bar(const note_lane &lane, int i)
{
    return lane.bars[(lane.next + NOTE_LOG_KEPT - lane.count + i) % NOTE_LOG_KEPT];
}

// The presets the renderer's MIDI file of the tune, played from its load
// as here, names: for the SoundFont the E key writes.
const std::vector<midi_program> &note_log_programs();
