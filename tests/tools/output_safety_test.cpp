// What the renderer and the trim tool do with the files they are given to
// write: nothing lost (an input, another output, a read-only or linked
// file, a log), nothing hung (FIFOs), nothing left behind (temporaries and
// folders of failed or interrupted runs), and every path checked before
// the long part.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "spc_fixture.h"
#include "temp_dir_fixture.h"
#include "run_command.h"

namespace {

const std::string kBuild = AURALENS_BUILD_DIR;

class OutputSafety : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(fixture::square_tune().save(path("t.spc")));
        tune = read_file(path("t.spc"));
    }
    std::string tune;
    // Runs a shell line in the folder, under a time limit so that a hang
    // fails instead of waiting; its standard error is in err().
    command_result sh(const std::string &line, int seconds = 60)
    {
        return run_shell_in(dir, line, seconds);
    }
    std::string err() { return read_file(path("err")); }
    const std::string render = kBuild + "/auralens-render";
    const std::string trim = kBuild + "/auralens-trim";
    // Everything in the folder (hidden files too, one level down as well),
    // but the error file.
    std::string listing()
    {
        return run_command("cd " + shell_quote(dir) +
                           " && find . -mindepth 1 ! -name err | sort | tr '\\n' ' '")
            .out;
    }
};

TEST_F(OutputSafety, AnOutputThatIsTheInputOrAnotherOutputIsRefused)
{
    { std::ofstream(path("o.wav")) << "old"; }
    ASSERT_EQ(link(path("o.wav").c_str(), path("hard.wav").c_str()), 0);
    ASSERT_EQ(mkdir(path("s").c_str(), 0755), 0);
    const std::string before = listing();
    struct Case {
        std::string args, says;
    } cases[] = {
        {"t.spc t.spc", "cannot write 't.spc': it is the input file"},
        {"t.spc ./t.spc", "it is the input file"},
        {"--mask t.spc t.spc o.wav", "cannot write 't.spc': it is the input file"},
        {"--mask o.wav t.spc o.wav", "cannot write 'o.wav': it is the same file as 'o.wav'"},
        {"--mask hard.wav t.spc o.wav", "it is the same file as 'o.wav'"},
        {"--map o.wav t.spc o.wav", "it is the same file as 'o.wav'"},
        {"--mask new.msk --map new.msk t.spc o.wav", "it is the same file as 'new.msk'"},
        {"--stems s t.spc s/t-voice3.wav", "cannot write 's/t-voice3.wav': it is the same file"},
        {"--stems . t.spc t-voice0.wav", "it is the same file as 't-voice0.wav'"},
        {"--mask - t.spc -", "standard output is already taken by '-'"},
        {"--mask /dev/stdout t.spc - > log.wav", "standard output is already taken"},
        {"--events t.spc t.spc o.wav", "cannot write 't.spc': it is the input file"},
        {"--midi o.wav t.spc o.wav", "it is the same file as 'o.wav'"},
        {"--events - t.spc -", "standard output is already taken by '-'"},
        {"--soundfont t.spc t.spc o.wav", "cannot write 't.spc': it is the input file"},
        {"--soundfont o.wav t.spc o.wav", "it is the same file as 'o.wav'"},
        {"--midi x.mid --soundfont x.mid t.spc o.wav", "it is the same file as 'x.mid'"},
    };
    for (const Case &c : cases) {
        command_result r = sh(render + " --seconds 1 " + c.args);
        EXPECT_EQ(r.status, 3) << c.args << ": " << err();
        EXPECT_NE(err().find(c.says), std::string::npos) << c.args << ": " << err();
        EXPECT_TRUE(read_file(path("t.spc")) == tune) << c.args;
        EXPECT_EQ(read_file(path("o.wav")), "old") << c.args;
        unlink(path("log.wav").c_str());
        EXPECT_EQ(listing(), before) << c.args;
    }
}

TEST_F(OutputSafety, FifosAreRefusedBeforeOpeningExceptAsTheRecording)
{
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(path("s").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("s/t-voice3.wav").c_str(), 0644), 0);
    const std::string before = listing();
    struct Case {
        std::string tool, args, says;
    } cases[] = {
        {render, "--mask fifo t.spc o.wav", "cannot write 'fifo': it is a FIFO"},
        {render, "--map fifo t.spc o.wav", "cannot write 'fifo': it is a FIFO"},
        {render, "--soundfont fifo t.spc o.wav", "cannot write 'fifo': it is a FIFO"},
        {render, "--stems s t.spc o.wav", "cannot write 's/t-voice3.wav': it is a FIFO"},
        {trim, "t.spc fifo", "cannot write 'fifo': it is a FIFO"},
    };
    for (const Case &c : cases) {
        command_result r = sh(c.tool + " --seconds 1 " + c.args, 20);
        EXPECT_EQ(r.status, 3) << c.args << ": " << err();
        EXPECT_NE(err().find(c.says), std::string::npos) << c.args << ": " << err();
        EXPECT_EQ(listing(), before) << c.args;
    }
}

