// auralens-render --rate: the range and form of the value, the header and
// frame count at every rate in both models, the hardware run's own samples
// at 32000 Hz (the same as the core's run, to the byte), and resampled
// sound starting where the DSP's does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "spc/spc.h"
#include "spc/spc_accurate.h"
#include "onset_fixture.h"
#include "spc_fixture.h"
#include "temp_dir.h"
#include "run_command.h"
#include "wav_bytes.h"

namespace {

const std::string kBuild = AURALENS_BUILD_DIR;
// Built from kBuild, so it has to stay below it: constants in one source file are initialized from
// top to bottom.
const std::string kDemo = kBuild + "/auralens-demo.spc";

// Runs the command-line renderer at many output rates and checks the WAV header, the file size and
// the sound. Some tests compare two renders with each other; expect_own_samples() instead runs the
// core inside the test process and compares it with the renderer's file. The members are public
// because that free function calls render() and err() on the fixture.
class RenderRate : public ::testing::Test {
public:
    TempDir tmp{"rate"};
    // Initialized from tmp, so tmp must be declared first.
    std::string dir = tmp.path;
    command_result render(const std::string &args)
    {
        return run_program("auralens-render", args, program_options().errors_to(dir + "/err"));
    }
    std::string err() { return read_file(dir + "/err"); }
    // The core's configuration is global to the process. expect_own_samples() leaves it at 32000
    // Hz and the accurate model, so the defaults are put back for whatever test runs next.
    void TearDown() override
    {
        SpcConfig cfg;
        SPC_init(&cfg);
    }
};

TEST_F(RenderRate, ValuesOutsideTheRangeOrNotWholeNumbersAreUsageErrors)
{
    ASSERT_TRUE(fixture::square_tune().save(dir + "/sq.spc"));
    struct Case {
        const char *value;
        int rate; // 0: refused
    } cases[] = {
        {"8000", 8000},   {"192000", 192000}, {"32000", 32000}, {"=48000", 48000},
        {"7999", 0},      {"192001", 0},      {"0", 0},         {"-44100", 0},
        {"44.1k", 0},     {"44100.0", 0},     {"4.41e4", 0},    {"", 0},
        {"abc", 0},       {"99999999999999999999", 0},        {"0x7D00", 0},
        {"+22050", 0},    {" 22050", 0},
    };
    for (const Case &c : cases) {
        // A leading '=' joins the value to the option, giving --rate=48000. Other values follow as
        // a separate quoted word, so the empty string still arrives as an argument and " 22050"
        // keeps its space.
        const std::string value = c.value[0] == '=' ? c.value : std::string(" ") + shell_quote(c.value);
        const std::string wav = dir + "/out.wav";
        // The cases share one output name. A file left by an accepted value would make the check
        // that a refused one writes nothing fail.
        unlink(wav.c_str());
        const command_result r = render("--seconds 0.5 --rate" + value + " " + dir + "/sq.spc " + wav);
        if (c.rate == 0) {
            EXPECT_EQ(r.status, 1) << c.value;
            EXPECT_NE(err().find("invalid --rate value"), std::string::npos) << c.value << ": " << err();
            EXPECT_FALSE(file_exists(wav)) << c.value;
            continue;
        }
        ASSERT_EQ(r.status, 0) << c.value << ": " << err();
        const std::string w = read_file(wav);
        ASSERT_GE(w.size(), 44u);
        EXPECT_EQ(wav_u32(w, WAV_RATE_AT), uint32_t(c.rate)) << c.value;
        // Offset 28 holds the bytes per second, 4 for each stereo frame: 32000 Hz gives 128000.
        // Half a second at that rate is 16000 frames, so 64000 data bytes and a file of 64044.
        EXPECT_EQ(wav_u32(w, 28), uint32_t(c.rate) * 4) << c.value;
        EXPECT_EQ(wav_u32(w, WAV_DATA_SIZE_AT), uint32_t(c.rate / 2) * 4) << c.value;
        EXPECT_EQ(w.size(), 44u + uint32_t(c.rate / 2) * 4) << c.value;
    }
    // The usage text names the option.
    const command_result help = render("--help");
    EXPECT_NE(help.out.find(" --rate HZ"), std::string::npos) << help.out;
}

TEST_F(RenderRate, NSecondsAreNTimesTheRateFramesInBothModels)
{
    if (!file_exists(kDemo))
        GTEST_SKIP() << "no demo tune";
    for (const char *model : {"", "--accurate", "--echo --interpolation"}) {
        std::string first_state, first_mask;
        for (int rate : {8000, 11025, 22050, 32000, 44100, 48000, 96000, 192000}) {
            for (const char *seconds : {"1", "2.37"}) {
                const std::string wav = dir + "/n.wav", mask = dir + "/n.msk";
                const command_result r = render(std::string("--seconds ") + seconds + " --rate " +
                                                std::to_string(rate) + " " + model + " --mask " +
                                                mask + " " + kDemo + " " + wav);
                ASSERT_EQ(r.status, 0) << model << " " << rate << ": " << err();
                // The hardware run covers the same time of the tune at every
                // rate: the same pages, ports and pc.
                if (std::string(model) == "--accurate" && std::string(seconds) == "2.37") {
                    const size_t p = r.out.find(", peak"), q = r.out.find(" dBFS");
                    ASSERT_NE(q, std::string::npos) << r.out;
                    // The peak level is cut out of the summary because resampling may change it;
                    // the rest has to be identical. The first rate, 8000, supplies the reference
                    // for the later ones.
                    const std::string state = r.out.substr(0, p) + r.out.substr(q);
                    if (first_state.empty()) {
                        first_state = state;
                        first_mask = read_file(mask);
                    }
                    EXPECT_EQ(state, first_state) << rate;
                    EXPECT_EQ(read_file(mask), first_mask) << rate;
                }
                const std::string w = read_file(wav);
                // Counts in hundredths of a second, rounded so that 2.37 gives exactly 237, then
                // divides in whole numbers, which drops a part frame: 237 * 22050 / 100 is 52258,
                // not 52258.5.
                const uint64_t frames = uint64_t(std::lround(std::atof(seconds) * 100)) * uint64_t(rate) / 100;
                EXPECT_EQ(w.size(), 44 + 4 * frames) << model << " " << rate << " " << seconds;
                EXPECT_EQ(wav_u32(w, WAV_DATA_SIZE_AT), 4 * frames) << model << " " << rate;
                EXPECT_EQ(wav_u32(w, WAV_RATE_AT), uint32_t(rate)) << model << " " << rate;
            }
        }
    }
}

// The renderer at 32000 Hz against the core's own run of the same file.
void expect_own_samples(RenderRate &t, const std::string &spc, const std::string &dir, int seconds)
{
    const std::string wav = dir + "/own.wav";
    const command_result r = t.render("--accurate --rate 32000 --seconds " + std::to_string(seconds) +
                                      " " + shell_quote(spc) + " " + wav);
    ASSERT_EQ(r.status, 0) << spc << ": " << t.err();
    const std::vector<int16_t> rendered = wav_samples(read_file(wav));
    SpcConfig cfg;
    cfg.rate = 32000;
    cfg.accurate = 1;
    SPC_init(&cfg);
    ASSERT_EQ(SPC_load(spc.c_str()), 1) << spc;
    // Two values a frame, left then right, while SPC_run_accurate is given the count of frames: 12
    // s need 768000 values for 384000 frames.
    std::vector<int16_t> own(2 * size_t(seconds) * 32000);
    SPC_run_accurate(own.data(), seconds * 32000);
    ASSERT_EQ(rendered.size(), own.size()) << spc;
    for (size_t i = 0; i < own.size(); i++)
        ASSERT_EQ(rendered[i], own[i]) << spc << ": frame " << i / 2 << (i & 1 ? " right" : " left");
    // Two silent runs would also match, so the tune must have more than 1000 samples that are
    // clearly audible.
    long loud = 0;
    for (int16_t v : own)
        loud += std::abs(v) > 100;
    EXPECT_GT(loud, 1000) << spc;
}

TEST_F(RenderRate, HardwareRunAt32000IsTheCoresOwnOutput)
{
    if (!file_exists(kDemo))
        GTEST_SKIP() << "no demo tune";
    // A fatal assertion inside the helper returns from the helper alone, so the tunes below are
    // still tried after a failure here.
    expect_own_samples(*this, kDemo, dir, 12);
    const std::string renders = std::string(AURALENS_SHARED_DIR) + "/hardware/renders";
    for (const char *name : {"alttp-title", "smp-forest"}) {
        const std::string spc = renders + "/" + name + ".spc";
        // These tunes are optional: a missing one is passed over without failing or skipping the
        // test.
        if (file_exists(spc))
            expect_own_samples(*this, spc, dir, 3);
    }
}

TEST_F(RenderRate, ResampledSoundStartsWhereTheDspsDoes)
{
    ASSERT_TRUE(onset_tune().save(dir + "/onset.spc"));
    const std::string base = "--accurate --seconds 0.1 " + dir + "/onset.spc ";
    ASSERT_EQ(render("--rate 32000 " + base + dir + "/32.wav").status, 0) << err();
    const double at32 = onset_seconds(wav_samples(read_file(dir + "/32.wav")), 32000);
    // Leaves at least 15 ms of silence to check once the 5 ms margin below is taken off. It also
    // keeps that loop's bound positive, which the conversion to size_t relies on.
    ASSERT_GT(at32, 0.02);
    for (int rate : {8000, 22050, 44100, 48000, 96000, 192000}) {
        const std::string wav = dir + "/" + std::to_string(rate) + ".wav";
        ASSERT_EQ(render("--rate " + std::to_string(rate) + " " + base + wav).status, 0) << err();
        const std::vector<int16_t> pcm = wav_samples(read_file(wav));
        // The tolerance is one output frame, so it tightens as the rate rises: 0.125 ms at 8000
        // Hz, about 0.005 ms at 192000 Hz.
        EXPECT_NEAR(onset_seconds(pcm, rate), at32, 1.0 / rate) << rate;
        // Silence before the step but for the band limit's ringing, which
        // stays within a few milliseconds of it.
        for (size_t i = 0; i < size_t((at32 - 0.005) * rate); i++)
            ASSERT_LT(std::abs(pcm[2 * i]), 50) << rate << " frame " << i;
    }
}

} // namespace
