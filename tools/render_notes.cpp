#include "tools/render_notes.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "apu/registers.h"
#include "player/safe_output.h"
#include "spc/spc_events.h"
#include "spc/spc_notes.h"
#include "tools/midi_file.h"

using namespace dspreg;

const char *const notes_tsv_header =
    "time_s\tsample\tvoice\tevent\tregister\tvalue\tpitch\tsource\tnote\tcents\n";

namespace {

notes_options opts;
output_file tsv, midi;
bool tsv_open = false, midi_open = false;
SpcNoteTracker tracker;
MidiTracks *tracks = nullptr;
std::vector<SpcEvent> events;
std::vector<SpcNoteAction> actions;
std::string text;
std::vector<std::string> written;

SpcBaseNotes base_notes;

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

void tsv_row(const SpcEvent &e)
{
    char line[160];
    char voice[8], pitch[8] = "-", source[8] = "-", note[8] = "-", cents[8] = "-";
    if (e.voice < VOICE_COUNT)
        snprintf(voice, sizeof voice, "%d", e.voice);
    else
        snprintf(voice, sizeof voice, "-");
    if (e.kind == SPC_EVENT_KEY_ON && e.voice < VOICE_COUNT) {
        const uint8_t *r = tracker.regs() + e.voice * VOICE_STRIDE;
        snprintf(pitch, sizeof pitch, "$%04X", unsigned((r[PH] << 8 | r[PL]) & PITCH_MASK));
        if (tracker.plays_noise(e.voice))
            snprintf(source, sizeof source, "noise");
        else
            snprintf(source, sizeof source, "%d", r[SRCN]);
        const double m = tracker.sounding_note(e.voice);
        const int key = int(std::lround(m));
        SPC_note_name(key, note);
        snprintf(cents, sizeof cents, "%+d", int(std::lround((m - key) * 100)));
    }
    snprintf(line, sizeof line, "%.6f\t%" PRIu64 "\t%s\t%s\t%s\t$%02X\t%s\t%s\t%s\t%s\n",
             double(e.time) / 32000.0, e.time, voice, event_name(e.kind), register_name(e.reg),
             e.value, pitch, source, note, cents);
    text += line;
}

void handle(const SpcEvent &e)
{
    const size_t first = actions.size();
    tracker.feed(e, actions);
    if (tsv_open)
        tsv_row(e);
    if (tracks)
        for (size_t i = first; i < actions.size(); i++)
            tracks->add(actions[i]);
    actions.clear();
}

bool drain(std::string &why)
{
    for (;;) {
        const size_t n = SPC_events_drain(events.data(), events.size());
        for (size_t i = 0; i < n; i++)
            handle(events[i]);
        if (n < events.size())
            break;
    }
    if (tsv_open && !text.empty()) {
        if (!output_write(&tsv, text.data(), text.size(), &why)) {
            why = "cannot write '" + std::string(opts.events_path) + "': " + why;
            return false;
        }
        text.clear();
    }
    return true;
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

void close_all()
{
    if (tsv_open)
        output_abandon(&tsv);
    if (midi_open)
        output_abandon(&midi);
    tsv_open = midi_open = false;
    delete tracks;
    tracks = nullptr;
}

} // namespace

void notes_prepare(const notes_options &o)
{
    if (notes_wanted(o))
        SPC_events_enable(true);
}

bool notes_begin(const notes_options &o, const char *input, std::string &why)
{
    opts = o;
    written.clear();
    if (!notes_wanted(o))
        return true;
    events.resize(4096);
    if (o.events_path) {
        if (!output_open(&tsv, o.events_path, &why)) {
            why = "cannot write '" + std::string(o.events_path) + "': " + why;
            return false;
        }
        tsv_open = true;
        text = notes_tsv_header;
    }
    if (o.midi_path) {
        if (!output_open(&midi, o.midi_path, &why)) {
            why = "cannot write '" + std::string(o.midi_path) + "': " + why;
            close_all();
            return false;
        }
        midi_open = true;
        tracks = new MidiTracks(base_name(input));
    }
    base_notes.clear();
    tracker.reset(SPC_events_start_registers(), SpcBaseNotes::lookup, &base_notes);
    if (!drain(why)) {
        close_all();
        return false;
    }
    return true;
}

bool notes_batch(std::string &why)
{
    if (!notes_wanted(opts))
        return true;
    if (!drain(why)) {
        close_all();
        return false;
    }
    return true;
}

bool notes_finish(std::string &why)
{
    if (!notes_wanted(opts))
        return true;
    if (!drain(why)) {
        close_all();
        return false;
    }
    const uint64_t end = SPC_events_now();
    tracker.finish(end, actions);
    if (tracks)
        for (const SpcNoteAction &a : actions)
            tracks->add(a);
    actions.clear();
    if (SPC_events_dropped())
        fprintf(stderr, "auralens-render: %" PRIu64 " note events lost (the tune writes "
                        "too fast to follow)\n", SPC_events_dropped());
    if (midi_open) {
        const std::vector<uint8_t> bytes = tracks->file(end);
        if (!output_write(&midi, bytes.data(), bytes.size(), &why)) {
            why = "cannot write '" + std::string(opts.midi_path) + "': " + why;
            close_all();
            return false;
        }
    }
    if (tsv_open) {
        if (!output_commit(&tsv, &why)) {
            why = "cannot write '" + std::string(opts.events_path) + "': " + why;
            close_all();
            return false;
        }
        tsv_open = false;
        if (!tsv.temp.empty())
            written.push_back(tsv.target);
    }
    if (midi_open) {
        if (!output_commit(&midi, &why)) {
            why = "cannot write '" + std::string(opts.midi_path) + "': " + why;
            close_all();
            notes_remove_outputs();
            return false;
        }
        midi_open = false;
        if (!midi.temp.empty())
            written.push_back(midi.target);
    }
    close_all();
    return true;
}

void notes_abort()
{
    close_all();
}

void notes_remove_outputs()
{
    for (const std::string &p : written)
        unlink(p.c_str());
    written.clear();
}
