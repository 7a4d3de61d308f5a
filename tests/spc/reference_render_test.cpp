// The hardware-timed run against renders of real tunes made by the DSP
// itself: the first 10 s of each tune's 32 kHz output after loading it,
// frame for frame. A difference is reported at its first frame, with the
// expected and the produced pair and a few frames around it.
// Skipped when the renders are not there.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "spc/spc.h"
#include "spc/spc_accurate.h"

namespace {

// Runs each tune through the hardware-timed player and compares its output with a stored render,
// sample by sample. The player's configuration is global state, so the fixture switches it to
// accurate 32 kHz before a test and back to the defaults afterwards. The test body must load the
// tune after that setup and then fill the whole buffer before comparing, which lets a failure
// report both the first difference and the number of matching frames.
const std::string kRenders = std::string(AURALENS_SHARED_DIR) + "/hardware/renders/";

const char *const kTunes[] = {
    "alttp-title",      "amk-bowser2",     "boldowa-org-drv", "dkc2-roller",
    "radical-dreamers", "sfx-ultima-rov2", "smp-forest",      "snesmod-pulsesrc",
};

// 320000 frames are 10 s at 32 kHz; CONTEXT is how many frames are shown on either side of a
// difference.
enum { FRAMES = 320000, CONTEXT = 3 };

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The interleaved signed 16-bit little-endian frames of a gzip file.
std::vector<int16_t> read_render(const std::string &path)
{
    // A file that can't be opened gives an empty result, which the caller's size check turns into
    // a failure.
    std::vector<int16_t> out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t buf[65536];
    std::vector<uint8_t> bytes;
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    gzclose(f);
    out.resize(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return out;
}

class ReferenceRender : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        SpcConfig cfg;
        cfg.rate = 32000;
        cfg.accurate = 1;
        ASSERT_GT(SPC_init(&cfg), 0);
        // Checks that accurate mode really took effect, since the comparison means nothing without
        // it.
        ASSERT_TRUE(spc_accurate);
    }
    void TearDown() override
    {
        SpcConfig cfg;
        SPC_init(&cfg);
    }
};

TEST_P(ReferenceRender, FrameForFrame)
{
    const std::string name = GetParam();
    const std::string spc = kRenders + name + ".spc", ref_path = kRenders + name + ".s16.gz";
    if (!exists(spc) || !exists(ref_path))
        GTEST_SKIP() << "no reference render in " << kRenders;
    const std::vector<int16_t> ref = read_render(ref_path);
    ASSERT_EQ(ref.size(), size_t(2 * FRAMES)) << ref_path;
    ASSERT_EQ(SPC_load(spc.c_str()), 1) << spc;

    std::vector<int16_t> got(2 * size_t(FRAMES));
    // Each call asks for a full batch and the buffer holds exactly FRAMES frames, so FRAMES must
    // stay a multiple of SPC_SAMPLES_PER_BATCH.
    for (int f = 0; f < FRAMES; f += SPC_SAMPLES_PER_BATCH)
        SPC_run_accurate(got.data() + 2 * size_t(f), SPC_SAMPLES_PER_BATCH);

    int first = -1, same = 0;
    for (int f = 0; f < FRAMES; f++) {
        const bool eq = ref[2 * f] == got[2 * f] && ref[2 * f + 1] == got[2 * f + 1];
        // Counting goes on after the first mismatch, so the report can tell a brief glitch from a
        // lasting drift.
        same += eq;
        if (!eq && first < 0)
            first = f;
    }
    if (first < 0)
        return;
    std::string around;
    // The window is clipped to the render: a difference at frame 1 shows frames 0 to 4, one at 100
    // shows 97 to 103.
    for (int f = first < CONTEXT ? 0 : first - CONTEXT; f <= first + CONTEXT && f < FRAMES; f++) {
        char line[96];
        snprintf(line, sizeof line, "%c %7d  expected %6d %6d  got %6d %6d\n", f == first ? '>' : ' ',
                 f, ref[2 * f], ref[2 * f + 1], got[2 * f], got[2 * f + 1]);
        around += line;
    }
    ADD_FAILURE() << name << ": " << same << " of " << FRAMES
                  << " frames match; the first difference is at frame " << first << " ("
                  << first / 32000.0 << " s): expected " << ref[2 * first] << " "
                  << ref[2 * first + 1] << ", got " << got[2 * first] << " " << got[2 * first + 1]
                  << "\n"
                  << around;
}

INSTANTIATE_TEST_SUITE_P(Tunes, ReferenceRender, ::testing::ValuesIn(kTunes),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // GoogleTest allows only letters, digits and underscores here, so
                             // alttp-title becomes alttp_title.
                             std::string s = info.param;
                             for (char &c : s)
                                 if (c == '-')
                                     c = '_';
                             return s;
                         });

} // namespace
