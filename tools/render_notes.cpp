/*
 * Turns the sound unit's recorded events into a table of events, a MIDI file and a SoundFont,
 * whichever are asked for. Events are drained in batches and fed to a tracker, whose note actions
 * build the tracks and presets and complete the table's waiting rows. A run goes through begin,
 * then batch as often as needed, then finish, which writes the MIDI and SoundFont data and puts
 * the outputs in place. A failure on the way abandons the outputs still open.
 */
#include "tools/render_notes.h"
#include "tools/event_rows.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "apu/registers.h"
#include "tune/safe_output.h"
#include "spc/spc_events.h"
#include "spc/spc_notes.h"
#include "apu/apu.h"
#include "dsp/brr_sample.h"
#include "spc/spc_instruments.h"
#include "tune/midi_file.h"
#include "tune/midi_tempo.h"
#include "tune/option_check.h"
#include "tune/soundfont.h"

using namespace dspreg;

const char *const notes_tsv_header =
    "time_s\tsample\tvoice\tevent\tregister\tvalue\tpitch\tsource\tnote\tcents\n";

namespace {

// Registers with one fixed number are matched whole first; the others are named by their field, so
// one name serves all voices and the voice column tells them apart.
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

// A kind not listed here is shown as a plain register write.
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

// why becomes the message for a failed output at path.
bool cannot_write(const char *path, std::string &why)
{
    why = "cannot write '" + std::string(path) + "': " + why;
    return false;
}

// "music/a.b.spc" gives "a.b": only the last extension goes. A dot in first place is kept, so
// ".spc" stays whole rather than becoming empty.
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

// Sample 48000 is shown as 1.500000 s. A key-on row is added without its note columns and holds
// back the rows after it until note_known fills them; other rows get dashes at once.
void notes_run::tsv_row(const SpcEvent &e)
{
    // Checked before formatting, so events past the cap cost only a count.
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
    // Rounding the sum keeps the cents within half a semitone: key 60 with bend 0.7 is 60.7, shown
    // as note 61 and -30 cents.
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

// The presets added by a note: their samples as sound RAM holds them now.
void notes_run::study_new_presets(const SpcNoteAction &a)
{
    // Preset i belongs to program i of the tracks. Returning early while the two lists are equally
    // long spares copying the 64 KiB of sound RAM at every note.
    if (!sf2_open || presets.size() >= tracks->programs().size())
        return;
    ram.resize(0x10000);
    SPC_sample_ram_copy(ram.data());
    while (presets.size() < tracks->programs().size()) {
        soundfont_voice v;
        v.program = tracks->programs()[presets.size()];
        v.pitch = a.pitch;
        // A noise program has no sample to study, so its preset keeps a default study.
        if (v.program.source < MIDI_NOISE_SOURCE) {
            SpcInstrument rec{};
            rec.srcn = uint8_t(v.program.source);
            // The directory page is the one in force at the time of the drain, like the RAM copy.
            rec.dir = APU.DSPRAM[DIR];
            const BrrDirEntry d = KelBrrDirEntry(ram.data(), rec.dir, rec.srcn);
            rec.start = d.start;
            rec.loop = d.loop;
            v.study = study_instrument(rec, ram.data());
        }
        presets.push_back(v);
    }
}

void notes_run::take_actions()
{
    for (const SpcNoteAction &a : actions) {
        if (tracks) {
            // The tracks take the action first, since that is what may add the program
            // study_new_presets looks for.
            tracks->add(a);
            if (a.kind == SpcNoteAction::START)
                study_new_presets(a);
        }
        // A start that is not keyed has no key-on row of its own; passing it on would fill the row
        // of another note.
        if (tsv_open && a.kind == SpcNoteAction::START && a.keyed)
            note_known(a);
    }
    actions.clear();
}

void notes_run::handle(const SpcEvent &e)
{
    // The actions are taken before this event's own row is added, so a note they complete goes to
    // an earlier key-on row, not to this one.
    tracker.feed(e, actions);
    take_actions();
    if (tsv_open)
        tsv_row(e);
}

// A full buffer may mean more events are queued, so it asks again until a batch comes back short;
// after exactly 4096 events the second call returns 0. The buffer must not be empty, or the loop
// would never end, which is why the callers check notes_wanted first.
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

// Abandons only outputs whose flag is still set, so files already committed stay. A second call
// does nothing, as the flags are down and tracks is null.
void notes_run::close_all()
{
    if (tsv_open)
        output_abandon(&tsv);
    if (midi_open)
        output_abandon(&midi);
    if (sf2_open)
        output_abandon(&sf2);
    tsv_open = midi_open = sf2_open = false;
    presets.clear();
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
    // Kept even when no notes are wanted, because batch and finish decide by it. The paths are
    // kept as pointers, so the caller's strings must last until finish.
    opts = o;
    written.clear();
    if (!notes_wanted(o))
        return true;
    events.resize(4096);
    if (o.events_path) {
        if (!output_open(&tsv, o.events_path, &why))
            return cannot_write(o.events_path, why);
        tsv_open = true;
        // The header waits in text and goes out with the first rows, or alone if none is complete.
        text = notes_tsv_header;
        rows.clear();
    }
    if (o.midi_path) {
        if (!output_open(&midi, o.midi_path, &why)) {
            close_all();
            return cannot_write(o.midi_path, why);
        }
        midi_open = true;
    }
    if (o.soundfont_path) {
        if (!output_open(&sf2, o.soundfont_path, &why)) {
            close_all();
            return cannot_write(o.soundfont_path, why);
        }
        sf2_open = true;
    }
    // The SoundFont needs the tracks as well, even without a MIDI file: its presets come from
    // their programs.
    if (o.midi_path || o.soundfont_path) {
        tracks = new MidiTracks(base_name(input));
        tracks->set_drums(o.drums);
    }
    base_notes.clear();
    tracker.reset(SPC_events_start_registers(), SpcBaseNotes::lookup, &base_notes,
                  SpcBaseNotes::unpitched);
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
    // The end time is read after the last drain; the tracker's closing actions may still complete
    // rows, so all rows are flushed only after them.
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
        // A tempo of 0, which parse_midi_tempo gives for "auto", means an estimate from the note
        // onsets.
        const double bpm =
            opts.tempo_bpm > 0 ? opts.tempo_bpm : midi_estimate_tempo(tracks->onsets()).bpm;
        const std::vector<uint8_t> bytes = tracks->file(end, midi_tempo_us(bpm));
        if (!output_write(&midi, bytes.data(), bytes.size(), &why)) {
            close_all();
            return cannot_write(opts.midi_path, why);
        }
    }
    if (sf2_open) {
        // The note lengths heard are known now: the envelopes fit them.
        for (size_t i = 0; i < presets.size(); i++)
            presets[i].program = tracks->programs()[i];
        std::vector<uint8_t> bytes;
        // When the bytes cannot be built, nothing is written and why already holds the reason.
        if (!sf2_bytes(soundfont_for_tune(base_name(opts.soundfont_path), presets), &bytes, &why) ||
            !output_write(&sf2, bytes.data(), bytes.size(), &why)) {
            close_all();
            return cannot_write(opts.soundfont_path, why);
        }
    }
    struct note_output {
        bool *open;
        output_file *file;
        const char *path;
    };
    // Pointers to the flags let the loop below clear each one as its file is committed, so
    // close_all then passes over it.
    const note_output outputs[] = {{&tsv_open, &tsv, opts.events_path},
                                   {&midi_open, &midi, opts.midi_path},
                                   {&sf2_open, &sf2, opts.soundfont_path}};
    // All are flushed before any is put in place: a full disk or device
    // says so while none of them is.
    for (const note_output &o : outputs)
        if (*o.open && !o.file->is_stdout && o.file->fp && fflush(o.file->fp) != 0) {
            // Read before close_all, whose own calls may change errno.
            why = strerror(errno);
            close_all();
            return cannot_write(o.path, why);
        }
    for (const note_output &o : outputs) {
        if (!*o.open)
            continue;
        // Only a file written through a temporary is ours to take away.
        const bool ours = !o.file->temp.empty();
        // If the second or third commit fails, the files already put in place are removed too, so
        // the run does not leave a partial set of them.
        if (!output_commit(o.file, &why)) {
            close_all();
            remove_outputs();
            return cannot_write(o.path, why);
        }
        *o.open = false;
        if (ours)
            written.push_back(o.file->target);
    }
    close_all();
    return true;
}

// A number below 20 is refused, with 400 passed on as the limit. *bpm may have been changed even
// then, so use it only when the result is true.
bool parse_midi_tempo(const char *text, double *bpm)
{
    if (std::string(text) == "auto") {
        *bpm = 0;
        return true;
    }
    return option_seconds(text, 400, bpm) && *bpm >= 20;
}

void notes_run::abort_run()
{
    close_all();
}

// Covers only files committed through a temporary, and forgets them afterwards so that a second
// call cannot delete a newer file at the same path.
void notes_run::remove_outputs()
{
    for (const std::string &p : written)
        unlink(p.c_str());
    written.clear();
}
