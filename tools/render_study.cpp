/*
 * Produces a render's side outputs: one WAV per voice, optionally one for the echo, and a PNG of
 * the access map. A run goes through set_window, begin, batch after each rendered batch, then
 * finish, with abort_run as the way out when something fails midway. Stem files grow under
 * temporary names and are committed in finish, which records each placed path in written so that
 * remove_outputs can delete it later. The folder made for the stems is remembered in made_folder
 * until the run either removes it or keeps it.
 */
#include "tools/render_study.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dsp/sound.h"
#include "tune/map_picture.h"
#include "tune/png_file.h"
#include "tune/safe_output.h"
#include "spc/spc_stems.h"
#include "tools/render_rate.h"

namespace {

enum { WAV_HEADER_BYTES = 44 };

// Only the last extension goes: "songs/tune.v2.spc" gives "tune.v2". A name whose only dot comes
// first, such as ".spc", stays whole, so the base is not cut to nothing.
std::string stem_base(const char *input)
{
    const char *slash = strrchr(input, '/');
    std::string name = slash ? slash + 1 : input;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string cannot_write(const std::string &path, const std::string &why)
{
    return "cannot write '" + path + "': " + why;
}

} // namespace

// Each pass takes one digit and the character after it, so "0,3" gives 0x01 | 0x08 = 0x09. "10",
// an empty list and a trailing comma all fail, the last because the next pass finds the terminator
// where a digit must be. Repeated voices are harmless; on failure bits may already hold the voices
// read so far.
bool parse_voice_list(const char *arg, uint8_t &bits, std::string &why)
{
    bits = 0;
    const char *p = arg;
    for (;;) {
        if (*p < '0' || *p > '7' || (p[1] != ',' && p[1] != '\0')) {
            why = std::string("invalid voice list '") + arg + "' (voice numbers 0-7, comma separated)";
            return false;
        }
        bits |= uint8_t(1u << (*p - '0'));
        if (p[1] == '\0')
            return true;
        p += 2;
    }
}

// begin indexes this list by stem number, so the stems must stay first and in voice order, with
// the echo at index 8.
std::vector<std::string> study_output_paths(const study_options &o, const char *input, bool echo)
{
    std::vector<std::string> paths;
    if (o.stems_dir) {
        const std::string base = std::string(o.stems_dir) + "/" + stem_base(input);
        for (int s = 0; s < (echo ? 9 : 8); s++)
            paths.push_back(base + (s < 8 ? "-voice" + std::to_string(s) : std::string("-echo")) +
                            ".wav");
    }
    if (o.map_path)
        paths.push_back(o.map_path);
    return paths;
}

void study_run::remove_made_folder()
{
    if (made_folder.empty())
        return;
    // rmdir takes only an empty folder, so the files must be gone before this call, and a folder
    // holding anything else survives.
    rmdir(made_folder.c_str());
    output_untrack_folder(made_folder.c_str());
    made_folder.clear();
}

// Mute wins over solo: solo 0x09 with mute 0x01 leaves 0x08.
uint8_t study_voice_mask(const study_options &o)
{
    return uint8_t((o.solo ? o.solo : 0xFF) & ~o.mute);
}

void study_run::set_window(int64_t start, int64_t frames, const tune_fade &fade)
{
    window_start = start;
    window_end = start + frames;
    window_fade = fade;
}

bool study_run::begin(const study_options &o, const char *input, bool echo, int batch_values,
                      std::string &why)
{
    opts = o;
    next_frame = 0;
    written.clear();
    KelSetVoiceOutputMask(study_voice_mask(o));
    stem_count = 0;
    if (!o.stems_dir)
        return true;
    made_folder.clear();
    // A folder that already exists is accepted but not remembered, so a failed run never removes
    // it.
    if (mkdir(o.stems_dir, 0777) == 0) {
        made_folder = o.stems_dir;
        output_track_folder(o.stems_dir);
    } else if (errno != EEXIST) {
        why = std::string("cannot make '") + o.stems_dir + "': " + strerror(errno);
        return false;
    }
    const std::vector<std::string> paths = study_output_paths(o, input, echo);
    // The data size is not known yet (a failing render stops early), so the
    // header is written again at the end; stems are files, never pipes.
    uint8_t h[WAV_HEADER_BYTES];
    render_wav_header(h, 0, opts.rate);
    for (int s = 0; s < (echo ? 9 : 8); s++) {
        const std::string &path = paths[size_t(s)];
        std::string reason;
        // An output without a temporary name is refused even when it opened, because finish has to
        // seek back and rewrite the header.
        if (!output_open(&stems[s], path.c_str(), &reason) || stems[s].temp.empty()) {
            if (stems[s].fp)
                output_abandon(&stems[s]);
            why = cannot_write(path, reason.empty() ? "not a regular file" : reason);
            abort_run();
            return false;
        }
        // Counted before the header is written, so that abort_run also abandons this file if the
        // write fails.
        stem_count = s + 1;
        stem_bytes[s] = 0;
        if (!output_write(&stems[s], h, sizeof h, &reason)) {
            why = cannot_write(path, reason);
            abort_run();
            return false;
        }
    }
    stem_values.assign(size_t(9) * size_t(batch_values), 0); // once, not per batch
    if (!SPC_stems_begin(batch_values)) {
        why = "cannot resample the stems";
        abort_run();
        return false;
    }
    return true;
}

bool study_run::batch(const int16_t *out, int count, std::string &why)
{
    if (stem_count == 0)
        return true;
    stem_values.resize(size_t(9) * size_t(count));
    SPC_stems(out, count, stem_values.data());
    const int64_t first = next_frame;
    next_frame += count / 2;
    // The fade is placed by the tune's frame numbers, so it runs on the whole batch before the
    // window cuts it.
    fade_stems(stem_values.data(), 9, count, first, window_fade);
    const int64_t lo = std::max(first, window_start), hi = std::min(next_frame, window_end);
    if (hi <= lo)
        return true;
    // Offsets count 16-bit values, two per frame, while n is in bytes. With a batch of frames 0 to
    // 440 and a window starting at 100, from is 200 and n is 341 * 4 = 1364.
    const size_t from = size_t(lo - first) * 2, n = size_t(hi - lo) * 2 * sizeof(int16_t);
    for (int s = 0; s < stem_count; s++) {
        std::string reason;
        if (!output_write(&stems[s], stem_values.data() + size_t(s) * size_t(count) + from, n,
                          &reason)) {
            why = cannot_write(stems[s].target, reason);
            return false;
        }
        stem_bytes[s] += n;
    }
    return true;
}

bool study_run::finish(std::string &why)
{
    SPC_stems_end();
    std::string reason;
    for (int s = 0; s < stem_count; s++) {
        output_file &f = stems[s];
        uint8_t h[WAV_HEADER_BYTES];
        render_wav_header(h, uint32_t(stem_bytes[s]), opts.rate);
        bool ok = fflush(f.fp) == 0 && fseek(f.fp, 0, SEEK_SET) == 0 &&
                  fwrite(h, 1, sizeof h, f.fp) == sizeof h;
        if (!ok)
            reason = strerror(errno);
        if (ok && !output_commit(&f, &reason))
            ok = false;
        if (!ok) {
            why = cannot_write(f.target, reason);
            // abort_run leaves the folder alone while written lists files in it; remove_outputs
            // then deletes those files and the folder.
            abort_run();
            remove_outputs();
            return false;
        }
        written.push_back(f.target);
    }
    // The stems are committed now, so a later abort_run must not abandon them.
    stem_count = 0;
    if (opts.map_path) {
        std::vector<uint8_t> png;
        if (!png_encode_rgb(png, MAP_PICTURE_WIDTH, MAP_PICTURE_HEIGHT, map_picture_rgb().data())) {
            why = cannot_write(opts.map_path, "the picture cannot be encoded");
            remove_outputs();
            return false;
        }
        // A device named as the map is written in place, and never removed.
        output_file map;
        if (!output_open(&map, opts.map_path, &reason)) {
            why = cannot_write(opts.map_path, reason);
            remove_outputs();
            return false;
        }
        const bool placed = !map.temp.empty();
        if (!output_write(&map, png.data(), png.size(), &reason)) {
            output_abandon(&map);
            why = cannot_write(opts.map_path, reason);
            remove_outputs();
            return false;
        }
        if (!output_commit(&map, &reason)) {
            why = cannot_write(opts.map_path, reason);
            remove_outputs();
            return false;
        }
        if (placed)
            written.push_back(map.target);
    }
    return true;
}

void study_run::abort_run()
{
    for (int s = 0; s < stem_count; s++)
        output_abandon(&stems[s]);
    stem_count = 0;
    SPC_stems_end();
    if (written.empty())
        remove_made_folder();
}

void study_run::remove_outputs()
{
    for (const std::string &path : written)
        unlink(path.c_str());
    written.clear();
    remove_made_folder();
}

void study_run::keep_outputs()
{
    if (!made_folder.empty())
        output_untrack_folder(made_folder.c_str());
    // With the name forgotten, a later remove_made_folder does nothing.
    made_folder.clear();
}
