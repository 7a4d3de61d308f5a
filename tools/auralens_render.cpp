// auralens-render: plays an SPC file through the emulation core, without
// window or sound card, and writes what it produces as a WAV file.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "apu/apu.h"
#include "player/id666.h"
#include "player/id666_full.h"
#include "player/memsurface.h"
#include "spc/spc.h"

namespace {

const char *const usage_text =
    "Usage: auralens-render [options] INPUT.spc OUTPUT.wav\n"
    "\n"
    "Renders an SPC file to a 16-bit stereo 44100 Hz WAV file.\n"
    "\n"
    "Options:\n"
    " --seconds N         Seconds to render (default: the play time the player\n"
    "                     would use: tag length or default time, plus extra time)\n"
    " --default_time t    Play time when the file has no tag time (default: 300)\n"
    " --ignore_tag_time   Ignore the time from the tag and use the default time\n"
    " --extra_time t      Seconds added to the tag or default time\n"
    " --interpolation     Use sound interpolation\n"
    " --echo              Enable echo\n"
    " --mask FILE         Write the 32-byte mask of the pages used while rendering\n"
    " -h, --help          Print this help\n";

enum {
    EXIT_USAGE = 1,
    EXIT_INPUT = 2,
    EXIT_OUTPUT = 3,
};

enum {
    OPT_SECONDS = 0x100,
    OPT_DEFAULT_TIME,
    OPT_IGNORE_TAG_TIME,
    OPT_EXTRA_TIME,
    OPT_INTERPOLATION,
    OPT_ECHO,
    OPT_MASK,
    OPT_HELP,
};

const struct option long_options[] = {
    {"seconds", required_argument, nullptr, OPT_SECONDS},
    {"default_time", required_argument, nullptr, OPT_DEFAULT_TIME},
    {"ignore_tag_time", no_argument, nullptr, OPT_IGNORE_TAG_TIME},
    {"extra_time", required_argument, nullptr, OPT_EXTRA_TIME},
    {"interpolation", no_argument, nullptr, OPT_INTERPOLATION},
    {"echo", no_argument, nullptr, OPT_ECHO},
    {"mask", required_argument, nullptr, OPT_MASK},
    {"help", no_argument, nullptr, OPT_HELP},
    {nullptr, 0, nullptr, 0},
};

void put_u16(std::vector<uint8_t> &v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

void put_u32(std::vector<uint8_t> &v, uint32_t x)
{
    put_u16(v, x & 0xFFFF);
    put_u16(v, x >> 16);
}

std::vector<uint8_t> wav_header(uint32_t data_bytes)
{
    std::vector<uint8_t> h;
    const char *riff = "RIFF", *wave = "WAVE", *fmt = "fmt ", *data = "data";
    h.insert(h.end(), riff, riff + 4);
    put_u32(h, 36 + data_bytes);
    h.insert(h.end(), wave, wave + 4);
    h.insert(h.end(), fmt, fmt + 4);
    put_u32(h, 16);
    put_u16(h, 1);             // PCM
    put_u16(h, 2);             // channels
    put_u32(h, 44100);         // frames per second
    put_u32(h, 44100 * 2 * 2); // bytes per second
    put_u16(h, 4);             // bytes per frame
    put_u16(h, 16);            // bits per sample
    h.insert(h.end(), data, data + 4);
    put_u32(h, data_bytes);
    return h;
}

// Writes data to path through a temporary file in the same folder, so that
// a failed run leaves nothing (and no half-written file) behind.
bool write_whole_file(const std::string &path, const std::vector<uint8_t> &head,
                      const std::vector<uint8_t> &body, std::string &why)
{
    std::string tmp = path + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        why = strerror(errno);
        return false;
    }
    FILE *fp = fdopen(fd, "wb");
    if (!fp) {
        why = strerror(errno);
        close(fd);
        unlink(name.data());
        return false;
    }
    bool ok = fwrite(head.data(), 1, head.size(), fp) == head.size() &&
              fwrite(body.data(), 1, body.size(), fp) == body.size();
    if (!ok)
        why = strerror(errno);
    if (fclose(fp) != 0 && ok) {
        ok = false;
        why = strerror(errno);
    }
    // mkstemp makes the file private; give it the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    if (ok && chmod(name.data(), 0666 & ~mask) != 0) {
        ok = false;
        why = strerror(errno);
    }
    if (ok && rename(name.data(), path.c_str()) != 0) {
        ok = false;
        why = strerror(errno);
    }
    if (!ok)
        unlink(name.data());
    return ok;
}

// The tag reader says "No tag" on standard output, where the summary line
// is meant to be the only one.
void read_tag_quietly(FILE *fp, id666_tag *tag)
{
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int null_fd = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null_fd >= 0)
        dup2(null_fd, STDOUT_FILENO);
    read_id666(fp, tag);
    fflush(stdout);
    if (saved >= 0) {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    if (null_fd >= 0)
        close(null_fd);
}

