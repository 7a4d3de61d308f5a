// auralens-render --jobs N --out-dir DIR: every file of every tune the same
// to the byte as rendering that tune alone, in both models and with every
// per-tune output; the command lines it refuses before rendering anything;
// failures summed up with status 2 while the other tunes are still written;
// a signal leaving no temporary behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "spc_fixture.h"
#include "temp_dir_fixture.h"
#include "run_command.h"

namespace {

// The order matters: kRender is built from kBuild, and constants of one file are initialised from
// top to bottom.
const std::string kBuild = AURALENS_BUILD_DIR;
const std::string kRender = kBuild + "/auralens-render";
const std::string kShared = AURALENS_SHARED_DIR;

// The parameter picks the model: true adds --accurate. The alias RenderJobsRefused reuses this
// class for TEST_F tests, which have no parameter, so SetUp() and the helpers must not call
// GetParam().
class RenderJobs : public TempDirTestOf<::testing::TestWithParam<bool>> {
protected:
    void SetUp() override
    {
        TempDirTestOf::SetUp();
        ASSERT_TRUE(fixture::square_tune().save(path("square.spc")));
        // Base names must differ between inputs, since the output files are named after them.
        inputs = {kBuild + "/auralens-demo.spc", path("square.spc")};
        // Real drivers too, when the hardware reference is there.
        for (const char *t : {"alttp-title", "smp-forest"}) {
            // A tune that cannot be read is left out, so there are two to four inputs and the
            // checks count with inputs.size().
            const std::string f = kShared + "/hardware/renders/" + t + ".spc";
            if (access(f.c_str(), R_OK) == 0)
                inputs.push_back(f);
        }
    }
    // A shell line in the folder, its error stream in err().
    command_result sh(const std::string &line, int seconds = 120)
    {
        // The line runs with the test's folder as its current one, so relative names such as out
        // or square.spc lie there.
        return run_shell_in(dir, line, seconds);
    }
    std::string err() { return read_file(path("err")); }
    // Every file under the folder sub, one name a line, sorted.
    std::string files_in(const std::string &sub)
    {
        // Going into the folder first makes each name start with "./", so the lists of two folders
        // can be compared as they are. A folder that does not exist gives the same empty string as
        // one without files.
        return run_command("cd " + shell_quote(path(sub)) + " && find . -type f | sort").out;
    }
    std::string quoted_inputs() const
    {
        // Each name gets a space before it, so the result can be added straight after the last
        // option.
        std::string s;
        for (const std::string &i : inputs)
            s += " " + shell_quote(i);
        return s;
    }
    std::vector<std::string> inputs;
};

std::string base_name(const std::string &path)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole name is kept. Only the
    // last extension goes: "x/a.b.spc" gives "a.b".
    std::string n = path.substr(path.rfind('/') + 1);
    return n.substr(0, n.rfind('.'));
}

TEST_P(RenderJobs, EveryFileIsTheSameAsARenderAlone)
{
    const std::string model = GetParam() ? " --accurate" : "";
    const std::string common = model + " --seconds 2 --fade 0.5";
    ASSERT_EQ(mkdir(path("alone").c_str(), 0755), 0);
    for (const std::string &in : inputs) {
        const std::string n = base_name(in);
        // The names spelled out here are those the % patterns below must give for the same tune;
        // stems and instruments of all tunes share one folder each.
        const command_result r =
            sh(kRender + common + " --mask alone/" + n + ".msk --events alone/" + n +
               ".tsv --midi alone/" + n + ".mid --map alone/" + n +
               ".png --stems alone/stems --instruments alone/ins " + shell_quote(in) + " alone/" +
               n + ".wav >/dev/null");
        ASSERT_EQ(r.status, 0) << in << ": " << err();
    }
    // One job checks the --out-dir paths without renders running side by side; three add that.
    for (const char *jobs : {"1", "3"}) {
        const std::string out = std::string("jobs") + jobs;
        const command_result r =
            sh(kRender + common + " --jobs " + jobs + " --out-dir " + out +
               " --mask %.msk --events %.tsv --midi %.mid --map %.png --stems stems"
               " --instruments ins" + quoted_inputs());
        ASSERT_EQ(r.status, 0) << err();
        // One summary line per tune.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), long(inputs.size())) << r.out;
        // The names are compared both ways first, because the cmp loop below walks only the files
        // of alone and would not notice an extra one in the other folder.
        const std::string listed = files_in("alone");
        ASSERT_EQ(files_in(out), listed) << jobs;
        // Each tune's WAV, mask, table, MIDI, map, nine stems and instruments.
        EXPECT_GT(std::count(listed.begin(), listed.end(), '\n'), long(inputs.size()) * 14);
        // The echo after a failed cmp makes the loop go on and end with status 0, so a difference
        // shows in the output, not in the status.
        const command_result same = sh("cd alone && find . -type f | while read f; do cmp \"$f\" "
                                       "\"../" + out + "/$f\" || echo \"$f\"; done");
        EXPECT_EQ(same.out, "") << jobs << ": differing files";
        EXPECT_EQ(same.status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothModels, RenderJobs, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "Hardware" : "Default");
                         });

