// auralens-trim: renders a tune, zeroes every 256-byte page of sound RAM it
// never read, executed or sampled, and keeps the smaller file only if it
// renders to exactly the same sound.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "player/id666.h"
#include "player/id666_full.h"
#include "player/memsurface.h"
#include "player/play_time.h"
#include "player/safe_output.h"
#include "player/tune_files.h"
#include "spc/spc.h"
#include "spc/spc_format.h"

namespace {

const char *const usage_text =
    "Usage: auralens-trim [options] IN.spc OUT.spc\n"
    "\n"
    "Renders IN.spc, zeroes every 256-byte page of sound RAM that was never read,\n"
    "executed or sampled, writes OUT.spc (tag and registers unchanged), renders it\n"
    "the same way and keeps it only if the sound is byte-identical.\n"
    "\n"
    "Options:\n"
    " --seconds N         Seconds to render (default: the tune's play time)\n"
    " --accurate          Use the cycle-timed emulation\n"
    " -h, --help          Print this help\n";

enum { EXIT_USAGE = 1, EXIT_INPUT = 2, EXIT_OUTPUT = 3, EXIT_DIFFERS = 4 };
enum { OPT_SECONDS = 0x100, OPT_ACCURATE, OPT_HELP };

const struct option long_options[] = {
    {"seconds", required_argument, nullptr, OPT_SECONDS},
    {"accurate", no_argument, nullptr, OPT_ACCURATE},
    {"help", no_argument, nullptr, OPT_HELP},
    {nullptr, 0, nullptr, 0},
};

struct render_result {
    bool ok = false;
    uint8_t mask[32] = {0};
    std::vector<uint8_t> pcm;
};

bool write_all(int fd, const void *data, size_t n)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (n > 0) {
        ssize_t put = write(fd, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        n -= size_t(put);
    }
    return true;
}

// Renders path for batches batches in a child process, so that each render
// starts from a freshly started emulation, as two runs of the renderer do.
render_result render(const char *path, long batches, bool accurate)
{
    render_result r;
    int fds[2];
    if (pipe(fds) != 0)
        return r;
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return r;
    }
    if (child == 0) {
        close(fds[0]);
        SpcConfig config = {44100, 16, 2, 0, 0};
        config.accurate = accurate ? 1 : 0;
        const int size = SPC_init(&config);
        if (!memsurface_alloc() || !SPC_load(path))
            _exit(1);
        memsurface_clear();
        last_pc = 0xFFFFFFFF;
        std::vector<uint8_t> batch(static_cast<size_t>(size));
        for (long b = 0; b < batches; b++) {
            SPC_update(batch.data());
            if (!write_all(fds[1], batch.data(), batch.size()))
                _exit(1);
        }
        uint8_t mask[32];
        memsurface_build_mask(mask);
        _exit(write_all(fds[1], mask, sizeof mask) ? 0 : 1);
    }
    close(fds[1]);
    std::vector<uint8_t> all;
    uint8_t buf[65536];
    for (;;) {
        ssize_t got = read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        all.insert(all.end(), buf, buf + got);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || all.size() < 32)
        return r;
    memcpy(r.mask, all.data() + all.size() - 32, 32);
    all.resize(all.size() - 32);
    r.pcm.swap(all);
    r.ok = true;
    return r;
}

