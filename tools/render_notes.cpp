#include "tools/render_notes.h"
#include "tools/event_rows.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "apu/registers.h"
#include "tune/safe_output.h"
#include "spc/spc_events.h"
#include "spc/spc_notes.h"
#include "tune/midi_file.h"

using namespace dspreg;

const char *const notes_tsv_header =
    "time_s\tsample\tvoice\tevent\tregister\tvalue\tpitch\tsource\tnote\tcents\n";

namespace {

const char *register_name(uint8_t reg)
{
    switch (reg) {
    case KON: return "KON";
    case KOF: return "KOFF";
    case FLG: return "FLG";
    case PMON: return "PMON";
    case NON: return "NON";
    case EON: return "EON";
    default: break;
    }
    switch (field_of(reg)) {
    case VOLL: return "VOLL";
    case VOLR: return "VOLR";
    case PL: return "PITCHL";
    case PH: return "PITCHH";
    case SRCN: return "SRCN";
    case ADSR1: return "ADSR1";
    case ADSR2: return "ADSR2";
    case GAIN: return "GAIN";
    case ENVX: return "ENVX";
    default: return "?";
    }
}

const char *event_name(uint8_t kind)
{
    switch (kind) {
    case SPC_EVENT_KEY_ON: return "key-on";
    case SPC_EVENT_KEY_OFF: return "key-off";
    case SPC_EVENT_SILENT: return "silent";
    default: return "write";
    }
}

// A row's note columns when it has no note.
const char *const no_note = "-\t-\t-\t-";

} // namespace

void notes_run::tsv_row(const SpcEvent &e)
{
    if (rows.full()) {
        rows.leave_out();
        return;
    }
    char line[96];
    char voice[8];
    if (e.voice < VOICE_COUNT)
        snprintf(voice, sizeof voice, "%d", e.voice);
    else
        snprintf(voice, sizeof voice, "-");
    snprintf(line, sizeof line, "%.6f\t%" PRIu64 "\t%s\t%s\t%s\t$%02X", double(e.time) / 32000.0,
             e.time, voice, event_name(e.kind), register_name(e.reg), e.value);
    const bool key_on = e.kind == SPC_EVENT_KEY_ON && e.voice < VOICE_COUNT;
    rows.add(line, key_on ? e.voice : -1, key_on ? "" : no_note);
}

// A key-on's note is known: its row is complete.
void notes_run::note_known(const SpcNoteAction &a)
{
    char tail[64], source[8], note[8];
    if (a.noise)
        snprintf(source, sizeof source, "noise");
    else
        snprintf(source, sizeof source, "%d", a.source);
    // The note as key and bend, to the nearest cent.
    const double m = a.key + a.bend;
    const int key = int(std::lround(m));
    snprintf(tail, sizeof tail, "$%04X\t%s\t%s\t%+d", a.pitch, source, SPC_note_name(key, note),
             int(std::lround((m - key) * 100)));
    rows.known(a.voice, tail);
}

// The complete rows at the front go out (all of them at the end).
void notes_run::flush_rows(bool all)
{
    rows.flush(all, no_note, text);
}