using RenderJobsRefused = RenderJobs;

TEST_F(RenderJobsRefused, BeforeAnythingRenders)
{
    { std::ofstream(path("file")) << "x"; }
    // Read and search permission only: nothing can be created inside, except by root.
    ASSERT_EQ(mkdir(path("locked").c_str(), 0555), 0);
    ASSERT_EQ(mkdir(path("a").c_str(), 0755), 0);
    ASSERT_TRUE(fixture::square_tune().save(path("a/square.spc")));
    // With the pattern %-b.wav the events of square would become square-b.wav, which is also the
    // WAV of this tune.
    ASSERT_TRUE(fixture::square_tune().save(path("square-b.spc")));
    const bool root = geteuid() == 0;
    const struct {
        std::string args;
        int status;
        const char *says;
        bool as_user; // a folder's permissions do not hold for root
    } cases[] = {
        {"--jobs 0 --out-dir out square.spc", 1, "invalid --jobs value '0' (1 to 256", false},
        {"--jobs 257 --out-dir out square.spc", 1, "invalid --jobs value '257'", false},
        {"--jobs 99999999999 --out-dir out square.spc", 1, "invalid --jobs value", false},
        {"--jobs ' 2' --out-dir out square.spc", 1, "invalid --jobs value ' 2'", false},
        {"--jobs 2 square.spc o.wav", 1, "--jobs renders into --out-dir", false},
        {"--out-dir out", 1, "Usage:", false},
        {"--jobs 2 --out-dir out square.spc a/square.spc", 1,
         "'square.spc' and 'a/square.spc' would both be written as 'out/square.wav'", false},
        {"--out-dir out --midi notes.mid square.spc", 1, "put % where the tune's name goes", false},
        {"--out-dir out --events %-b.wav square.spc square-b.spc", 1,
         "'out/square-b.wav' would be written for both 'square.spc' and 'square-b.spc'", false},
        {"--out-dir out --map m.png square.spc", 1, "--map names a file", false},
        {"--out-dir no/such/folder square.spc", 3, "cannot write 'no/such/folder'", false},
        {"--out-dir file square.spc", 3, "cannot write 'file': it exists and is not a folder",
         false},
        {"--out-dir locked square.spc", 3, "cannot write 'locked'", true},
        {"--out-dir locked/new square.spc", 3, "cannot write 'locked/new'", true},
        {"--out-dir out --stems file/x square.spc", 3, "cannot write 'out/file/x'", false},
    };
    for (const auto &c : cases) {
        if (c.as_user && root)
            continue;
        // The file err is left out of both lists because sh() writes it in between.
        const std::string before = run_command("cd " + shell_quote(dir) + " && find . ! -name err | sort").out;
        const command_result r = sh(kRender + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << err();
        EXPECT_NE(err().find(c.says), std::string::npos) << c.args << ": " << err();
        // Nothing rendered: at most the output folder, empty.
        run_command("rmdir " + shell_quote(path("out")) + " 2>/dev/null");
        // rmdir removes only an empty folder, so a file left in out keeps the folder and shows up
        // as a difference here.
        EXPECT_EQ(run_command("cd " + shell_quote(dir) + " && find . ! -name err | sort").out, before)
            << c.args;
    }
    // The loop uses EXPECT, not ASSERT, so this line is reached after a failed case too.
    chmod(path("locked").c_str(), 0755);
}

TEST_F(RenderJobsRefused, FailuresAreSummedUpAndTheOthersWritten)
{
    { std::ofstream(path("short.spc")) << "SNES-SPC700 Sound File Data v0.30"; }
    // The two bad tunes stand between good ones, so the demo tune comes after them in the queue.
    const command_result r =
        sh(kRender + " --seconds 1 --jobs 2 --out-dir out square.spc missing.spc short.spc " +
           shell_quote(kBuild + "/auralens-demo.spc"));
    EXPECT_EQ(r.status, 2) << err();
    const std::string e = err();
    EXPECT_NE(e.find("cannot open 'missing.spc'"), std::string::npos) << e;
    EXPECT_NE(e.find("cannot load 'short.spc'"), std::string::npos) << e;
    EXPECT_NE(e.find("auralens-render: 2 of 4 renders failed: missing.spc, short.spc\n"),
              std::string::npos)
        << e;
    // The exact list also shows that a failed tune leaves no file of its own, not even an empty
    // one.
    EXPECT_EQ(files_in("out"), "./auralens-demo.wav\n./square.wav\n");
    // A render after failed ones is the render alone.
    ASSERT_EQ(sh(kRender + " --seconds 1 " + shell_quote(kBuild + "/auralens-demo.spc") +
                 " alone.wav").status, 0);
    EXPECT_EQ(sh("cmp alone.wav out/auralens-demo.wav").status, 0);
    EXPECT_EQ(run_command("find " + shell_quote(dir) + " -name '.auralens-*'").out, "");
}

TEST_F(RenderJobsRefused, AProgressLineOnlyOnATerminal)
{
    if (access("/usr/bin/script", X_OK) != 0)
        GTEST_SKIP() << "no script(1) to give the renderer a terminal";
    ASSERT_TRUE(fixture::square_tune().save(path("b.spc")));
    // Standard output is dropped inside the line, so what reaches the terminal is the error
    // stream, where the progress line goes.
    const std::string line = kRender + " --seconds 0.5 --out-dir out square.spc b.spc >/dev/null";
    // On a terminal: the line shows the tunes done and the one rendering.
    const command_result tty = sh("script -qec " + shell_quote(line) + " /dev/null | cat -v");
    EXPECT_EQ(tty.status, 0) << err();
    EXPECT_NE(tty.out.find("0/2 done; rendering square"), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("1/2 done; rendering b"), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("2/2 done"), std::string::npos) << tty.out;
    // Into a file: nothing but the renders' own lines.
    run_command("rm -rf " + shell_quote(path("out")));
    // The same line again, now with its error stream in a file.
    const command_result file = sh(line);
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(err(), "");
}

TEST_F(RenderJobsRefused, ASignalStopsEveryRenderAndLeavesNoTemporary)
{
    ASSERT_TRUE(fixture::square_tune().save(path("b.spc")));
    ASSERT_TRUE(fixture::square_tune().save(path("c.spc")));
    for (const char *sig : {"INT", "TERM"}) {
        run_command("rm -rf " + shell_quote(path("out")));
        // Long renders; stopped once the first has its temporaries.
        const std::string count = "find out -name '.auralens-*' 2>/dev/null | wc -l";
        // The loop waits up to 30 s (600 times 0.05 s) for ten temporaries, as many as one WAV and
        // nine stems. The number found varies with timing, so sed turns any count but 0 into
        // "some". A shell without job control starts background commands with SIGINT ignored, so
        // the INT round needs the renderer to set its own handling. The last count comes after
        // wait, when the renderer has ended.
        const command_result r = sh(
            kRender + " --accurate --seconds 3600 --stems stems --jobs 3 --out-dir out "
                      "square.spc b.spc c.spc & p=$!; for i in $(seq 600); do [ $(" + count +
                ") -ge 10 ] && break; sleep 0.05; done; " + count + " | sed 's/^[1-9][0-9]*$/some/'; kill -" +
                sig + " $p; wait $p; echo $?; " + count);
        // A shell reports death by a signal as 128 plus its number: 130 for INT (2), 143 for TERM
        // (15).
        EXPECT_EQ(r.out, "some\n" + std::to_string(128 + (sig[0] == 'I' ? 2 : 15)) + "\n0\n")
            << sig << ": " << err();
        // No stopped render may appear under its final name either.
        EXPECT_EQ(files_in("out"), "") << sig;
    }
}

} // namespace