void read_tags(const char *path, id666_tag *tag, id666_full *full)
{
    memset(tag, 0, sizeof *tag);
    FILE *fp = fopen(path, "rb");
    if (!fp)
        return;
    // The reader's "No tag" belongs to the player, not to this report.
    read_id666_quietly(fp, tag);
    char problem[96];
    read_id666_full(fp, full, problem, sizeof problem);
    if (problem[0])
        fprintf(stderr, "auralens-trim: extended tag of '%s' ignored: %s\n", path, problem);
    fclose(fp);
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = -1;
    bool accurate = false;
    for (;;) {
        int c = getopt_long(argc, argv, "h", long_options, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case OPT_SECONDS: {
            char *end = nullptr;
            seconds = strtod(optarg, &end);
            if (end == optarg || *end || !(seconds >= 0) || seconds > 86400) {
                fprintf(stderr, "auralens-trim: invalid --seconds value '%s'\n", optarg);
                return EXIT_USAGE;
            }
            break;
        }
        case OPT_ACCURATE: accurate = true; break;
        case 'h':
        case OPT_HELP: fputs(usage_text, stdout); return 0;
        default: fputs(usage_text, stderr); return EXIT_USAGE;
        }
    }
    if (argc - optind != 2) {
        fputs(usage_text, stderr);
        return EXIT_USAGE;
    }
    const char *in_path = argv[optind];
    const char *out_path = argv[optind + 1];

    std::string why;
    if (!is_regular_file(in_path, &why)) {
        fprintf(stderr, "auralens-trim: cannot open '%s': %s\n", in_path, why.c_str());
        return EXIT_INPUT;
    }
    std::vector<uint8_t> file;
    {
        FILE *fp = fopen(in_path, "rb");
        if (!fp) {
            fprintf(stderr, "auralens-trim: cannot open '%s': %s\n", in_path, strerror(errno));
            return EXIT_INPUT;
        }
        uint8_t buf[65536];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, fp)) > 0)
            file.insert(file.end(), buf, buf + got);
        fclose(fp);
    }
    // Pages are zeroed in the RAM image, so the whole image must be there.
    if (file.size() < spcfile::RAM_OFFSET + spcfile::RAM_LENGTH) {
        fprintf(stderr, "auralens-trim: cannot load '%s': %s\n", in_path,
                load_failure_reason(in_path).c_str());
        return EXIT_INPUT;
    }

    if (seconds < 0) {
        id666_tag tag;
        id666_full full;
        read_tags(in_path, &tag, &full);
        const int64_t t = play_time_seconds(tag_play_seconds(&tag, &full), false, 300, 0);
        seconds = t > 0 ? double(t) : 0;
    }
    const long batches = long(seconds * 100.0 + 0.5);

    render_result before = render(in_path, batches, accurate);
    if (!before.ok) {
        fprintf(stderr, "auralens-trim: cannot load '%s': %s\n", in_path,
                load_failure_reason(in_path).c_str());
        return EXIT_INPUT;
    }

    std::vector<uint8_t> trimmed = file;
    std::string kept;
    int kept_count = 0;
    for (int p = 0; p < 256; p++) {
        if ((before.mask[p >> 3] >> (7 - (p & 7))) & 1) {
            char hex[4];
            snprintf(hex, sizeof hex, " %02X", p);
            kept += hex;
            kept_count++;
        } else {
            memset(&trimmed[spcfile::RAM_OFFSET + size_t(p) * 256], 0, 256);
        }
    }

    output_file out;
    if (!output_open(&out, out_path, &why) || out.temp.empty()) {
        if (out.fp)
            output_abandon(&out);
        fprintf(stderr, "auralens-trim: cannot write '%s': %s\n", out_path,
                why.empty() ? "not a regular file" : why.c_str());
        return EXIT_OUTPUT;
    }
    if (!output_write(&out, trimmed.data(), trimmed.size(), &why) || fflush(out.fp) != 0) {
        output_abandon(&out);
        fprintf(stderr, "auralens-trim: cannot write '%s': %s\n", out_path,
                why.empty() ? strerror(errno) : why.c_str());
        return EXIT_OUTPUT;
    }
    // The check renders the trimmed file itself, before it takes OUT's name.
    render_result after = render(out.temp.c_str(), batches, accurate);
    if (!after.ok || after.pcm != before.pcm) {
        output_abandon(&out);
        size_t at = 0;
        while (at < before.pcm.size() && at < after.pcm.size() && before.pcm[at] == after.pcm[at])
            at++;
        fprintf(stderr, "auralens-trim: the trimmed tune sounds different from %.2f s on; "
                        "'%s' not written\n",
                double(at) / (44100.0 * 4), out_path);
        return EXIT_DIFFERS;
    }
    if (!output_commit(&out, &why)) {
        fprintf(stderr, "auralens-trim: cannot write '%s': %s\n", out_path, why.c_str());
        return EXIT_OUTPUT;
    }
    printf("%s: %.1f s, kept %d/256 pages:%s\n", out_path, double(batches) / 100.0, kept_count,
           kept.c_str());
    return 0;
}