TEST_F(OutputSafety, EveryOutputPathIsCheckedBeforeRendering)
{
    // An hour in the hardware model would take far longer than the limit:
    // each refusal comes before the rendering.
    const std::string hour = render + " --accurate --seconds 3600 ";
    struct Case {
        std::string args, says;
    } cases[] = {
        // The missing folder is named.
        {"--map missing/x.png t.spc o.wav", "cannot write 'missing/x.png': the folder '"},
        {"--mask missing/x.msk t.spc o.wav", "/missing' does not exist"},
        {"t.spc missing/o.wav", "cannot write 'missing/o.wav': the folder '"},
        {"--instruments missing/b t.spc o.wav", "cannot write 'missing/b': the folder '"},
        {"--soundfont missing/x.sf2 t.spc o.wav", "cannot write 'missing/x.sf2': the folder '"},
        {"--stems new --map missing/x.png t.spc o.wav", "cannot write 'missing/x.png'"},
        {"--stems missing/new t.spc o.wav", "cannot write 'missing/new': the folder '"},
        {"--stems t.spc t.spc o.wav", "cannot write 't.spc': it exists and is not a folder"},
    };
    for (const Case &c : cases) {
        command_result r = sh(hour + c.args, 30);
        EXPECT_EQ(r.status, 3) << c.args << ": " << err();
        EXPECT_NE(err().find(c.says), std::string::npos) << c.args << ": " << err();
        EXPECT_EQ(listing(), "./t.spc ") << c.args;
    }
    // A run that fails later takes away the stems folder it made.
    command_result r = sh(render + " --seconds 1 --stems new t.spc /dev/full");
    EXPECT_EQ(r.status, 3) << err();
    EXPECT_NE(err().find("No space left on device"), std::string::npos) << err();
    EXPECT_EQ(listing(), "./t.spc ");
    // One that succeeds keeps it.
    r = sh(render + " --seconds 1 --stems new t.spc o.wav");
    EXPECT_EQ(r.status, 0) << err();
    EXPECT_TRUE(file_exists(path("new/t-voice7.wav")));
}

