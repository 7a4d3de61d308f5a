// The renderer's study outputs: voices left out (--mute, --solo), one WAV
// per voice from the same pass (--stems), and a picture of the whole
// render's access map (--map).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tune/fade.h"
#include "tune/safe_output.h"

// "0,3,7": voice numbers 0-7, comma separated, as bits. false and why
// when the list is empty or holds anything else.
bool parse_voice_list(const char *arg, uint8_t &bits, std::string &why);

struct study_options {
    uint8_t solo = 0;  // voices given to --solo (0: none given)
    uint8_t mute = 0;  // voices given to --mute
    const char *stems_dir = nullptr;
    const char *map_path = nullptr;
    int rate = 44100; // the stems' rate, the output's
};

// The voices heard: the solo voices (all when none given) minus the muted.
uint8_t study_voice_mask(const study_options &o);

// The files study_begin and study_finish would write for this input, the
// stems first, the map last.
std::vector<std::string> study_output_paths(const study_options &o, const char *input, bool echo);

// One render's study outputs, from study_run::begin to finish.
struct study_run {
    // Before the first batch: sets the voice mask and, for stems, starts
    // keeping the voices apart and opens the stem files (DIR/<name>-voice0.wav
    // ... -voice7.wav, and -echo.wav when echo is on) under temporary names;
    // batch_values is what one SPC_update writes.
    bool begin(const study_options &o, const char *input, bool echo, int batch_values,
               std::string &why);
    // The frames of the tune the output holds and its fade, before begin:
    // the stems hold the same frames and fade with the output.
    void set_window(int64_t start, int64_t frames, const tune_fade &fade);
    // After every batch, with the batch's output before its fade.
    bool batch(const int16_t *out, int count, std::string &why);
    // After the last batch: the stem files get their headers and names, and
    // the map picture is written. On failure nothing of the study outputs is
    // left.
    bool finish(std::string &why);
    // Removes whatever begin left, for a render that failed elsewhere.
    void abort_run();
    // Removes what finish put in place, for a render whose own output failed
    // after it; a stems folder the run made goes with it.
    void remove_outputs();
    // The run succeeded: what finish put in place stays.
    void keep_outputs();

private:
    enum { STEM_FILES_MAX = 9 };
    void remove_made_folder();

    study_options opts;
    output_file stems[STEM_FILES_MAX];
    uint64_t stem_bytes[STEM_FILES_MAX] = {};
    int stem_count = 0;
    std::vector<int16_t> stem_values;
    // What finish put in place, for remove_outputs.
    std::vector<std::string> written;
    // The stems' folder when this run made it, so that a failed run takes it
    // away again.
    std::string made_folder;
    // The output's frames and fade, and the first frame of the next batch.
    int64_t window_start = 0, window_end = INT64_MAX, next_frame = 0;
    tune_fade window_fade = {0, 0};
};
