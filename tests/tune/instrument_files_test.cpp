// The renderer's --instruments files among its other outputs: never the
// input or another output (links included), no name shared with another
// output, and nothing at all left of a run that fails or is ended by a
// signal after some of its files are in place (note files, stems, map,
// instruments and the folders it made).
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_dir_fixture.h"
#include "instruments_fixture.h"
#include "run_command.h"
#include "tune/instrument_export.h"

namespace {

const std::string kRender = std::string(AURALENS_BUILD_DIR) + "/auralens-render";

class InstrumentFiles : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(instruments_fixture::two_instrument_tune().save(path("tune.spc")));
        tune = read_file(path("tune.spc"));
    }
    std::string tune;
    // Runs a shell line in the folder under a time limit; its standard
    // error is in err().
    command_result sh(const std::string &line)
    {
        return run_shell_in(dir, line);
    }
    std::string err() { return read_file(path("err")); }
    // Everything in the folder and below but the error file.
    std::string listing()
    {
        return run_command("cd " + shell_quote(dir) +
                           " && find . -mindepth 1 ! -name err | sort | tr '\\n' ' '")
            .out;
    }
};

TEST(InstrumentFileNames, ExactlyTheNamesTheExportWrites)
{
    for (const char *yes : {"t-src00.brr", "t-srcFF.wav", "t-src0A-2.brr", "t-src0A-17.wav",
                            "t-instruments.tsv"})
        EXPECT_TRUE(is_instrument_file_name("t", yes)) << yes;
    for (const char *no : {"t-src0a.brr", "t-src0.brr", "t-src000.brr", "t-src00.tsv",
                           "t-src00-1.wav", "t-src00-02.wav", "t-src00-.wav", "t-voice0.wav",
                           "u-src00.brr", "t-instruments.wav", "t.wav", "tt-src00.brr"})
        EXPECT_FALSE(is_instrument_file_name("t", no)) << no;
    EXPECT_EQ(instrument_file_stem("t", 0x0A, 2) + ".brr", "t-src0A-2.brr");
}

TEST_F(InstrumentFiles, NeverTheInputOrAnotherOutput)
{
    // Each link in ins/ stands where an instrument file would be written.
    struct Case {
        std::string make, args, says;
    } cases[] = {
        {"ln tune.spc ins/tune-src03.brr", "", "cannot write 'ins/tune-src03.brr': it is the input file"},
        {"ln -s ../tune.spc ins/tune-instruments.tsv", "",
         "cannot write 'ins/tune-instruments.tsv': it is the input file"},
        {"ln e.tsv ins/tune-src07.wav", "--events e.tsv",
         "cannot write 'ins/tune-src07.wav': it is the same file as 'e.tsv'"},
        {"ln -s ../o.wav ins/tune-src03.wav", "",
         "cannot write 'ins/tune-src03.wav': it is the same file as 'o.wav'"},
        {"ln -s ../new.mid ins/tune-src07.brr", "--midi new.mid",
         "cannot write 'ins/tune-src07.brr': it is the same file as 'new.mid'"},
        {"echo old > ins/tune-src03.brr; ln ins/tune-src03.brr ins/tune-src07.brr", "",
         "cannot write 'ins/tune-src07.brr': it is the same file as 'ins/tune-src03.brr'"},
        {"mkfifo ins/tune-src07.wav", "", "cannot write 'ins/tune-src07.wav': it is a FIFO"},
    };
    for (const Case &c : cases) {
        sh("rm -rf ins o.wav; mkdir ins; echo old > e.tsv; " + c.make);
        const std::string before = listing();
        // An hour in the hardware model: every refusal comes before it.
        command_result r =
            sh(kRender + " --accurate --seconds 3600 --instruments ins " + c.args + " tune.spc o.wav");
        EXPECT_EQ(r.status, 3) << c.make << ": " << err();
        EXPECT_NE(err().find(c.says), std::string::npos) << c.make << ": " << err();
        EXPECT_TRUE(read_file(path("tune.spc")) == tune) << c.make;
        EXPECT_EQ(read_file(path("e.tsv")), "old\n") << c.make;
        EXPECT_EQ(listing(), before) << c.make;
    }
}

TEST_F(InstrumentFiles, AnotherOutputNamedLikeAnInstrumentFileIsRefused)
{
    ASSERT_EQ(mkdir(path("ins").c_str(), 0755), 0);
    ASSERT_EQ(symlink("ins/tune-src07.wav", path("link.wav").c_str()), 0);
    ASSERT_EQ(symlink("ins", path("ins-link").c_str()), 0);
    struct Case {
        std::string instruments, args, refused;
    } cases[] = {
        {"ins", "--events ins/tune-instruments.tsv tune.spc o.wav", "ins/tune-instruments.tsv"},
        {"ins", "tune.spc ins/tune-src0F.wav", "ins/tune-src0F.wav"},
        {"ins", "--midi ./ins/../ins/tune-src03-2.brr tune.spc o.wav", "./ins/../ins/tune-src03-2.brr"},
        {"ins", "--map ins/tune-src07.brr tune.spc o.wav", "ins/tune-src07.brr"},
        {"ins", "tune.spc link.wav", "link.wav"},
        {"ins-link", "--mask ins/tune-src00.wav tune.spc o.wav", "ins/tune-src00.wav"},
        {"new", "--events new/tune-instruments.tsv tune.spc o.wav", "new/tune-instruments.tsv"},
    };
    const std::string before = listing();
    for (const Case &c : cases) {
        command_result r = sh(kRender + " --accurate --seconds 3600 --instruments " + c.instruments +
                              " " + c.args);
        EXPECT_EQ(r.status, 3) << c.args << ": " << err();
        EXPECT_NE(err().find("auralens-render: cannot write '" + c.refused +
                             "': it is named like a file of --instruments '" + c.instruments + "'"),
                  std::string::npos)
            << c.args << ": " << err();
        EXPECT_EQ(listing(), before) << c.args;
    }
    // Names the export never writes are other files.
    command_result r = sh(kRender + " --seconds 0.2 --instruments ins --events ins/tune.tsv "
                                    "tune.spc ins/tune-src07.wav.wav");
    EXPECT_EQ(r.status, 0) << err();
    EXPECT_EQ(read_file(path("ins/tune.tsv")).rfind("time_s\t", 0), 0u);
}