TEST_F(OutputSafety, ReplacedFilesKeepOwnerGroupModeAndLinks)
{
    const bool root = geteuid() == 0;
    for (const std::string &tool : {render, trim}) {
        const std::string out = tool == render ? "o.wav" : "o.spc";
        unlink(path(out).c_str());
        unlink(path("other-name").c_str());
        { std::ofstream(path(out)) << "old"; }
        ASSERT_EQ(link(path(out).c_str(), path("other-name").c_str()), 0);
        ASSERT_EQ(chmod(path(out).c_str(), 0604), 0);
        if (root) {
            ASSERT_EQ(chown(path(out).c_str(), 12345, 23456), 0);
        }
        command_result r = sh(tool + " --seconds 1 t.spc " + out);
        ASSERT_EQ(r.status, 0) << tool << ": " << err();
        struct stat st;
        ASSERT_EQ(stat(path(out).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u) << tool;
        EXPECT_EQ(st.st_nlink, 2u) << tool << ": the other name was cut off";
        if (root) {
            EXPECT_EQ(st.st_uid, 12345u) << tool;
            EXPECT_EQ(st.st_gid, 23456u) << tool;
        }
        EXPECT_NE(read_file(path(out)), "old") << tool;
        EXPECT_TRUE(read_file(path("other-name")) == read_file(path(out))) << tool;
    }
    EXPECT_EQ(listing(), "./o.spc ./o.wav ./other-name ./t.spc ");
}

TEST_F(OutputSafety, AFileTheUserCouldNotWriteIsRefused)
{
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run as a user a mode can stop";
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    for (const char *name : {"o.wav", "o.msk"}) {
        { std::ofstream(path(name)) << "old"; }
        ASSERT_EQ(chown(path(name).c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(path(name).c_str(), 0444), 0);
    }
    const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    for (const std::string &args : {std::string("t.spc o.wav"), std::string("--mask o.msk t.spc x.wav")}) {
        command_result r = sh(as_nobody + render + " --seconds 1 " + args);
        EXPECT_EQ(r.status, 3) << args << ": " << err();
        EXPECT_NE(err().find("Permission denied"), std::string::npos) << args << ": " << err();
        EXPECT_EQ(read_file(path("o.wav")), "old");
        EXPECT_EQ(read_file(path("o.msk")), "old");
    }
    EXPECT_EQ(listing(), "./o.msk ./o.wav ./t.spc ");
}

TEST_F(OutputSafety, ALinkToNothingYetIsWrittenThroughATemporaryToo)
{
    ASSERT_EQ(symlink("target.wav", path("link.wav").c_str()), 0);
    // A full disk (a file-size limit stands in for it) leaves no partial
    // target behind.
    command_result r = sh("trap '' XFSZ; ulimit -f 100; " + render + " --seconds 5 t.spc link.wav");
    EXPECT_EQ(r.status, 3) << err();
    EXPECT_NE(err().find("File too large"), std::string::npos) << err();
    EXPECT_EQ(listing(), "./link.wav ./t.spc ");
    r = sh(render + " --seconds 1 t.spc link.wav");
    EXPECT_EQ(r.status, 0) << err();
    struct stat st;
    ASSERT_EQ(lstat(path("link.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_GT(read_file(path("target.wav")).size(), 44u);

    // The trim tool: a check that fails leaves no empty target either.
    ASSERT_EQ(symlink("target.spc", path("link.spc").c_str()), 0);
    r = sh(trim + " --seconds 0 t.spc link.spc");
    EXPECT_EQ(r.status, 1) << err();
    EXPECT_FALSE(file_exists(path("target.spc")));
    r = sh(trim + " --seconds 1 t.spc link.spc");
    EXPECT_EQ(r.status, 0) << err();
    EXPECT_EQ(read_file(path("target.spc")).size(), tune.size());
    ASSERT_EQ(lstat(path("link.spc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(OutputSafety, StandardOutputByNameAppendsToTheLog)
{
    { std::ofstream(path("log")) << "first line\n"; }
    command_result r = sh(render + " --seconds 1 t.spc /dev/stdout >> log");
    EXPECT_EQ(r.status, 0) << err();
    const std::string log = read_file(path("log"));
    EXPECT_EQ(log.rfind("first line\nRIFF", 0), 0u);
    EXPECT_EQ(log.size(), 11u + 44u + 100u * 1764u);
    // The summary went to the error stream, as for "-".
    EXPECT_NE(err().find("Square Test: 1.0 s"), std::string::npos) << err();
    EXPECT_EQ(listing(), "./log ./t.spc ");
}

TEST_F(OutputSafety, InterruptedRunsLeaveNoTemporaries)
{
    // Long runs, stopped once their temporaries exist: every one of them,
    // and the stems folder the run made, is gone, and the run ends by the
    // signal.
    struct Case {
        std::string tool, args;
        int temporaries; // in the folder and in new/ together
    } cases[] = {
        // The recording and nine stems (eight voices and the echo).
        {render, "--accurate --seconds 3600 --stems new t.spc o.wav", 10},
        // The trimmed file, while the check renders it.
        {trim, "--accurate --seconds 900 t.spc o.spc", 1},
    };
    for (const Case &c : cases) {
        for (const char *sig : {"INT", "TERM", "HUP"}) {
            const std::string count = "find . -name '.auralens-*' | wc -l";
            command_result r = sh(c.tool + " " + c.args + " & p=$!; for i in $(seq 600); do [ $(" +
                                  count + ") -ge " + std::to_string(c.temporaries) +
                                  " ] && break; sleep 0.05; done; " + count + "; kill -" + sig +
                                  " $p; wait $p; echo $?; " + count,
                                  60);
            EXPECT_EQ(r.out, std::to_string(c.temporaries) + "\n" +
                                 std::to_string(128 + (sig[0] == 'I' ? 2 : sig[0] == 'T' ? 15 : 1)) +
                                 "\n0\n")
                << c.args << " " << sig << ": " << err();
            EXPECT_EQ(listing(), "./t.spc ") << c.args << " " << sig;
        }
    }
}

TEST_F(OutputSafety, AHangupIgnoredFromTheStartStaysIgnored)
{
    // Under nohup a hangup leaves the render running (it then ends by the
    // TERM that follows, and cleans up as ever).
    const std::string count = "find . -name '.auralens-*' | wc -l";
    command_result r = sh("trap '' HUP; " + render + " --accurate --seconds 3600 t.spc o.wav & p=$!; "
                          "for i in $(seq 600); do [ $(" + count + ") -ge 1 ] && break; sleep 0.05; done; "
                          "kill -HUP $p; sleep 0.5; kill -0 $p && echo running; kill -TERM $p; wait $p; "
                          "echo $?; " + count);
    EXPECT_EQ(r.out, "running\n143\n0\n") << err();
    EXPECT_EQ(listing(), "./t.spc ");
}

TEST_F(OutputSafety, TrimUnderAMemoryLimitSaysOutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits";
#endif
    // Somewhere between too little to start and enough to run, the renders
    // fail for want of memory: that is what the tool must say.
    int refused = 0;
    for (int kb = 4000; kb <= 60000; kb += 250) {
        command_result r =
            sh("ulimit -v " + std::to_string(kb) + "; exec " + trim + " --seconds 1 t.spc o.spc");
        if (r.status == 0)
            break;
        const std::string e = err();
        if (e.rfind("auralens-trim: ", 0) != 0)
            continue; // could not even start
        refused++;
        EXPECT_NE(e.find("out of memory"), std::string::npos) << kb << " KiB: " << e;
        EXPECT_EQ(e.find("not a complete SPC file"), std::string::npos) << kb << " KiB: " << e;
        EXPECT_FALSE(file_exists(path("o.spc")));
    }
    EXPECT_GT(refused, 0) << "no limit made the trim run out of memory";
}

} // namespace
