// auralens-render: plays an SPC file through the emulation core, without
// window or sound card, and writes what it produces as a WAV file.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <initializer_list>
#include <map>
#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

#include "apu/apu.h"
#include "tune/id666.h"
#include "tune/fade.h"
#include "tune/id666_full.h"
#include "tune/instrument_export.h"
#include "tune/memsurface.h"
#include "tune/option_check.h"
#include "tune/options.h"
#include "tune/play_time.h"
#include "tune/safe_output.h"
#include "tune/standard_fds.h"
#include "tune/tune_files.h"
#include "spc/spc.h"
#include "spc/spc_stream.h"
#include "spc/spc_tempo.h"
#include "tools/render_jobs.h"
#include "tools/render_notes.h"
#include "tools/render_rate.h"
#include "tools/render_study.h"
#include "tools/render_window.h"

namespace {

// Zero stays free for success, which is also what --help returns. Running out of memory in prepare
// shares EXIT_INPUT, and a length or start that gives no valid window counts as EXIT_USAGE.
enum {
    EXIT_USAGE = 1,
    EXIT_INPUT = 2,
    EXIT_OUTPUT = 3,
};

enum { WAV_HEADER_BYTES = 44, MAX_SECONDS = 86400, JOBS_MAX = 256 };

struct render_options {
    double seconds = -1;
    int default_time = 300;
    int extra_time = 0;
    bool ignore_tag_time = false;
    SpcConfig config;
    const char *mask_path = nullptr;
    double start = 0;
    int64_t fade_ms = FADE_FROM_TAG;
    bool no_fade = false;
    int tempo = SPC_TEMPO_NORMAL;
    const char *instruments_dir = nullptr;
    study_options study;
    notes_options notes;
    const char *input = nullptr;
    const char *output = nullptr;
    // --jobs: many inputs, each to its own files in out_dir.
    int jobs = 1;
    const char *out_dir = nullptr;
    std::vector<const char *> inputs;
};

// A refused value's message; false.
bool refused(const char *name, const char *text)
{
    fprintf(stderr, "auralens-render: %s\n", invalid_value(name, text).c_str());
    return false;
}

// The options, their help lines and where each value goes in o.
option_table render_options_table(render_options *o)
{
    option_table t;
    t.program = "auralens-render";
    t.usage_head = "Usage: auralens-render [options] INPUT.spc OUTPUT.wav\n"
                   "       auralens-render [options] --out-dir DIR [--jobs N] INPUT.spc...\n"
                   "\n"
                   "Renders an SPC file to a 16-bit stereo WAV file (44100 Hz by default).\n"
                   "\n"
                   "Options:\n";
    t.usage_tail = "\n"
                   "OUTPUT.wav may be - for standard output; the summary line then goes to the\n"
                   "error stream.\n";
    const auto voices = [](uint8_t *to) {
        return [to](const char *arg) {
            uint8_t bits = 0;
            std::string why;
            if (!parse_voice_list(arg, bits, why)) {
                fprintf(stderr, "auralens-render: %s\n", why.c_str());
                return false;
            }
            *to |= bits;
            return true;
        };
    };
    t.options = {
        opt_seconds("seconds", &o->seconds, MAX_SECONDS,
                    " --seconds N         Seconds to render (default: the play time the player\n"
                    "                     would use: tag length or default time, plus extra time,\n"
                    "                     plus the fade)\n"),
        opt_seconds("start", &o->start, MAX_SECONDS,
                    " --start S           Begin the output S seconds into the tune (the tune still\n"
                    "                     runs from its start; the output is the end of a longer\n"
                    "                     render, frame for frame)\n"),
        opt_millis("fade", &o->fade_ms, FADE_MAX_SECONDS,
                   " --fade S            Fade out over S seconds after the play time (default: the\n"
                   "                     tag's fade, else none)\n"),
        opt_flag("no_fade", &o->no_fade, " --no_fade           No fade: full level up to the end\n"),
        opt_integer("tempo", &o->tempo, SPC_TEMPO_MIN, SPC_TEMPO_MAX,
                    " --tempo P           Tempo in percent, 25 to 200 in steps of 25 (the timers'\n"
                    "                     rate: the sequence speeds up or slows, pitch stays)\n",
                    nullptr, SPC_TEMPO_STEP),
        opt_integer("default_time", &o->default_time, INT32_MIN, INT32_MAX,
                    " --default_time t    Play time when the file has no tag time (default: 300)\n"),
        opt_flag("ignore_tag_time", &o->ignore_tag_time,
                 " --ignore_tag_time   Ignore the time from the tag and use the default time\n"),
        opt_integer("extra_time", &o->extra_time, INT32_MIN, INT32_MAX,
                    " --extra_time t      Seconds added to the tag or default time\n"),
        opt_flag("interpolation", &o->config.interpolation,
                 " --interpolation     Use sound interpolation\n"),
        opt_flag("echo", &o->config.echo, " --echo              Enable echo\n"),
        opt_flag("accurate", &o->config.accurate,
                 " --accurate          Hardware timing and the hardware DSP (32 kHz, resampled);\n"
                 "                     --echo and --interpolation then have no effect\n"),
        opt_integer("rate", &o->config.rate, RENDER_RATE_MIN, RENDER_RATE_MAX,
                    " --rate HZ           Output rate, 8000 to 192000 (default: 44100); with\n"
                    "                     --accurate, 32000 writes the DSP's own samples\n",
                    "8000 to 192000 Hz"),
        opt_text("mask", &o->mask_path,
                 " --mask FILE         Write the 32-byte mask of the pages used while rendering\n"),
        opt_call("mute", voices(&o->study.mute),
                 " --mute LIST         Leave these voices (0-7, comma separated) out of the output\n"),
        opt_call("solo", voices(&o->study.solo), " --solo LIST         Output only these voices\n"),
        opt_text("stems", &o->study.stems_dir,
                 " --stems DIR         Also write DIR/NAME-voice0.wav ... -voice7.wav, each voice\n"
                 "                     alone, from the same pass (and NAME-echo.wav with --echo or\n"
                 "                     --accurate); together they add up to the output wherever\n"
                 "                     it does not clip\n"),
        opt_text("map", &o->study.map_path,
                 " --map FILE.png      Write a picture of the whole render's access map\n"),
        opt_text("events", &o->notes.events_path,
                 " --events FILE.tsv   Write every DSP event that shapes a note (key-on, key-off,\n"
                 "                     pitch, source, volume, envelope, echo and noise bits), with\n"
                 "                     its time, and for key-ons the sounding note\n"),
        opt_text("midi", &o->notes.midi_path,
                 " --midi FILE.mid     Write the notes as a standard MIDI file, one track per voice\n"),
        opt_text("soundfont", &o->notes.soundfont_path,
                 " --soundfont FILE.sf2  Write the instruments as a SoundFont whose presets are the\n"
                 "                     MIDI file's programs (samples, loops, tuning, envelopes)\n"),
        opt_call("drums",
                 [o](const char *arg) {
                     if (strcmp(arg, "auto") != 0 && strcmp(arg, "off") != 0)
                         return refused("drums", arg);
                     o->notes.drums = strcmp(arg, "auto") == 0;
                     return true;
                 },
                 " --drums auto|off    auto (default): unpitched sources play on MIDI channel 10,\n"
                 "                     one key each, from the SoundFont's kit\n"),
        opt_call("midi-tempo",
                 [o](const char *arg) {
                     return parse_midi_tempo(arg, &o->notes.tempo_bpm) ||
                            refused("midi-tempo", arg);
                 },
                 " --midi-tempo auto|BPM  The MIDI file's tempo: estimated from the notes (default)\n"
                 "                     or as given; note times stay as heard\n"),
        opt_text("instruments", &o->instruments_dir,
                 " --instruments DIR   Also write every source played: DIR/NAME-srcNN.brr (its\n"
                 "                     blocks), NAME-srcNN.wav (decoded, 32 kHz, with loop and\n"
                 "                     unity note) and NAME-instruments.tsv (the table)\n"),
        opt_text("out-dir", &o->out_dir,
                 " --out-dir DIR       Render every INPUT to DIR/NAME.wav (NAME: its file name\n"
                 "                     without extension); --mask, --events, --midi and --map\n"
                 "                     (and --soundfont) name files in DIR, with % for NAME\n"
                 "                     (--midi %.mid);\n"
                 "                     --stems and --instruments name a folder in DIR\n"),
        opt_integer("jobs", &o->jobs, 1, JOBS_MAX,
                    " --jobs N            With --out-dir: N worker threads (1-256, default 1)\n",
                    "1 to 256 worker threads"),
        opt_help(" -h, --help          Print this help\n"),
    };
    return t;
}

// -1 to go on, else the exit status.
int parse_options(int argc, char **argv, render_options *o)
{
    const option_table t = render_options_table(o);
    int first = 0;
    const int status = parse_options(t, argc, argv, &first);
    if (status >= 0)
        return status;
    o->study.rate = o->config.rate;
    if (o->out_dir) {
        if (argc - first < 1) {
            print_usage(t, stderr);
            return EXIT_USAGE;
        }
        o->inputs.assign(argv + first, argv + argc);
        return -1;
    }
    if (o->jobs != 1) {
        fprintf(stderr, "auralens-render: --jobs renders into --out-dir DIR; none given\n");
        return EXIT_USAGE;
    }
    if (argc - first != 2) {
        print_usage(t, stderr);
        return EXIT_USAGE;
    }
    o->input = argv[first];
    o->output = argv[first + 1];
    return -1;
}

struct tune_tags {
    id666_tag tag;
    id666_full full;
};

// Reads both tags; false with a message when the input is refused.
bool read_input_tags(const char *input, tune_tags *t)
{
    // Checked before opening: a FIFO would hold the open, a device would
    // never end.
    std::string why;
    if (!is_regular_file(input, &why)) {
        fprintf(stderr, "auralens-render: cannot open '%s': %s\n", input, why.c_str());
        return false;
    }
    FILE *fp = fopen(input, "rb");
    if (!fp) {
        fprintf(stderr, "auralens-render: cannot open '%s': %s\n", input, strerror(errno));
        return false;
    }
    // Cleared first, so that whatever the reader does not fill in reads as zero or as empty text
    // in output_window and print_summary.
    memset(&t->tag, 0, sizeof t->tag);
    read_id666_quietly(fp, &t->tag);
    char problem[96];
    // A fault in the extended tag is only a warning. An empty problem text means there is nothing
    // to report, and the render goes on in either case.
    read_id666_full(fp, &t->full, problem, sizeof problem);
    if (problem[0])
        fprintf(stderr, "auralens-render: extended tag of '%s' ignored: %s\n", input, problem);
    fclose(fp);
    return true;
}

// The frames to write, or false with a message when they cannot be.
bool output_window(const render_options &o, const tune_tags &t, render_window *w)
{
    // The play time is worked out even when --seconds is given; make_render_window receives both
    // and settles the length. The result has to be in place before study_set_window and
    // render_batches use it.
    const int64_t limit = play_time_seconds(tag_play_seconds(&t.tag, &t.full), o.ignore_tag_time,
                                            o.default_time, o.extra_time);
    std::string why;
    if (make_render_window(o.seconds, o.start, limit, choose_fade_ms(&t.full, o.fade_ms, o.no_fade),
                           o.config.rate, SPC_stream_frames, w, &why))
        return true;
    fprintf(stderr, "auralens-render: cannot write '%s': %s\n", o.output, why.c_str());
    return false;
}

// The larger of m and the batch's peak. A local maximum over whole values
// lets the loop run in vectors; kept out of line, so that what the caller
// does around it cannot stop that.
__attribute__((noinline)) int batch_peak(const int16_t *values, int count, int m)
{
    // Each value is widened to int before abs, so -32768 gives 32768, which an int16_t could not
    // hold. Starting from m carries the peak from batch to batch, and a count of 0 returns m
    // unchanged.
    for (int i = 0; i < count; i++)
        m = std::max(m, std::abs(int(values[i])));
    return m;
}

// Streams the header and every batch to out, then the output stage's tail,
// with the fade applied and only the window's frames written; the peak of
// the frames written.
bool render_batches(output_file *out, const render_window &w, study_run *study, notes_run *notes,
                    int *peak, std::string *why)
{
    uint8_t header[WAV_HEADER_BYTES];
    render_wav_header(header, uint32_t(w.frames * 4), w.fade_rate);
    if (!output_write(out, header, sizeof header, why))
        return false;
    std::vector<int16_t> batch(2 * size_t(SPC_stream_max_frames()));
    int16_t *pcm = batch.data();
    *peak = 0;
    int64_t first = 0; // the tune's frame at pcm[0]
    const auto put = [&](int frames) {
        if (!study->batch(pcm, 2 * frames, *why))
            return false;
        fade_frames(pcm, frames, first, w.fade);
        int from = 0, count = 0;
        render_window_part(w, first, frames, &from, &count);
        first += frames;
        *peak = batch_peak(pcm + 2 * from, 2 * count, *peak);
        return count == 0 || output_write(out, pcm + 2 * from, size_t(count) * 4, why);
    };
    if (!SPC_stream_begin()) {
        *why = "cannot resample the output";
        return false;
    }
    for (int64_t b = 0; b < w.batches; b++) {
        // The marks are those of the frames written: from the batch in
        // which the window starts on.
        if (w.start > 0 && first <= w.start && first + SPC_stream_max_frames() > w.start)
            memsurface_clear();
        if (!put(SPC_stream_batch(pcm)) || !notes->batch(*why))
            return false;
    }
    return put(SPC_stream_finish(pcm));
}

// Reads the core's memory and the access map directly, so it must run while both still exist.
void print_summary(FILE *to, const render_options &o, const tune_tags &t, double seconds,
                   int peak)
{
    char peak_text[32];
    // Silence has no logarithm and gets its own text. Otherwise full scale is 32768: a peak of
    // 16384 prints -6.0, and 32768 prints 0.0.
    if (peak == 0)
        snprintf(peak_text, sizeof peak_text, "-inf");
    else
        snprintf(peak_text, sizeof peak_text, "%.1f", 20.0 * std::log10(peak / 32768.0));
    // The extended title comes first, then the plain tag's unless it is blank, then the file's
    // name, so the line has a title even for a tune without tags.
    const char *title = t.full.title[0] ? t.full.title
                        : !tag_text_blank(t.tag.title) ? t.tag.title
                                          : file_name_part(o.input);
    std::string by = t.full.artist[0] ? std::string(" by ") + t.full.artist : std::string();
    fprintf(to, "%s%s: %.1f s, %d/256 pages, peak %s dBFS, ports in %02X %02X %02X %02X "
                "out %02X %02X %02X %02X, pc $%04X\n",
            title, by.c_str(), seconds,
            memsurface_used_pages(), peak_text, IAPU.RAM[0xF4], IAPU.RAM[0xF5], IAPU.RAM[0xF6],
            IAPU.RAM[0xF7], APU.OutPorts[0], APU.OutPorts[1], APU.OutPorts[2], APU.OutPorts[3],
            unsigned(IAPU.PCPtr - IAPU.RAM) & 0xFFFF);
}

// Flushes without closing, so that a write error shows before the commit.
bool flush_output(output_file *out, std::string *why)
{
    if (fflush(out->fp) == 0)
        return true;
    *why = strerror(errno);
    return false;
}

int cannot_write(const char *path, const std::string &why)
{
    fprintf(stderr, "auralens-render: cannot write '%s': %s\n", path, why.c_str());
    return EXIT_OUTPUT;
}

// One render from its loaded tune to its files in place.
struct render_run {
    tune_tags tags;
    render_window window;
    output_file wav, mask;
    study_run study;
    notes_run notes;
    bool study_open = false;
    bool notes_open = false;
    int peak = 0;
    instrument_files instruments; // put in place by verify
};

void remove_instruments(const render_options &o, render_run *r)
{
    if (o.instruments_dir)
        remove_instrument_files(o.instruments_dir, &r->instruments);
}

// Every output not yet in place is taken away again.
void abandon(const render_options &o, render_run *r)
{
    output_abandon(&r->wav);
    if (o.mask_path)
        output_abandon(&r->mask);
    if (r->study_open)
        r->study.abort_run();
    r->study_open = false;
    if (r->notes_open)
        r->notes.abort_run();
    r->notes_open = false;
}

// What verify and commit put in place is taken away again.
void remove_outputs(const render_options &o, render_run *r)
{
    r->study.remove_outputs();
    r->notes.remove_outputs();
    remove_instruments(o, r);
    output_remove_placed();
}

// The paths of every file the run writes but the instruments.
std::vector<std::string> named_outputs(const render_options &o, bool echo_stem)
{
    std::vector<std::string> paths = {o.output};
    for (const char *p : {o.mask_path, o.notes.events_path, o.notes.midi_path})
        if (p)
            paths.push_back(p);
    for (const std::string &p : study_output_paths(o.study, o.input, echo_stem))
        paths.push_back(p);
    return paths;
}

// The instruments' folder, no other output named like one of its files,
// and those of its files that exist now checked as outputs.
bool check_instrument_outputs(const render_options &o, bool echo_stem,
                              std::vector<output_path> *outputs,
                              std::vector<std::string> *existing)
{
    std::string why;
    if (!check_new_folder(o.input, o.instruments_dir, &why)) {
        cannot_write(o.instruments_dir, why);
        return false;
    }
    const std::string name = instruments_tune_name(o.input);
    for (const std::string &p : named_outputs(o, echo_stem))
        if (!names_stdout(p.c_str()) && names_instrument_file(o.instruments_dir, name, p.c_str())) {
            cannot_write(p.c_str(), std::string("it is named like a file of --instruments '") +
                                        o.instruments_dir + "'");
            return false;
        }
    *existing = existing_instrument_files(o.instruments_dir, name);
    for (const std::string &p : *existing) {
        if (is_special_file(p.c_str(), &why)) {
            cannot_write(p.c_str(), why);
            return false;
        }
        outputs->push_back({p.c_str()});
    }
    return true;
}

// Every file the run would write, checked before anything is rendered.
bool check_outputs(const render_options &o, bool echo_stem)
{
    std::string which, why;
    if (o.study.stems_dir && !check_new_folder(o.input, o.study.stems_dir, &why)) {
        cannot_write(o.study.stems_dir, why);
        return false;
    }
    struct stat st;
    const bool new_folder = o.study.stems_dir && stat(o.study.stems_dir, &st) != 0;
    const std::vector<std::string> study = study_output_paths(o.study, o.input, echo_stem);
    std::vector<output_path> outputs = {{o.output, true}};
    for (const char *p :
         {o.mask_path, o.notes.events_path, o.notes.midi_path, o.notes.soundfont_path})
        if (p)
            outputs.push_back({p});
    for (size_t k = 0; k < study.size(); k++) {
        // The map comes last, and lies wherever it was named.
        const bool stem = !o.study.map_path || k + 1 < study.size();
        outputs.push_back({study[k].c_str(), false, new_folder && stem});
    }
    std::vector<std::string> instrument_paths;
    if (o.instruments_dir && !check_instrument_outputs(o, echo_stem, &outputs, &instrument_paths))
        return false;
    if (check_output_paths(o.input, outputs, &which, &why))
        return true;
    cannot_write(which.c_str(), why);
    return false;
}

// The tune is loaded and every output opened: -1 to go on, else the exit
// status.
int prepare(const render_options &o, render_run *r)
{
    if (!read_input_tags(o.input, &r->tags))
        return EXIT_INPUT;
    if (!has_spc_signature(o.input))
        fprintf(stderr, "auralens-render: '%s' does not start with the SPC signature; "
                        "rendering it anyway\n",
                o.input);
    // In the hardware run the tune itself may turn echo on at any time.
    const bool echo_stem = o.config.echo != 0 || o.config.accurate != 0;
    if (!check_outputs(o, echo_stem))
        return EXIT_OUTPUT;
    SpcConfig config = o.config;
    SPC_init(&config);
    SPC_set_tempo(o.tempo);
    if (!output_window(o, r->tags, &r->window))
        return EXIT_USAGE;
    if (!memsurface_alloc()) {
        fprintf(stderr, "auralens-render: out of memory\n");
        return EXIT_INPUT;
    }
    notes_prepare(o.notes);
    if (!SPC_load(o.input)) {
        fprintf(stderr, "auralens-render: cannot load '%s': %s\n", o.input,
                load_failure_reason(o.input).c_str());
        return EXIT_INPUT;
    }
    memsurface_clear();
    last_pc = 0xFFFFFFFF;

    // Every output is opened before the long part, so that a folder that
    // cannot be written is known at once; none is in place until the end.
    std::string why;
    if (!output_open(&r->wav, o.output, &why, true))
        return cannot_write(o.output, why);
    if (o.mask_path && !output_open(&r->mask, o.mask_path, &why)) {
        abandon(o, r);
        return cannot_write(o.mask_path, why);
    }
    r->study.set_window(r->window.start, r->window.frames, r->window.fade);
    if (!r->study.begin(o.study, o.input, echo_stem, 2 * SPC_stream_max_frames(), why)) {
        abandon(o, r);
        fprintf(stderr, "auralens-render: %s\n", why.c_str());
        return EXIT_OUTPUT;
    }
    r->study_open = true;
    if (!r->notes.begin(o.notes, o.input, why)) {
        abandon(o, r);
        fprintf(stderr, "auralens-render: %s\n", why.c_str());
        return EXIT_OUTPUT;
    }
    r->notes_open = true;
    return -1;
}

// The batches into the outputs' temporaries.
int run(const render_options &o, render_run *r)
{
    std::string why;
    if (render_batches(&r->wav, r->window, &r->study, &r->notes, &r->peak, &why))
        return -1;
    abandon(o, r);
    // A stem's or note file's own failure names its file already.
    if (why.rfind("cannot write '", 0) == 0) {
        fprintf(stderr, "auralens-render: %s\n", why.c_str());
        return EXIT_OUTPUT;
    }
    return cannot_write(o.output, why);
}

// Everything that can still fail for want of room happens before any file
// is put in place: the mask's bytes, the flushes (a full disk or device
// says so here) and the study outputs.
int verify(const render_options &o, render_run *r)
{
    std::string why;
    if (o.mask_path) {
        uint8_t bits[32];
        memsurface_build_mask(bits);
        if (!output_write(&r->mask, bits, sizeof bits, &why) || !flush_output(&r->mask, &why)) {
            abandon(o, r);
            return cannot_write(o.mask_path, why);
        }
    }
    if (!flush_output(&r->wav, &why)) {
        abandon(o, r);
        return cannot_write(o.output, why);
    }
    r->study_open = false;
    if (!r->study.finish(why)) {
        abandon(o, r);
        remove_outputs(o, r);
        fprintf(stderr, "auralens-render: %s\n", why.c_str());
        return EXIT_OUTPUT;
    }
    r->notes_open = false;
    if (!r->notes.finish(why)) {
        abandon(o, r);
        remove_outputs(o, r);
        fprintf(stderr, "auralens-render: %s\n", why.c_str());
        return EXIT_OUTPUT;
    }
    if (o.instruments_dir) {
        std::vector<uint8_t> ram(0x10000);
        SPC_sample_ram_copy(ram.data());
        std::string failed;
        r->instruments.input = o.input;
        r->instruments.others = named_outputs(o, o.config.echo != 0 || o.config.accurate != 0);
        if (!write_instruments(o.instruments_dir, instruments_tune_name(o.input), SpcInstruments,
                               ram.data(), &r->instruments, &failed, &why)) {
            abandon(o, r);
            remove_outputs(o, r);
            return cannot_write(failed.c_str(), why);
        }
    }
    return -1;
}

// The files take their names; a failure takes the stems, the map, the note
// files and the instruments away again.
int commit(const render_options &o, render_run *r)
{
    std::string why;
    if (!output_commit(&r->wav, &why)) {
        abandon(o, r);
        remove_outputs(o, r);
        return cannot_write(o.output, why);
    }
    if (o.mask_path && !output_commit(&r->mask, &why)) {
        remove_outputs(o, r);
        return cannot_write(o.mask_path, why);
    }
    output_keep_placed();
    r->study.keep_outputs();
    if (o.instruments_dir)
        keep_instrument_files(o.instruments_dir, &r->instruments);
    return -1;
}

// One tune from its input to its files in place: 0, or the exit status of
// its failure, with the message said.
int render_tune(const render_options &o)
{
    // A signal takes away every file of the render, also those in place.
    output_hold_placed();
    render_run r;
    int status = -1;
    for (int (*step)(const render_options &, render_run *) : {prepare, run, verify, commit}) {
        status = step(o, &r);
        if (status >= 0)
            break;
    }
    if (status < 0) {
        // Standard output may be the recording itself, or a note file.
        print_summary(r.wav.is_stdout || notes_to_stdout(o.notes) ? stderr : stdout, o, r.tags,
                      double(r.window.frames) / o.config.rate, r.peak);
        status = 0;
    }
    SPC_close();
    memsurface_free();
    return status;
}

// --out-dir: what one input's render writes, and where.
struct folder_job {
    render_options o;
    std::string name, wav, mask, events, midi, soundfont, map, stems, instruments;
};

// A file option's name in DIR, % standing for the tune's name.
std::string in_folder(const std::string &dir, const char *pattern, const std::string &name)
{
    std::string file;
    for (const char *p = pattern; *p; p++)
        file += *p == '%' ? name : std::string(1, *p);
    return dir + "/" + file;
}

// The jobs of a --out-dir run, or the exit status when the command line is
// refused: a file option without %, two inputs of the same name.
int plan_jobs(const render_options &o, std::vector<folder_job> *jobs)
{
    const struct {
        const char *option, *value, *example;
    } files[] = {{"mask", o.mask_path, "%.msk"},
                 {"events", o.notes.events_path, "%.tsv"},
                 {"midi", o.notes.midi_path, "%.mid"},
                 {"soundfont", o.notes.soundfont_path, "%.sf2"},
                 {"map", o.study.map_path, "%.png"}};
    for (const auto &f : files)
        if (f.value && !strchr(f.value, '%')) {
            fprintf(stderr, "auralens-render: with --out-dir, --%s names a file in the folder "
                            "for each tune: put %% where the tune's name goes (--%s %s)\n",
                    f.option, f.option, f.example);
            return EXIT_USAGE;
        }
    const std::string dir = o.out_dir;
    jobs->assign(o.inputs.size(), folder_job());
    for (size_t k = 0; k < o.inputs.size(); k++) {
        folder_job &j = (*jobs)[k];
        j.name = instruments_tune_name(o.inputs[k]);
        for (size_t e = 0; e < k; e++)
            if ((*jobs)[e].name == j.name) {
                fprintf(stderr, "auralens-render: '%s' and '%s' would both be written as "
                                "'%s/%s.wav'; nothing rendered\n",
                        o.inputs[e], o.inputs[k], o.out_dir, j.name.c_str());
                return EXIT_USAGE;
            }
        j.o = o;
        j.o.inputs.clear();
        j.o.input = o.inputs[k];
        j.wav = dir + "/" + j.name + ".wav";
        j.o.output = j.wav.c_str();
        const auto put = [&](const char *pattern, std::string *file, const char **to) {
            if (!pattern)
                return;
            *file = in_folder(dir, pattern, j.name);
            *to = file->c_str();
        };
        put(o.mask_path, &j.mask, &j.o.mask_path);
        put(o.notes.events_path, &j.events, &j.o.notes.events_path);
        put(o.notes.midi_path, &j.midi, &j.o.notes.midi_path);
        put(o.notes.soundfont_path, &j.soundfont, &j.o.notes.soundfont_path);
        put(o.study.map_path, &j.map, &j.o.study.map_path);
        put(o.study.stems_dir, &j.stems, &j.o.study.stems_dir);
        put(o.instruments_dir, &j.instruments, &j.o.instruments_dir);
    }
    // Names are built from NAME, so two tunes' files could still meet
    // ("a" with --events %-b.wav, and "a-b"): refused before any render.
    std::map<std::string, size_t> by_path;
    for (size_t k = 0; k < jobs->size(); k++) {
        const folder_job &j = (*jobs)[k];
        std::vector<std::string> files = study_output_paths(j.o.study, j.o.input, true);
        for (const std::string *f : {&j.wav, &j.mask, &j.events, &j.midi, &j.soundfont})
            if (!f->empty())
                files.push_back(*f);
        for (const std::string &f : files) {
            const auto seen = by_path.emplace(f, k);
            if (!seen.second && seen.first->second != k) {
                fprintf(stderr, "auralens-render: '%s' would be written for both '%s' and '%s'; "
                                "nothing rendered\n",
                        f.c_str(), o.inputs[seen.first->second], o.inputs[k]);
                return EXIT_USAGE;
            }
        }
    }
    return -1;
}

// The folder and the folders in it that the jobs write to, made now and
// checked, so that none is refused after the first render: -1 or the exit
// status.
int make_folders(const render_options &o, const std::vector<folder_job> &jobs)
{
    std::vector<std::string> folders = {o.out_dir};
    if (!jobs.empty()) {
        if (!jobs[0].stems.empty())
            folders.push_back(jobs[0].stems);
        if (!jobs[0].instruments.empty())
            folders.push_back(jobs[0].instruments);
    }
    for (const std::string &f : folders) {
        std::string why;
        if (!check_new_folder("", f.c_str(), &why))
            return cannot_write(f.c_str(), why);
        if (mkdir(f.c_str(), 0777) != 0 && errno != EEXIST) {
            fprintf(stderr, "auralens-render: cannot make '%s': %s\n", f.c_str(), strerror(errno));
            return EXIT_OUTPUT;
        }
    }
    return -1;
}

// --out-dir: every input rendered on its own, the failures summed up.
int render_folder(const render_options &o)
{
    std::vector<folder_job> jobs;
    int status = plan_jobs(o, &jobs);
    if (status >= 0)
        return status;
    status = make_folders(o, jobs);
    if (status >= 0)
        return status;
    std::vector<std::string> names;
    for (const folder_job &j : jobs)
        names.push_back(j.name);
    // The core holds one sound unit per process: the renders take turns.
    const std::vector<int> statuses =
        run_jobs(names, o.jobs, true, [&jobs](size_t k) { return render_tune(jobs[k].o); });
    std::vector<std::string> inputs(o.inputs.begin(), o.inputs.end());
    return report_failures(inputs, statuses) ? 0 : EXIT_INPUT;
}

} // namespace

int main(int argc, char **argv)
{
    keep_standard_fds_taken();
    render_options o;
    const int status = parse_options(argc, argv, &o);
    if (status >= 0)
        return status;
    output_cleanup_on_signals();
    return o.out_dir ? render_folder(o) : render_tune(o);
}
