// auralens-trim: renders a tune, zeroes every 256-byte page of sound RAM it
// never read, executed or sampled, and keeps the smaller file only if it
// renders to exactly the same sound.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "tune/id666.h"
#include "tune/fade.h"
#include "tune/id666_full.h"
#include "tune/memsurface.h"
#include "tune/option_check.h"
#include "tune/play_time.h"
#include "tune/safe_output.h"
#include "tune/tune_files.h"
#include "spc/spc.h"
#include "spc/spc_format.h"
#include "spc/spc_stream.h"
#include "spc/spc_unit.h"

namespace {

const char *const usage_text =
    "Usage: auralens-trim [options] IN.spc OUT.spc\n"
    "\n"
    "Renders IN.spc, zeroes every 256-byte page of sound RAM that was never read,\n"
    "executed or sampled, writes OUT.spc (tag and registers unchanged), renders it\n"
    "the same way and keeps it only if the sound is byte-identical.\n"
    "\n"
    "The pages kept are those either model uses (the hardware model marks every\n"
    "byte an instruction or the DSP touches), and the stack page $01; the sound is\n"
    "compared in the model asked for.\n"
    "\n"
    "Options:\n"
    " --seconds N         Seconds to render (default: the tune's play time and\n"
    "                     its tag's fade)\n"
    " --accurate          Compare in the cycle-timed emulation\n"
    " -h, --help          Print this help\n";

enum { EXIT_USAGE = 1, EXIT_INPUT = 2, EXIT_OUTPUT = 3, EXIT_DIFFERS = 4 };
enum { OPT_SECONDS = 0x100, OPT_ACCURATE, OPT_HELP };

const struct option long_options[] = {
    {"seconds", required_argument, nullptr, OPT_SECONDS},
    {"accurate", no_argument, nullptr, OPT_ACCURATE},
    {"help", no_argument, nullptr, OPT_HELP},
    {nullptr, 0, nullptr, 0},
};

enum { MAX_SECONDS = 86400, MASK_BYTES = 32, STACK_PAGE = 0x01 };
// The tag reader takes no extended chunk larger than this.
const size_t XID6_MAX_BYTES = 1 << 20;

struct trim_options {
    double seconds = -1;
    bool accurate = false;
    const char *input = nullptr;
    const char *output = nullptr;
};

bool renders_a_batch(double seconds)
{
    return seconds * 100.0 + 0.5 >= 1;
}

// A check that renders no sample proves nothing.
int renders_nothing(double seconds)
{
    fprintf(stderr, "auralens-trim: %g s renders no sample, so the trimmed tune could not be "
                    "checked; nothing written\n",
            seconds);
    return EXIT_USAGE;
}

// -1 to go on, else the exit status.
int parse_options(int argc, char **argv, trim_options *o)
{
    for (;;) {
        int index = -1;
        int c = getopt_long(argc, argv, "h", long_options, &index);
        if (c == -1)
            break;
        const char *name = index >= 0 ? long_options[index].name : "";
        switch (c) {
        case OPT_SECONDS:
            if (!option_seconds(optarg, MAX_SECONDS, &o->seconds)) {
                fprintf(stderr, "auralens-trim: %s\n", invalid_value(name, optarg).c_str());
                return EXIT_USAGE;
            }
            if (!renders_a_batch(o->seconds))
                return renders_nothing(o->seconds);
            break;
        case OPT_ACCURATE: o->accurate = true; break;
        case 'h':
        case OPT_HELP: fputs(usage_text, stdout); return 0;
        default: fputs(usage_text, stderr); return EXIT_USAGE;
        }
    }
    if (argc - optind != 2) {
        fputs(usage_text, stderr);
        return EXIT_USAGE;
    }
    o->input = argv[optind];
    o->output = argv[optind + 1];
    return -1;
}

// How a render ends.
enum { RENDER_OK = 0, RENDER_CANNOT_LOAD = 1, RENDER_NO_MEMORY = 3, RENDER_STOPPED = 4 };

// The pages of every byte executed or read, as the map's cells show them:
// a page flag counts only the page an instruction starts in, while its
// operand bytes may lie in the next one.
void used_pages(uint8_t *mask)
{
    memsurface_build_mask(mask);
    for (int a = 0; a < 0x10000; a++) {
        const uint8_t *cell = memsurface_data + memsurface_cell_offset(uint16_t(a));
        if (cell[0] || cell[2])
            mask[a >> 11] |= uint8_t(0x80 >> ((a >> 8) & 7));
    }
}

// The sound unit as the program started with it: every render begins
// there, so that each is what a run of the renderer of its own makes.
const SpcUnitState &fresh_unit()
{
    static SpcUnitState fresh = [] {
        SpcUnitState s;
        s.save();
        return s;
    }();
    return fresh;
}

// Each batch's frames go to sink, which returns false to stop the render.
typedef bool (*batch_sink)(void *ctx, const int16_t *frames, int count);

// One render of path in the model asked for, from a freshly started unit:
// its batches to sink (when given), then its page mask (when asked for).
int render(const char *path, long batches, bool accurate, batch_sink sink, void *ctx,
           uint8_t *mask)
{
    fresh_unit().restore();
    SpcConfig config;
    config.accurate = accurate ? 1 : 0;
    SPC_init(&config);
    if (!memsurface_alloc())
        return RENDER_NO_MEMORY;
    if (!SPC_load(path))
        return RENDER_CANNOT_LOAD;
    memsurface_clear();
    last_pc = 0xFFFFFFFF;
    // The renderer's own output stream, so that a trim that verifies
    // renders the same with the renderer.
    if (!SPC_stream_begin())
        return RENDER_NO_MEMORY;
    std::vector<int16_t> batch(2 * size_t(SPC_stream_max_frames()));
    for (long b = 0; b <= batches; b++) {
        const int frames = b < batches ? SPC_stream_batch(batch.data())
                                       : SPC_stream_finish(batch.data());
        if (sink && !sink(ctx, batch.data(), frames))
            return RENDER_STOPPED;
    }
    if (mask)
        used_pages(mask);
    return RENDER_OK;
}

// The message for a render that did not end well, and the exit status.
int render_failed(const char *path, int child_status)
{
    const std::string why =
        child_status == RENDER_NO_MEMORY ? "out of memory" : load_failure_reason(path);
    fprintf(stderr, "auralens-trim: cannot load '%s': %s\n", path, why.c_str());
    return EXIT_INPUT;
}

// One trim from the input's bytes to the output in place.
struct trim_run {
    std::vector<uint8_t> file;    // the bytes of IN an SPC file can use
    std::vector<uint8_t> trimmed; // OUT
    long batches = 0;
    int64_t sound_bytes = 0; // of one render
    std::string kept;
    int kept_count = 0;
    output_file out;
};

// The snapshot, and the extended tag chunk after it when there is one;
// nothing else of the file is read.
int read_input(const char *path, std::vector<uint8_t> *file)
{
    std::string why;
    if (!is_regular_file(path, &why)) {
        fprintf(stderr, "auralens-trim: cannot open '%s': %s\n", path, why.c_str());
        return EXIT_INPUT;
    }
    FILE *fp = fopen(path, "rb");
    if (!fp) {
        fprintf(stderr, "auralens-trim: cannot open '%s': %s\n", path, strerror(errno));
        return EXIT_INPUT;
    }
    file->assign(spcfile::FILE_LENGTH + 8, 0);
    size_t got = fread(file->data(), 1, file->size(), fp);
    if (got == file->size() && memcmp(file->data() + spcfile::XID6_OFFSET, "xid6", 4) == 0) {
        const uint8_t *h = file->data() + spcfile::XID6_OFFSET + 4;
        size_t size = size_t(h[0]) | size_t(h[1]) << 8 | size_t(h[2]) << 16 | size_t(h[3]) << 24;
        if (size > XID6_MAX_BYTES)
            size = XID6_MAX_BYTES;
        file->resize(got + size);
        got += fread(file->data() + got, 1, size, fp);
    } else if (got > spcfile::FILE_LENGTH) {
        got = spcfile::FILE_LENGTH;
    }
    const bool failed = ferror(fp) != 0;
    fclose(fp);
    file->resize(got);
    if (failed) {
        fprintf(stderr, "auralens-trim: cannot read '%s'\n", path);
        return EXIT_INPUT;
    }
    // Pages are zeroed in the RAM image, so the whole image must be there.
    if (got < spcfile::RAM_OFFSET + spcfile::RAM_LENGTH) {
        fprintf(stderr, "auralens-trim: cannot load '%s': %s\n", path,
                load_failure_reason(path).c_str());
        return EXIT_INPUT;
    }
    return -1;
}

// Paths checked, input read, length decided: -1 to go on.
int prepare(const trim_options &o, trim_run *r)
{
    std::string which, why;
    if (!check_output_paths(o.input, {{o.output}}, &which, &why)) {
        fprintf(stderr, "auralens-trim: cannot write '%s': %s\n", which.c_str(), why.c_str());
        return EXIT_OUTPUT;
    }
    int status = read_input(o.input, &r->file);
    if (status >= 0)
        return status;
    if (!has_spc_signature(o.input))
        fprintf(stderr, "auralens-trim: '%s' does not start with the SPC signature; trimming "
                        "it anyway\n",
                o.input);

    double seconds = o.seconds;
    if (seconds < 0) {
        id666_tag tag;
        id666_full full;
        memset(&full, 0, sizeof full);
        memset(&tag, 0, sizeof tag);
        if (FILE *fp = fopen(o.input, "rb")) {
            // The reader's "No tag" belongs to the player, not to this report.
            read_id666_quietly(fp, &tag);
            char problem[96];
            read_id666_full(fp, &full, problem, sizeof problem);
            if (problem[0])
                fprintf(stderr, "auralens-trim: extended tag of '%s' ignored: %s\n", o.input,
                        problem);
            fclose(fp);
        }
        // The whole of what plays: the play time and the tag's fade after it.
        const int64_t t = play_time_seconds(tag_play_seconds(&tag, &full), false, 300, 0);
        seconds = t > 0 ? double(t) + double(tag_fade_ms(&full)) / 1000.0 : 0;
    }
    SpcConfig config;
    config.accurate = o.accurate ? 1 : 0;
    const int batch_bytes = SPC_init(&config);
    // As long as the renderer would render, so that the renders compared are
    // the renderer's.
    const long max_batches = long((0xFFFFFFFFull - 36) / unsigned(batch_bytes));
    const double wanted = seconds * 100.0 + 0.5;
    if (wanted > double(max_batches)) {
        fprintf(stderr, "auralens-trim: %.1f s is longer than a render can be (at most %ld s)\n",
                seconds, max_batches / 100);
        return EXIT_USAGE;
    }
    if (!renders_a_batch(seconds))
        return renders_nothing(seconds);
    r->batches = long(wanted);
    r->sound_bytes = SPC_stream_frames(r->batches) * 4;
    return -1;
}

// Decides the pages from both models' marks and writes OUT's temporary.
int run(const trim_options &o, trim_run *r)
{
    // The default model's marks miss operand bytes and the DSP's directory
    // reads; the hardware model's mark every byte touched. A page either
    // one uses is kept.
    uint8_t mask[2][MASK_BYTES];
    for (int m = 0; m < 2; m++) {
        const int status = render(o.input, r->batches, m == 1, nullptr, nullptr, mask[m]);
        if (status != RENDER_OK)
            return render_failed(o.input, status);
    }

    r->trimmed = r->file;
    bool any = false;
    for (int p = 0; p < 256; p++) {
        const bool marked = ((mask[0][p >> 3] | mask[1][p >> 3]) >> (7 - (p & 7))) & 1;
        any = any || marked;
        // The processor pushes and pops in page $01 without marks, and a
        // snapshot taken inside a subroutine returns through what it holds.
        if (marked || p == STACK_PAGE) {
            char hex[4];
            snprintf(hex, sizeof hex, " %02X", p);
            r->kept += hex;
            r->kept_count++;
        } else {
            memset(&r->trimmed[spcfile::RAM_OFFSET + size_t(p) * 256], 0, 256);
        }
    }
    if (!any) {
        fprintf(stderr, "auralens-trim: no page of '%s' is used, nothing would be left; '%s' "
                        "not written\n",
                o.input, o.output);
        return EXIT_DIFFERS;
    }

    std::string why;
    if (!output_open(&r->out, o.output, &why) || r->out.temp.empty()) {
        output_abandon(&r->out);
        fprintf(stderr, "auralens-trim: cannot write '%s': %s\n", o.output,
                why.empty() ? "not a regular file" : why.c_str());
        return EXIT_OUTPUT;
    }
    if (!output_write(&r->out, r->trimmed.data(), r->trimmed.size(), &why) ||
        fflush(r->out.fp) != 0) {
        if (why.empty())
            why = strerror(errno);
        output_abandon(&r->out);
        fprintf(stderr, "auralens-trim: cannot write '%s': %s\n", o.output, why.c_str());
        return EXIT_OUTPUT;
    }
    return -1;
}

// What IN's render left for the check: a hash of each batch's bytes.
uint64_t batch_hash(const int16_t *frames, int count)
{
    uint64_t h = 0xCBF29CE484222325ull;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(frames);
    for (size_t i = 0; i < size_t(count) * 4; i++)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h ^ uint64_t(count);
}

struct check_run {
    std::vector<uint64_t> hashes; // IN's batches
    size_t at = 0;                // the batch the render is at
    size_t differs = SIZE_MAX;    // the first batch that differs
    int64_t byte_at = 0;          // bytes of the batches before `at`
    std::vector<int16_t> frames;  // IN's batch `differs`, once found
    int64_t first_byte = -1;      // the first byte that differs
};

bool keep_hash(void *ctx, const int16_t *frames, int count)
{
    static_cast<check_run *>(ctx)->hashes.push_back(batch_hash(frames, count));
    return true;
}

bool compare_hash(void *ctx, const int16_t *frames, int count)
{
    check_run *c = static_cast<check_run *>(ctx);
    if (c->at >= c->hashes.size() || c->hashes[c->at] != batch_hash(frames, count)) {
        c->differs = c->at;
        return false;
    }
    c->at++;
    return true;
}

// IN again, up to the batch that differs: its bytes, and where it lies.
bool take_differing_batch(void *ctx, const int16_t *frames, int count)
{
    check_run *c = static_cast<check_run *>(ctx);
    if (c->at == c->differs) {
        c->frames.assign(frames, frames + 2 * size_t(count));
        return false;
    }
    c->byte_at += int64_t(count) * 4;
    c->at++;
    return true;
}

bool find_differing_byte(void *ctx, const int16_t *frames, int count)
{
    check_run *c = static_cast<check_run *>(ctx);
    if (c->at < c->differs) {
        c->at++;
        return true;
    }
    const uint8_t *a = reinterpret_cast<const uint8_t *>(c->frames.data());
    const uint8_t *b = reinterpret_cast<const uint8_t *>(frames);
    const size_t na = c->frames.size() * 2, nb = size_t(count) * 4;
    size_t i = 0;
    while (i < na && i < nb && a[i] == b[i])
        i++;
    c->first_byte = c->byte_at + int64_t(i);
    return false;
}

// Renders IN, keeping a hash of each batch, then the trimmed file in the
// model asked for, comparing batch by batch, so that no render is kept
// whole; a difference is then pinned to its byte by running both again up
// to it.
int verify(const trim_options &o, trim_run *r)
{
    check_run c;
    int s = render(o.input, r->batches, o.accurate, keep_hash, &c, nullptr);
    if (s != RENDER_OK) {
        output_abandon(&r->out);
        return render_failed(o.input, s);
    }
    s = render(r->out.temp.c_str(), r->batches, o.accurate, compare_hash, &c, nullptr);
    if (s == RENDER_STOPPED) {
        c.at = 0;
        render(o.input, r->batches, o.accurate, take_differing_batch, &c, nullptr);
        c.at = 0;
        render(r->out.temp.c_str(), r->batches, o.accurate, find_differing_byte, &c, nullptr);
        output_abandon(&r->out);
        fprintf(stderr, "auralens-trim: the trimmed tune sounds different from %.2f s on; "
                        "'%s' not written\n",
                double(c.first_byte) / (44100.0 * 4), o.output);
        return EXIT_DIFFERS;
    }
    if (s != RENDER_OK) {
        output_abandon(&r->out);
        return render_failed(o.output, s);
    }
    return -1;
}

int commit(const trim_options &o, trim_run *r)
{
    std::string why;
    if (!output_commit(&r->out, &why)) {
        fprintf(stderr, "auralens-trim: cannot write '%s': %s\n", o.output, why.c_str());
        return EXIT_OUTPUT;
    }
    printf("%s: %.1f s, kept %d/256 pages:%s\n", o.output, double(r->batches) / 100.0,
           r->kept_count, r->kept.c_str());
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    trim_options o;
    int status = parse_options(argc, argv, &o);
    if (status >= 0)
        return status;
    output_cleanup_on_signals();
    fresh_unit();
    trim_run r;
    try {
        for (int (*step)(const trim_options &, trim_run *) : {prepare, run, verify, commit}) {
            status = step(o, &r);
            if (status >= 0)
                return status;
        }
    } catch (const std::bad_alloc &) {
        output_abandon(&r.out);
        fprintf(stderr, "auralens-trim: out of memory\n");
        return EXIT_INPUT;
    }
    return 0;
}
