// The renderer's --start and --tempo: a render from S seconds on is the end
// of a longer render, frame for frame, in both models and at the DSP's own
// rate; 100 % tempo is the render unscaled, 50 % slows the tune's
// sequence (its timer-driven ports) to half.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "temp_dir.h"
#include "run_command.h"

namespace {

// Renders the demo tune with the command-line renderer into a temporary directory and compares the
// sound bytes of two renders that must agree. A test calls render(), checks the status, then reads
// the file back through pcm() or read_file(). The reference is another render of the same tune, so
// a test needs no stored sound.
class RenderPlayback : public ::testing::Test {
protected:
    TempDir tmp{"playback"};
    const std::string demo = std::string(AURALENS_BUILD_DIR) + "/auralens-demo.spc";
    // args is passed on as it stands, so a caller quotes the paths it puts there. Error text is
    // merged into out, which is where the tests look for messages.
    command_result render(const std::string &args, const std::string &out)
    {
        return run_program("auralens-render",
                           args + " " + shell_quote(demo) + " " + shell_quote(tmp.path + "/" + out),
                           program_options().errors_in_out());
    }
    // Drops the 44-byte WAV header. substr throws on anything shorter, so check the render's
    // status first.
    std::string pcm(const std::string &out) { return read_file(tmp.path + "/" + out).substr(44); }
};

TEST_F(RenderPlayback, StartIsTheEndOfALongerRender)
{
    struct Case {
        const char *name;
        std::string model;  // options of both renders
        std::string start;  // seconds
        std::string length; // of the longer render, seconds
        int rate;
    } cases[] = {
        {"default model, on the batch grid", "", "3", "5", 44100},
        {"default model, within a batch", "--echo", "2.345", "4", 44100},
        {"hardware timing, resampled", "--accurate", "2.5", "4", 44100},
        {"hardware timing at the DSP's own rate", "--accurate --rate 32000", "1.7", "3", 32000},
        {"default model at 32000 Hz", "--rate 32000 --interpolation", "1.01", "2", 32000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(render(c.model + " --seconds " + c.length, "long.wav").status, 0);
        const double rest = std::stod(c.length) - std::stod(c.start);
        char secs[32];
        // Three decimals are enough for the starts in the table and trim the noise of the
        // subtraction: 4 - 2.345 goes out as 1.655.
        snprintf(secs, sizeof secs, "%.3f", rest);
        const command_result r =
            render(c.model + " --start " + c.start + " --seconds " + secs, "tail.wav");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string whole = pcm("long.wav"), tail = pcm("tail.wav");
        // Start time to byte offset, at 4 bytes a stereo frame: 1.7 s at 32000 Hz is frame 54400,
        // byte 217600. Rounding matters, as a product just under a whole number would otherwise
        // lose a frame.
        const size_t from = size_t(std::llround(std::stod(c.start) * c.rate)) * 4;
        // Sizes come first because substr throws on an offset past the end. For 1.7 s out of 3 s,
        // 384000 - 217600 leaves 166400 bytes.
        ASSERT_EQ(tail.size(), whole.size() - from);
        EXPECT_TRUE(tail == whole.substr(from)) << "the tail differs";
    }
}

TEST_F(RenderPlayback, StartInsideTheFadeAndPastTheEnd)
{
    // 3 s of play time and the demo's own 5 s fade: from 6 s to the end.
    ASSERT_EQ(render("--extra_time -87", "long.wav").status, 0);
    const command_result r = render("--extra_time -87 --start 6", "tail.wav");
    ASSERT_EQ(r.status, 0) << r.out;
    // Play time and fade end at 8 s, so a start at 6 s leaves 2.0 s, all of it inside the fade.
    EXPECT_NE(r.out.find(": 2.0 s, "), std::string::npos) << r.out;
    const std::string whole = pcm("long.wav"), tail = pcm("tail.wav");
    ASSERT_EQ(whole.size(), size_t(8 * 44100 * 4));
    EXPECT_TRUE(tail == whole.substr(6 * 44100 * 4));

    const command_result past = render("--extra_time -87 --start 9", "no.wav");
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.out.find("past the tune's end"), std::string::npos) << past.out;
    EXPECT_FALSE(file_exists(tmp.path + "/no.wav"));
    for (const char *bad : {"-1", "x", "1e9"}) {
        const command_result b = render(std::string("--start ") + bad, "no.wav");
        EXPECT_EQ(b.status, 1) << bad;
        EXPECT_NE(b.out.find("--start"), std::string::npos) << b.out;
    }
}

TEST_F(RenderPlayback, StemsOfALaterStartAreTheEndsOfTheLongerOnes)
{
    ASSERT_EQ(render("--echo --seconds 3 --stems " + shell_quote(tmp.path + "/a"), "a.wav").status,
              0);
    ASSERT_EQ(render("--echo --start 1.5 --seconds 1.5 --stems " + shell_quote(tmp.path + "/b"),
                     "b.wav")
                  .status,
              0);
    for (const char *stem : {"voice0", "voice3", "voice7", "echo"}) {
        const std::string name = std::string("/auralens-demo-") + stem + ".wav";
        const std::string whole = read_file(tmp.path + "/a" + name).substr(44);
        const std::string tail = read_file(tmp.path + "/b" + name).substr(44);
        // 1.5 s at 44100 Hz is 66150 frames: both the length of the tail and the place in the 3 s
        // stem where it begins.
        ASSERT_EQ(tail.size(), size_t(66150 * 4)) << stem;
        EXPECT_TRUE(tail == whole.substr(66150 * 4)) << stem;
    }
}

TEST_F(RenderPlayback, TempoHundredIsTodaysRenderAndFiftyHalvesTheSequence)
{
    for (const std::string model : {"", "--accurate", "--echo --interpolation"}) {
        SCOPED_TRACE(model);
        const command_result plain = render(model + " --seconds 20", "plain.wav");
        const command_result hundred = render(model + " --seconds 20 --tempo 100", "100.wav");
        ASSERT_EQ(plain.status, 0);
        ASSERT_EQ(hundred.status, 0);
        EXPECT_EQ(hundred.out, plain.out);
        EXPECT_TRUE(pcm("100.wav") == pcm("plain.wav"));

        // The demo's driver counts its steps out on ports 0 and 1; at half
        // tempo it has come half as far in the same 20 s.
        const command_result half = render(model + " --seconds 20 --tempo 50", "50.wav");
        const command_result ten = render(model + " --seconds 10", "10.wav");
        ASSERT_EQ(half.status, 0);
        ASSERT_EQ(ten.status, 0);
        // Cuts out the 5 characters of the label and the 6 after it. A summary without the label
        // gives an empty string; if all of them lacked it, the EXPECT_NE below would fail, so the
        // comparison cannot pass on nothing.
        const auto ports = [](const std::string &summary) {
            const size_t at = summary.find(" out ");
            return at == std::string::npos ? std::string() : summary.substr(at, 11);
        };
        // 20 s at 50 % get as far through the sequence as 10 s at full speed.
        EXPECT_EQ(ports(half.out), ports(ten.out)) << half.out << ten.out;
        EXPECT_NE(ports(half.out), ports(plain.out));
        EXPECT_FALSE(pcm("50.wav") == pcm("plain.wav"));
    }
    const command_result bad = render("--tempo 60", "no.wav");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("--tempo"), std::string::npos) << bad.out;
}

} // namespace
