// The renderer's note outputs: every note-shaping DSP event as a table
// (--events FILE.tsv) and the notes as a standard MIDI file (--midi
// FILE.mid), from the same pass as the sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spc/spc_events.h"
#include "spc/spc_notes.h"
#include "tools/event_rows.h"
#include "tune/midi_file.h"
#include "tune/safe_output.h"
#include "tune/soundfont.h"

struct notes_options {
    const char *events_path = nullptr;
    const char *midi_path = nullptr;
    const char *soundfont_path = nullptr; // --soundfont: the presets the MIDI file names
    bool drums = true;                    // --drums auto|off
    double tempo_bpm = 0;                 // --midi-tempo BPM; 0: estimated
};

inline bool notes_wanted(const notes_options &o)
{
    return o.events_path || o.midi_path || o.soundfont_path;
}
// A note file goes to standard output ("-"): the summary line goes elsewhere.
inline bool notes_to_stdout(const notes_options &o)
{
    return (o.events_path && std::string(o.events_path) == "-") ||
           (o.midi_path && std::string(o.midi_path) == "-") ||
           (o.soundfont_path && std::string(o.soundfont_path) == "-");
}

// Before the load: turns the event feed on when an output is wanted.
void notes_prepare(const notes_options &o);
// One render's note outputs, from begin to finish.
struct notes_run {
    notes_run() = default;
    notes_run(const notes_run &) = delete;
    notes_run &operator=(const notes_run &) = delete;
    ~notes_run() { close_all(); }

    // After the load, before the first batch: opens the outputs (under
    // temporary names) and takes the registers the tune starts from.
    bool begin(const notes_options &o, const char *input, std::string &why);
    // After every batch.
    bool batch(std::string &why);
    // After the last batch: the notes still sounding end, the files are
    // completed and put in place. On failure nothing of them is left.
    bool finish(std::string &why);
    // Removes whatever begin left, for a render that failed elsewhere.
    void abort_run();
    // Removes what finish put in place.
    void remove_outputs();

private:
    void tsv_row(const SpcEvent &e);
    void note_known(const SpcNoteAction &a);
    void flush_rows(bool all);
    bool write_text(std::string &why);
    void study_new_presets(const SpcNoteAction &a);
    void take_actions();
    void handle(const SpcEvent &e);
    bool drain(std::string &why);
    void close_all();
    bool drain_or_close(std::string &why);

    notes_options opts;
    output_file tsv, midi, sf2;
    bool tsv_open = false, midi_open = false, sf2_open = false;
    // What each preset of the file plays, studied when it is first used.
    std::vector<soundfont_voice> presets;
    std::vector<uint8_t> ram;
    SpcNoteTracker tracker;
    MidiTracks *tracks = nullptr;
    std::vector<SpcEvent> events;
    std::vector<SpcNoteAction> actions;
    std::string text;
    std::vector<std::string> written;
    // Rows wait here until every key-on among them knows its note: the note
    // starts with the registers as they are once the key-on delay is over.
    EventRows rows;
    SpcBaseNotes base_notes;
};

// --midi-tempo's value: "auto" (0) or beats per minute, 20..400.
bool parse_midi_tempo(const char *text, double *bpm);

// The table's first line.
extern const char *const notes_tsv_header;
