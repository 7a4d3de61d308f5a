// The renderer's note outputs: every note-shaping DSP event as a table
// (--events FILE.tsv) and the notes as a standard MIDI file (--midi
// FILE.mid), from the same pass as the sound.
#pragma once

#include <string>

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
// After the load, before the first batch: opens the outputs (under
// temporary names) and takes the registers the tune starts from.
bool notes_begin(const notes_options &o, const char *input, std::string &why);
// After every batch.
bool notes_batch(std::string &why);
// After the last batch: the notes still sounding end, the files are
// completed and put in place. On failure nothing of them is left.
bool notes_finish(std::string &why);
// Removes whatever notes_begin left, for a render that failed elsewhere.
void notes_abort();
// Removes what notes_finish put in place.
void notes_remove_outputs();

// --midi-tempo's value: "auto" (0) or beats per minute, 20..400.
bool parse_midi_tempo(const char *text, double *bpm);

// The table's first line.
extern const char *const notes_tsv_header;