const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = -1;
    int default_time = 300;
    int extra_time = 0;
    bool ignore_tag_time = false;
    SpcConfig config = {44100, 16, 2, 0, 0};
    const char *mask_path = nullptr;

    for (;;) {
        int c = getopt_long(argc, argv, "h", long_options, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case OPT_SECONDS: {
            char *end = nullptr;
            seconds = strtod(optarg, &end);
            if (end == optarg || *end || !(seconds >= 0) || seconds > 86400) {
                fprintf(stderr, "auralens-render: invalid --seconds value '%s'\n", optarg);
                return EXIT_USAGE;
            }
            break;
        }
        case OPT_DEFAULT_TIME: default_time = atoi(optarg); break;
        case OPT_IGNORE_TAG_TIME: ignore_tag_time = true; break;
        case OPT_EXTRA_TIME: extra_time = atoi(optarg); break;
        case OPT_INTERPOLATION: config.interpolation = 1; break;
        case OPT_ECHO: config.echo = 1; break;
        case OPT_MASK: mask_path = optarg; break;
        case 'h':
        case OPT_HELP: fputs(usage_text, stdout); return 0;
        default: fputs(usage_text, stderr); return EXIT_USAGE;
        }
    }
    if (argc - optind != 2) {
        fputs(usage_text, stderr);
        return EXIT_USAGE;
    }
    const char *input = argv[optind];
    const char *output = argv[optind + 1];

    struct stat st;
    if (stat(input, &st) != 0) {
        fprintf(stderr, "auralens-render: cannot open '%s': %s\n", input, strerror(errno));
        return EXIT_INPUT;
    }
    if (S_ISDIR(st.st_mode)) {
        fprintf(stderr, "auralens-render: cannot load '%s': it is a directory\n", input);
        return EXIT_INPUT;
    }
    FILE *fp = fopen(input, "rb");
    if (!fp) {
        fprintf(stderr, "auralens-render: cannot open '%s': %s\n", input, strerror(errno));
        return EXIT_INPUT;
    }
    id666_tag tag;
    read_tag_quietly(fp, &tag);
    id666_full full;
    char tag_problem[96];
    read_id666_full(fp, &full, tag_problem, sizeof tag_problem);
    if (tag_problem[0])
        fprintf(stderr, "auralens-render: extended tag of '%s' ignored: %s\n", input, tag_problem);
    fclose(fp);

    if (seconds < 0) {
        int limit = id666_full_play_seconds(&full);
        if (limit < 1)
            limit = atoi(tag.play_length);
        if (ignore_tag_time || limit < 1)
            limit = default_time;
        limit += extra_time;
        seconds = limit > 0 ? limit : 0;
    }

    int spc_buf_size = SPC_init(&config);
    long batches = lround(seconds * 100.0);
    // The WAV header holds the data size in 32 bits; a longer render would
    // write a header that lies about its length.
    const long max_batches = long((0xFFFFFFFFul - 36) / unsigned(spc_buf_size));
    if (batches > max_batches) {
        fprintf(stderr, "auralens-render: cannot write '%s': %.1f s do not fit in a WAV file "
                        "(at most %ld s)\n",
                output, batches / 100.0, max_batches / 100);
        return EXIT_USAGE;
    }
    if (!memsurface_alloc()) {
        fprintf(stderr, "auralens-render: out of memory\n");
        return EXIT_INPUT;
    }
    if (!SPC_load(input)) {
        fprintf(stderr, "auralens-render: cannot load '%s': not a complete SPC file "
                        "(%lld bytes; the RAM image and DSP registers need 65920)\n",
                input, (long long)st.st_size);
        return EXIT_INPUT;
    }
    memsurface_clear();
    last_pc = 0xFFFFFFFF;

    std::vector<uint8_t> pcm(size_t(batches) * size_t(spc_buf_size));
    for (long b = 0; b < batches; b++)
        SPC_update(pcm.data() + size_t(b) * size_t(spc_buf_size));

    int peak = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        int s = int16_t(pcm[i] | (pcm[i + 1] << 8));
        peak = std::max(peak, std::abs(s));
    }

    std::string why;
    if (!write_whole_file(output, wav_header(uint32_t(pcm.size())), pcm, why)) {
        fprintf(stderr, "auralens-render: cannot write '%s': %s\n", output, why.c_str());
        return EXIT_OUTPUT;
    }
    if (mask_path) {
        uint8_t mask[32];
        memsurface_build_mask(mask);
        std::vector<uint8_t> body(mask, mask + 32);
        if (!write_whole_file(mask_path, {}, body, why)) {
            fprintf(stderr, "auralens-render: cannot write '%s': %s\n", mask_path, why.c_str());
            unlink(output);
            return EXIT_OUTPUT;
        }
    }

    char peak_text[32];
    if (peak == 0)
        snprintf(peak_text, sizeof peak_text, "-inf");
    else
        snprintf(peak_text, sizeof peak_text, "%.1f", 20.0 * std::log10(peak / 32768.0));
    const char *title = full.title[0] ? full.title : tag.title[0] ? tag.title : base_name(input);
    std::string by = full.artist[0] ? std::string(" by ") + full.artist : std::string();
    printf("%s%s: %.1f s, %d/256 pages, peak %s dBFS, ports in %02X %02X %02X %02X "
           "out %02X %02X %02X %02X, pc $%04X\n",
           title, by.c_str(), batches / 100.0,
           memsurface_used_pages(), peak_text, IAPU.RAM[0xF4], IAPU.RAM[0xF5],
           IAPU.RAM[0xF6], IAPU.RAM[0xF7], APU.OutPorts[0], APU.OutPorts[1],
           APU.OutPorts[2], APU.OutPorts[3], unsigned(IAPU.PCPtr - IAPU.RAM) & 0xFFFF);
    SPC_close();
    memsurface_free();
    return 0;
}
