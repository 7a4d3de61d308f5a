// The renderer with inputs and outputs that are not plain files, play
// times past the int range, and renders longer than memory would hold.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "spc_fixture.h"
#include "temp_dir_fixture.h"
#include "run_command.h"

namespace {

using Result = command_result;

class RenderOutput : public TempDirTest {
protected:
    std::string tune;
    void SetUp() override
    {
        TempDirTest::SetUp();
        tune = path("sq.spc");
        ASSERT_TRUE(fixture::square_tune().save(tune));
    }
    // Runs the renderer under a time limit, so a hang fails instead of waiting.
    Result render(const std::string &args, const std::string &before = "")
    {
        return run_program("auralens-render", args, program_options().within(60).prefix(before));
    }
};

TEST_F(RenderOutput, FifoAndDeviceInputsAreRefusedBeforeOpening)
{
    ASSERT_EQ(mkfifo(path("pipe.spc").c_str(), 0644), 0);
    struct { std::string input, reason; } cases[] = {
        {path("pipe.spc"), "FIFO"},
        {"/dev/zero", "device"},
    };
    for (const auto &c : cases) {
        Result r = render(c.input + " " + path("o.wav"));
        EXPECT_EQ(r.status, 2) << c.input;
        EXPECT_NE(r.err.find("'" + c.input + "'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(access(path("o.wav").c_str(), F_OK), 0);
    }
}

TEST_F(RenderOutput, PlayTimesPastTheIntRange)
{
    struct { std::string args; int status; std::string said; } cases[] = {
        // Once this wrapped to a negative time and rendered 0 s in silence.
        {"--extra_time 2147483647", 1, "do not fit in a WAV file"},
        {"--ignore_tag_time --default_time 2147483647 --extra_time 2147483647", 1,
         "do not fit in a WAV file"},
        {"--extra_time 99999999999", 1, "invalid --extra_time value '99999999999'"},
        {"--default_time abc", 1, "invalid --default_time value 'abc'"},
        {"--extra_time -2147483648", 0, ""},
    };
    for (const auto &c : cases) {
        Result r = render(c.args + " " + tune + " " + path("o.wav"));
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args << ": " << r.err;
    }
}

TEST_F(RenderOutput, EmptyRecordingAndStandardOutput)
{
    Result r = render("--seconds 0 --mask " + path("m.msk") + " " + tune + " " + path("o.wav"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(path("o.wav")).size(), 44u);
    EXPECT_EQ(read_file(path("m.msk")).size(), 32u);

    // "-" is standard output; the summary then goes to the error stream.
    r = render("--seconds 1 " + tune + " -");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), 44u + 100u * 1764u);
    EXPECT_EQ(r.out.substr(0, 4), "RIFF");
    EXPECT_NE(r.err.find("Square Test: 1.0 s"), std::string::npos) << r.err;
    EXPECT_NE(access(path("-").c_str(), F_OK), 0);
}

TEST_F(RenderOutput, ExistingOutputsKeepWhatTheyAre)
{
    ASSERT_EQ(render("--seconds 1 " + tune + " " + path("ref.wav")).status, 0);
    const std::string ref = read_file(path("ref.wav"));

    // A file keeps its mode.
    { std::ofstream(path("kept.wav")) << "old"; }
    ASSERT_EQ(chmod(path("kept.wav").c_str(), 0640), 0);
    ASSERT_EQ(render("--seconds 1 " + tune + " " + path("kept.wav")).status, 0);
    struct stat st;
    ASSERT_EQ(stat(path("kept.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(read_file(path("kept.wav")) == ref);

    // A link is followed: it stays a link and its target gets the sound.
    ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
    ASSERT_EQ(symlink("real/target.wav", path("link.wav").c_str()), 0);
    ASSERT_EQ(render("--seconds 1 " + tune + " " + path("link.wav")).status, 0);
    ASSERT_EQ(lstat(path("link.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(read_file(path("real/target.wav")) == ref);
    ASSERT_EQ(render("--seconds 1 " + tune + " " + path("link.wav")).status, 0);
    ASSERT_EQ(lstat(path("link.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A FIFO is written in place, for whoever reads it.
    ASSERT_EQ(mkfifo(path("pipe.wav").c_str(), 0644), 0);
    Result r = render("--seconds 1 " + tune + " " + path("pipe.wav"),
                      "cat '" + path("pipe.wav") + "' > '" + path("from_pipe.wav") + "' & ");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(stat(path("pipe.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    for (int i = 0; i < 50 && read_file(path("from_pipe.wav")).size() < ref.size(); i++)
        usleep(100000);
    EXPECT_TRUE(read_file(path("from_pipe.wav")) == ref);

    // A device that takes nothing: the reason, and a failure status.
    r = render("--seconds 1 " + tune + " /dev/full");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("'/dev/full': No space left on device"), std::string::npos) << r.err;
}

TEST_F(RenderOutput, LongRenderStreamsWithinLittleMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#endif
    // 600 s make a 106 MB file; the renderer is given less address space
    // than that on top of its own needs, so it cannot hold the recording.
    Result r = render("--seconds 600 " + tune + " " + path("long.wav"), "ulimit -v 60000; ");
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(path("long.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 44 + 60000ll * 1764);
}

TEST_F(RenderOutput, FullDiskLeavesNoPartialFile)
{
    // A file-size limit stands in for a full disk (it holds for root too).
    { std::ofstream(path("old.wav")) << "old"; }
    Result r = render("--seconds 5 " + tune + " " + path("old.wav"), "trap '' XFSZ; ulimit -f 100; ");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(path("old.wav")), "old");
    r = render("--seconds 5 " + tune + " " + path("new.wav"), "trap '' XFSZ; ulimit -f 100; ");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(access(path("new.wav").c_str(), F_OK), 0);
    EXPECT_EQ(run_command("ls -A '" + dir + "' | grep -c auralens").out, "0\n")
        << "a temporary file was left";
}

} // namespace
