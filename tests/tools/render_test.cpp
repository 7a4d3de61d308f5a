/*
 * Runs the renderer as a separate process on small tunes built by the fixture and checks what a
 * caller can see: exit status, printed text and the bytes of the files. Each test saves its inputs
 * into a temporary folder, calls render() with paths made by path(), then reads the outputs back.
 * Expected sizes rest on one unit throughout, a batch of 10 ms, which is 1764 bytes of 16-bit
 * stereo at 44100 Hz. Failing runs are tested as closely as good ones: they must name the culprit
 * and leave no output behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "spc_fixture.h"
#include "temp_dir_fixture.h"
#include "run_command.h"

namespace {

using Result = command_result;

class Render : public TempDirTest {
protected:
    // Standard output and error come back separately in the result, so tests can tell the summary
    // from messages.
    Result render(const std::string &args)
    {
        return run_program("auralens-render", args);
    }
    std::string path(const std::string &name) { return dir + "/" + name; }
};

// Reads 16-bit value i after the 44-byte header, low byte first; even i is left, odd i is right.
// The uint8_t casts keep a low byte of 0x80 or more from being sign-extended over the high one.
// Bytes 18 FC give 0xFC18 = -1000. The caller must keep i below (size - 44) / 2.
int16_t sample_at(const std::string &wav, size_t i)
{
    return int16_t(uint8_t(wav[44 + 2 * i]) | uint8_t(wav[45 + 2 * i]) << 8);
}

TEST_F(Render, SquareTuneToWav)
{
    ASSERT_TRUE(fixture::square_tune().save(path("sq.spc")));
    Result r = render("--mask " + path("sq.msk") + " " + path("sq.spc") + " " + path("sq.wav"));
    ASSERT_EQ(r.status, 0) << r.err;

    // Tag length 5 s: 500 batches of 1764 bytes after a 44-byte header.
    std::string wav = read_file(path("sq.wav"));
    // 1764 bytes are 441 frames of 4 bytes, so the whole file has 882044 bytes.
    ASSERT_EQ(wav.size(), 44u + 500u * 1764u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    // "data" at offset 36 means that the format chunk has its 16-byte form and nothing stands
    // between it and the samples.
    EXPECT_EQ(wav.substr(36, 4), "data");
    int peak_left = 0, peak_right = 0;
    // Steps by frame, keeping a peak for each channel, so a silent side cannot hide behind a loud
    // one.
    for (size_t i = 0; i < (wav.size() - 44) / 2; i += 2) {
        peak_left = std::max(peak_left, std::abs(int(sample_at(wav, i))));
        peak_right = std::max(peak_right, std::abs(int(sample_at(wav, i + 1))));
    }
    EXPECT_GT(peak_left, 1000);
    EXPECT_GT(peak_right, 1000);

    // rfind with position 0 looks at the start alone, which makes this a "starts with" test. The 2
    // pages are the two bits expected in the mask below.
    EXPECT_EQ(r.out.rfind("Square Test: 5.0 s, 2/256 pages, peak ", 0), 0u) << r.out;
    // The last digit of pc is left open, as the program may be stopped at any instruction of its
    // loop.
    EXPECT_NE(r.out.find(" dBFS, ports in 00 00 00 00 out 00 00 00 00, pc $040"), std::string::npos)
        << r.out;

    // Code page $04 and sample page $10.
    std::string mask = read_file(path("sq.msk"));
    ASSERT_EQ(mask.size(), 32u);
    for (int i = 0; i < 32; i++) {
        // The highest bit comes first: page $04 is bit 7 - 4 = 3 of byte 0, so 0x08; page $10 is
        // 16, bit 7 of byte 2, so 0x80.
        uint8_t want = i == 0 ? 0x08 : i == 2 ? 0x80 : 0;
        EXPECT_EQ(uint8_t(mask[i]), want) << i;
    }

    // Same input and options, same bytes.
    ASSERT_EQ(render(path("sq.spc") + " " + path("again.wav")).status, 0);
    // Compared inside EXPECT_TRUE so that a failure does not print two files of 880 kB.
    EXPECT_TRUE(read_file(path("again.wav")) == wav);

    // Interpolation changes the sound, not the length.
    ASSERT_EQ(render("--interpolation " + path("sq.spc") + " " + path("interp.wav")).status, 0);
    std::string interp = read_file(path("interp.wav"));
    EXPECT_EQ(interp.size(), wav.size());
    EXPECT_FALSE(interp == wav);
}

TEST_F(Render, PlayTimeOptions)
{
    fixture::Spc spc = fixture::square_tune();
    ASSERT_TRUE(spc.save(path("t.spc")));
    // Changes the same object, so t.spc has to be saved first to keep its tag.
    spc.bytes[0x23] = 0; // no tag
    ASSERT_TRUE(spc.save(path("notag.spc")));
    struct Case {
        std::string args;
        // Playing time in units of 10 ms. For t.spc the tag says 5 s, so --extra_time -3 leaves 2
        // s, or 200. An extra time of -10 would go below zero and counts as 0: a header without
        // samples, and still a success.
        size_t batches;
    } cases[] = {
        {"--seconds 0.5 t.spc", 50},
        {"--seconds=2 t.spc", 200},
        {"--extra_time -3 t.spc", 200},
        {"--ignore_tag_time --default_time 1 t.spc", 100},
        {"--default_time 3 --extra_time -1 notag.spc", 200}, // no tag: the default time
        {"--extra_time=-10 t.spc", 0},
    };
    for (const Case &c : cases) {
        std::string args = c.args;
        // Replaces the last word by its path in the test folder, so the file name must come last
        // in every row.
        args.replace(args.rfind(' ') + 1, std::string::npos, path(args.substr(args.rfind(' ') + 1)));
        Result r = render(args + " " + path("o.wav"));
        ASSERT_EQ(r.status, 0) << c.args << r.err;
        EXPECT_EQ(read_file(path("o.wav")).size(), 44 + c.batches * 1764) << c.args;
    }
}

TEST_F(Render, UntaggedFilePrintsOnlyTheSummaryLine)
{
    fixture::Spc spc = fixture::square_tune();
    spc.bytes[0x23] = 0; // no tag: the file name stands in for the title
    ASSERT_TRUE(spc.save(path("notag.spc")));
    Result r = render("--seconds 1 " + path("notag.spc") + " " + path("o.wav"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("notag.spc: 1.0 s, ", 0), 0u) << r.out;
    // One newline in all: a missing tag must not add lines or warnings to the output.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST_F(Render, ErrorsNameTheFileAndLeaveNoOutput)
{
    fixture::Spc spc = fixture::square_tune();
    ASSERT_TRUE(spc.save(path("short.spc"), 0x8000));
    ASSERT_TRUE(spc.save(path("ok.spc")));
    // A directory with a tune's name: it exists, but it cannot be read as a file.
    mkdir(path("folder.spc").c_str(), 0755);
    // The statuses form three groups: 1 for wrong usage, 2 for an input that cannot be read, 3 for
    // an output that cannot be written. named must appear in the error text. At 176400 bytes a
    // second, 24347 s make 4294810800 bytes, which fit in 32 bits; 24348 s make 4294987200, which
    // do not.
    struct Case {
        std::string args;
        int status;
        std::string named;
    } cases[] = {
        {path("short.spc") + " " + path("o.wav"), 2, "short.spc"},
        {path("missing.spc") + " " + path("o.wav"), 2, "missing.spc"},
        {path("folder.spc") + " " + path("o.wav"), 2, "folder.spc"},
        {path("ok.spc") + " " + path("nodir/o.wav"), 3, "nodir/o.wav"},
        {"--seconds 1 --mask " + path("nodir/m.msk") + " " + path("ok.spc") + " " + path("o.wav"),
         3, "m.msk"},
        {path("ok.spc"), 1, "Usage"},
        {"--seconds abc " + path("ok.spc") + " " + path("o.wav"), 1, "abc"},
        {"--bogus " + path("ok.spc") + " " + path("o.wav"), 1, "Usage"},
        // Past 24347.88 s the data size no longer fits the WAV header.
        {"--seconds 24348 " + path("ok.spc") + " " + path("o.wav"), 1, "o.wav"},
        {"--ignore_tag_time --default_time 99999 " + path("ok.spc") + " " + path("o.wav"), 1,
         "at most 24347 s"},
    };
    for (const Case &c : cases) {
        Result r = render(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
        // Also holds for the mask row, where the WAV's own path is good and another output fails.
        EXPECT_FALSE(file_exists(path("o.wav"))) << c.args;
    }
    // Nothing but the inputs is left in the folder (no temporary files).
    const command_result ls = run_command("ls -A '" + dir +
                                          "' | grep -v -e '^ok.spc$' -e '^short.spc$' "
                                          "-e '^folder.spc$' | wc -l");
    // The three inputs are filtered out, so wc counts leftovers under any other name.
    EXPECT_EQ(ls.out, "0\n");
}

TEST_F(Render, HelpExitsZero)
{
    Result r = render("--help");
    EXPECT_EQ(r.status, 0);
    // Help asked for goes to standard output, whereas the usage errors above are looked for in the
    // error text.
    EXPECT_EQ(r.out.rfind("Usage: auralens-render [options] INPUT.spc OUTPUT.wav\n", 0), 0u);
}

} // namespace