namespace {

// why becomes the message for a failed output at path.
bool cannot_write(const char *path, std::string &why)
{
    why = "cannot write '" + std::string(path) + "': " + why;
    return false;
}

std::string base_name(const char *input)
{
    const char *slash = strrchr(input, '/');
    std::string name = slash ? slash + 1 : input;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

} // namespace

// The table's text gathered so far goes out.
bool notes_run::write_text(std::string &why)
{
    if (tsv_open && !text.empty()) {
        if (!output_write(&tsv, text.data(), text.size(), &why))
            return cannot_write(opts.events_path, why);
        text.clear();
    }
    return true;
}

void notes_run::take_actions()
{
    for (const SpcNoteAction &a : actions) {
        if (tracks)
            tracks->add(a);
        if (tsv_open && a.kind == SpcNoteAction::START && a.keyed)
            note_known(a);
    }
    actions.clear();
}

void notes_run::handle(const SpcEvent &e)
{
    tracker.feed(e, actions);
    take_actions();
    if (tsv_open)
        tsv_row(e);
}

bool notes_run::drain(std::string &why)
{
    for (;;) {
        const size_t n = SPC_events_drain(events.data(), events.size());
        for (size_t i = 0; i < n; i++)
            handle(events[i]);
        if (n < events.size())
            break;
    }
    flush_rows(false);
    return write_text(why);
}

void notes_run::close_all()
{
    if (tsv_open)
        output_abandon(&tsv);
    if (midi_open)
        output_abandon(&midi);
    tsv_open = midi_open = false;
    delete tracks;
    tracks = nullptr;
}

// A failed drain leaves no output behind.
bool notes_run::drain_or_close(std::string &why)
{
    if (drain(why))
        return true;
    close_all();
    return false;
}

void notes_prepare(const notes_options &o)
{
    if (notes_wanted(o))
        SPC_events_enable(true);
}

bool notes_run::begin(const notes_options &o, const char *input, std::string &why)
{
    opts = o;
    written.clear();
    if (!notes_wanted(o))
        return true;
    events.resize(4096);
    if (o.events_path) {
        if (!output_open(&tsv, o.events_path, &why))
            return cannot_write(o.events_path, why);
        tsv_open = true;
        text = notes_tsv_header;
        rows.clear();
    }
    if (o.midi_path) {
        if (!output_open(&midi, o.midi_path, &why)) {
            close_all();
            return cannot_write(o.midi_path, why);
        }
        midi_open = true;
        tracks = new MidiTracks(base_name(input));
    }
    base_notes.clear();
    tracker.reset(SPC_events_start_registers(), SpcBaseNotes::lookup, &base_notes);
    return drain_or_close(why);
}

bool notes_run::batch(std::string &why)
{
    return !notes_wanted(opts) || drain_or_close(why);
}

bool notes_run::finish(std::string &why)
{
    if (!notes_wanted(opts))
        return true;
    if (!drain_or_close(why))
        return false;
    const uint64_t end = SPC_events_now();
    tracker.finish(end, actions);
    take_actions();
    flush_rows(true);
    if (!write_text(why)) {
        close_all();
        return false;
    }
    if (SPC_events_dropped())
        fprintf(stderr, "auralens-render: %" PRIu64 " note events lost (the tune writes "
                        "too fast to follow)\n", SPC_events_dropped());
    if (rows.left_out())
        fprintf(stderr, "auralens-render: the events table holds the first %" PRIu64
                        " events; %" PRIu64 " events after them are left out\n",
                rows.max_rows(), rows.left_out());
    if (midi_open) {
        if (tracks->dropped())
            fprintf(stderr, "auralens-render: the MIDI file holds the first %d events; %" PRIu64
                            " notes and changes after them are left out\n",
                    int(MIDI_EVENTS_MAX), tracks->dropped());
        const std::vector<uint8_t> bytes = tracks->file(end);
        if (!output_write(&midi, bytes.data(), bytes.size(), &why)) {
            close_all();
            return cannot_write(opts.midi_path, why);
        }
    }
    // Only a file put in place from a temporary is the run's to remove
    // again: standard output and devices are written in place.
    if (tsv_open) {
        const bool placed = !tsv.temp.empty();
        if (!output_commit(&tsv, &why)) {
            close_all();
            return cannot_write(opts.events_path, why);
        }
        tsv_open = false;
        if (placed)
            written.push_back(tsv.target);
    }
    if (midi_open) {
        const bool placed = !midi.temp.empty();
        if (!output_commit(&midi, &why)) {
            close_all();
            remove_outputs();
            return cannot_write(opts.midi_path, why);
        }
        midi_open = false;
        if (placed)
            written.push_back(midi.target);
    }
    close_all();
    return true;
}

void notes_run::abort_run()
{
    close_all();
}

void notes_run::remove_outputs()
{
    for (const std::string &p : written)
        unlink(p.c_str());
    written.clear();
}