TEST_F(InstrumentFiles, AFailedRunLeavesNothing)
{
    // Every case fails once the note files, stems and map are in place.
    const std::string all = " --seconds 0.01 --events e.tsv --midi m.mid --stems st --map m.png ";
    // A file-size limit stands in for a full disk: the one-shot's WAV (8 KB)
    // is the first file over it.
    const std::string full = "trap '' XFSZ; ulimit -f 4; " + kRender + all +
                             "--instruments ins tune.spc - >/dev/null";
    struct Case {
        std::string what, setup, line, says, left;
    } cases[] = {
        {"MIDI commit", "", kRender + " --seconds 0.01 --events e.tsv --stems st --map m.png "
                                      "--midi /dev/full tune.spc o.wav",
         "cannot write '/dev/full': No space left on device", "./tune.spc "},
        {"full disk", "", full, "cannot write 'ins/tune-src07.wav': File too large", "./tune.spc "},
        // A folder that was there stays; so does a link in it, whose
        // target the run made and took away again.
        {"full disk, folder there", "mkdir ins; ln -s ../far.brr ins/tune-src03.brr", full,
         "cannot write 'ins/tune-src07.wav': File too large", "./ins ./ins/tune-src03.brr ./tune.spc "},
    };
    for (const Case &c : cases) {
        sh(c.setup);
        command_result r = sh(c.line);
        EXPECT_EQ(r.status, 3) << c.what << ": " << err();
        EXPECT_NE(err().find(c.says), std::string::npos) << c.what << ": " << err();
        EXPECT_EQ(listing(), c.left) << c.what;
        sh("rm -rf ins st e.tsv m.mid m.png o.wav far.brr");
    }
}

TEST_F(InstrumentFiles, DevicesNamedAsOutputsAreNeverRemoved)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make device files";
    // Null devices of the test's own as map and table; the MIDI file fails.
    ASSERT_EQ(sh("mknod null1 c 1 3 && mknod null2 c 1 3").status, 0);
    command_result r = sh(kRender + " --seconds 0.01 --map null1 --events null2 --midi /dev/full "
                                    "tune.spc o.wav");
    EXPECT_EQ(r.status, 3) << err();
    struct stat st;
    for (const char *d : {"null1", "null2"}) {
        EXPECT_TRUE(stat(path(d).c_str(), &st) == 0 && S_ISCHR(st.st_mode)) << d;
    }
    EXPECT_EQ(listing(), "./null1 ./null2 ./tune.spc ");
}

TEST_F(InstrumentFiles, ASignalAfterAnyFileIsInPlaceLeavesNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime must come first in the preloaded libraries";
#endif
    // The signal comes right after the named file is put in place.
    struct Case {
        const char *at;
        int sig;
    } cases[] = {
        {"st/tune-voice3.wav", SIGTERM}, {"m.png", SIGHUP},           {"e.tsv", SIGINT},
        {"m.mid", SIGPIPE},              {"ins/tune-src07.brr", SIGINT}, // part of the instruments
        {"ins/tune-instruments.tsv", SIGTERM}, {"o.wav", SIGINT},        // the WAV, not the mask
    };
    for (const Case &c : cases) {
        command_result r =
            sh("AURALENS_TEST_SIGNAL_AT=" + std::string(c.at) + " AURALENS_TEST_SIGNAL=" +
               std::to_string(c.sig) + " LD_PRELOAD=" + AURALENS_SIGNAL_AT_RENAME + " " + kRender +
               " --seconds 0.2 --events e.tsv --midi m.mid --stems st --map m.png --mask o.msk "
               "--instruments ins tune.spc o.wav; echo $?");
        EXPECT_EQ(r.out, std::to_string(128 + c.sig) + "\n") << c.at << ": " << err();
        EXPECT_EQ(listing(), "./tune.spc ") << c.at;
        sh("rm -rf ins st e.tsv m.mid m.png o.wav o.msk");
    }
}

TEST_F(InstrumentFiles, ASignalWhileTheInstrumentsAreWrittenLeavesNothing)
{
    // The file-size limit's signal comes at the one-shot's WAV, the fourth
    // instrument file, once the note files, stems, map and three
    // instrument files are in place: all of them go, and both folders.
    command_result r = sh("ulimit -f 4; " + kRender +
                          " --seconds 0.01 --events e.tsv --midi m.mid --stems st --map m.png "
                          "--instruments ins tune.spc - >/dev/null; echo $?");
    EXPECT_EQ(r.out, std::to_string(128 + SIGXFSZ) + "\n") << err();
    EXPECT_EQ(listing(), "./tune.spc ");
    // Without the limit the same run keeps every file.
    r = sh(kRender + " --seconds 0.01 --events e.tsv --midi m.mid --stems st --map m.png "
                     "--instruments ins tune.spc - >/dev/null");
    EXPECT_EQ(r.status, 0) << err();
    for (const char *f : {"e.tsv", "m.mid", "m.png", "st/tune-voice7.wav", "ins/tune-src07.wav",
                          "ins/tune-instruments.tsv"})
        EXPECT_TRUE(file_exists(path(f))) << f;
}

} // namespace
