// auralens-trim: pages are kept from marks that cover every byte a tune
// uses, the trimmed file sounds the same in the model asked for, and a run
// that cannot prove that, or would destroy a file, writes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "spc_fixture.h"
#include "temp_dir_fixture.h"
#include "run_command.h"

namespace {

const std::string kBuild = AURALENS_BUILD_DIR;
const std::string kDemo = kBuild + "/auralens-demo.spc";

bool page_in(const std::string &mask, int p)
{
    return (uint8_t(mask[size_t(p >> 3)]) >> (7 - (p & 7))) & 1;
}

std::string page_of(const std::string &spc, int p)
{
    return spc.substr(0x100 + size_t(p) * 256, 256);
}

class Trim : public TempDirTest {
protected:
    command_result run(const std::string &tool, const std::string &args)
    {
        return run_program(tool, args, program_options().within(120).errors_to(dir + "/err"));
    }
    std::string err() { return read_file(dir + "/err"); }
    // The mask of a render of the tune, in the model of the options.
    std::string mask_of(const std::string &spc, const std::string &options)
    {
        command_result r = run("auralens-render", options + " --mask " + path("m.msk") + " " + spc +
                                                      " " + path("m.wav"));
        EXPECT_EQ(r.status, 0) << err();
        return read_file(path("m.msk"));
    }
    std::string wav_of(const std::string &spc, const std::string &options)
    {
        command_result r = run("auralens-render", options + " " + spc + " " + path("w.wav"));
        EXPECT_EQ(r.status, 0) << err();
        return read_file(path("w.wav"));
    }
    // What is in the folder but the files named.
    std::string others(std::initializer_list<std::string> names)
    {
        std::string left;
        for (const std::string &f : split(run_command("ls -A " + shell_quote(dir)).out)) {
            bool named = f == "err";
            for (const std::string &n : names)
                named = named || f == n;
            if (!named)
                left += f + " ";
        }
        return left;
    }
    static std::vector<std::string> split(const std::string &s)
    {
        std::vector<std::string> v;
        size_t at = 0;
        while (at < s.size()) {
            size_t nl = s.find('\n', at);
            v.push_back(s.substr(at, nl - at));
            at = nl == std::string::npos ? s.size() : nl + 1;
        }
        return v;
    }
};

// The snapshot was taken inside a subroutine: its RET pops the return
// address from page $01, which the processor reads without marks. The
// key-on code runs in page $05 within one slice, so the default model never
// counts that page as executed; the JMP at $06FE has the high byte of its
// target alone in page $07, and the sample directory in page $02 is read
// only by the DSP's key-on. Zeroing any of the four silences the tune.
fixture::Spc unmarked_pages_tune()
{
    fixture::Spc s = fixture::square_tune();
    s.sp(0xEF);
    s.ram(0x01F0) = 0xFE; // returns to $06FE
    s.ram(0x01F1) = 0x06;
    s.code(0x0400, {0x6F}); // RET
    s.code(0x06FE, {0x5F, 0x00, 0x05}); // JMP $0500
    s.code(0x0500, {
        0x8F, 0x4C, 0xF2, // MOV $F2,#$4C (KON)
        0x8F, 0x01, 0xF3, // MOV $F3,#$01
        0x5F, 0x10, 0x04, // JMP $0410
    });
    s.code(0x0410, {0x2F, 0xFE}); // BRA -2
    return s;
}

} // namespace

TEST_F(Trim, DemoKeepsThePagesEitherModelUsesAndTheStackAndRendersTheSame)
{
    if (!file_exists(kDemo))
        GTEST_SKIP() << "no demo tune";
    // An extended chunk after the snapshot must come through untouched.
    std::string in = read_file(kDemo);
    in += std::string("xid6\x08\0\0\0\x01\x01\x04\0Hey\0", 16);
    const std::string in_path = path("in.spc"), out_path = path("out.spc");
    FILE *f = fopen(in_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(in.data(), 1, in.size(), f);
    fclose(f);

    command_result r = run("auralens-trim", "--seconds 30 " + in_path + " " + out_path);
    ASSERT_EQ(r.status, 0) << r.out << err();
    const std::string fast = mask_of(in_path, "--seconds 30");
    const std::string hardware = mask_of(in_path, "--seconds 30 --accurate");
    ASSERT_EQ(fast.size(), 32u);
    ASSERT_EQ(hardware.size(), 32u);
    const std::string out = read_file(out_path);
    ASSERT_EQ(out.size(), in.size());

    int kept = 0;
    std::string listed;
    for (int p = 0; p < 256; p++) {
        // The stack page is always kept: the processor's pushes and pops
        // leave no marks.
        if (page_in(fast, p) || page_in(hardware, p) || p == 0x01) {
            kept++;
            char hex[4];
            snprintf(hex, sizeof hex, " %02X", p);
            listed += hex;
            EXPECT_EQ(page_of(out, p), page_of(in, p)) << "kept page " << p << " changed";
        } else {
            EXPECT_EQ(page_of(out, p), std::string(256, '\0')) << "page " << p << " kept";
        }
    }
    // Header with tag and registers, DSP registers, ROM-area RAM and the
    // extended chunk are as they were.
    EXPECT_EQ(out.compare(0, 0x100, in, 0, 0x100), 0);
    EXPECT_EQ(out.compare(0x10100, std::string::npos, in, 0x10100, std::string::npos), 0);
    EXPECT_LT(kept, 256);
    EXPECT_NE(r.out.find("kept " + std::to_string(kept) + "/256 pages:" + listed + "\n"),
              std::string::npos)
        << r.out;

    // Rendered again by the renderer: the same sound, to the byte.
    EXPECT_TRUE(wav_of(out_path, "--seconds 30") == wav_of(in_path, "--seconds 30"));
    EXPECT_EQ(others({"in.spc", "out.spc", "m.msk", "m.wav", "w.wav"}), "");
}

TEST_F(Trim, KeepsOperandAndDirectoryPagesTheDefaultModelDoesNotMark)
{
    ASSERT_TRUE(unmarked_pages_tune().save(path("t.spc")));
    const std::string in = read_file(path("t.spc"));
    const std::string fast = mask_of(path("t.spc"), "--seconds 2");
    ASSERT_EQ(fast.size(), 32u);
    const int needed[] = {0x01, 0x02, 0x05, 0x07};
    const std::string wav = wav_of(path("t.spc"), "--seconds 2");
    const std::string hardware = mask_of(path("t.spc"), "--seconds 2 --accurate");
    EXPECT_FALSE(page_in(hardware, 0x01)) << "the hardware model marks the stack";
    for (int p : needed) {
        EXPECT_FALSE(page_in(fast, p)) << "the default model marks page " << p;
        // The page matters: without it the tune sounds different.
        fixture::Spc without = unmarked_pages_tune();
        for (int i = 0; i < 256; i++)
            without.ram(uint16_t(p * 256 + i)) = 0;
        ASSERT_TRUE(without.save(path("without.spc")));
        EXPECT_FALSE(wav_of(path("without.spc"), "--seconds 2") == wav) << "page " << p;
    }
    for (const std::string model : {"", "--accurate "}) {
        command_result r =
            run("auralens-trim", model + "--seconds 2 " + path("t.spc") + " " + path("o.spc"));
        ASSERT_EQ(r.status, 0) << model << r.out << err();
        const std::string out = read_file(path("o.spc"));
        for (int p : needed)
            EXPECT_EQ(page_of(out, p), page_of(in, p)) << model << "page " << p;
        EXPECT_EQ(page_of(out, 0x30), std::string(256, '\0')) << model;
        EXPECT_TRUE(wav_of(path("o.spc"), model + "--seconds 2") ==
                    wav_of(path("t.spc"), model + "--seconds 2"))
            << model;
    }
}

// A tune whose program reads every page: the trimmed copy would be the
// input itself, so trim says so, succeeds and writes nothing.
TEST_F(Trim, EveryPageUsedSaysSoAndWritesNothing)
{
    fixture::Spc s = fixture::square_tune();
    s.pc(0x0500);
    s.code(0x0500, {
        0x8D, 0x00,       // MOV Y,#$00
        0xF7, 0x10,       // MOV A,[$10]+Y: a byte of the page $11 names
        0xAB, 0x11,       // INC $11
        0x2F, 0xFA,       // BRA -6
    });
    ASSERT_TRUE(s.save(path("t.spc")));
    const command_result r = run_program(
        "auralens-trim", "--seconds 1 t.spc o.spc",
        program_options().within(60).prefix("cd " + shell_quote(dir) + " &&").errors_to(path("err")));
    EXPECT_EQ(r.status, 0) << err();
    EXPECT_EQ(r.out, "t.spc: every page is used, nothing to trim; 'o.spc' not written\n");
    EXPECT_EQ(others({"t.spc"}), "");
}

TEST_F(Trim, RefusesWhatWouldProveNothingOrDestroyAFile)
{
    ASSERT_TRUE(fixture::square_tune().save(path("t.spc")));
    const std::string tune = read_file(path("t.spc"));
    ASSERT_EQ(symlink("t.spc", path("link.spc").c_str()), 0);
    ASSERT_EQ(link(path("t.spc").c_str(), path("hard.spc").c_str()), 0);
    ASSERT_EQ(mkfifo(path("fifo.spc").c_str(), 0644), 0);
    struct Case {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        // A check that renders no sample proves nothing, least of all when
        // OUT is the input.
        {"--seconds 0 t.spc t.spc", 1, "renders no sample"},
        {"--seconds 0.004 t.spc o.spc", 1, "renders no sample"},
        {"--seconds 90000 t.spc o.spc", 1, "invalid --seconds"},
        // As long as the renderer can render, and no longer.
        {"--seconds 30000 t.spc o.spc", 1, "longer than a render can be (at most 24347 s)"},
        {"t.spc t.spc", 3, "it is the input file"},
        {"t.spc ./link.spc", 3, "it is the input file"},
        {"t.spc hard.spc", 3, "it is the input file"},
        {"t.spc fifo.spc", 3, "FIFO"},
        {"t.spc missing/o.spc", 3, "/missing' does not exist"},
        {"t.spc .", 3, "directory"},
    };
    for (const Case &c : cases) {
        command_result r = run_program("auralens-trim", c.args,
                                       program_options().within(30).prefix("cd " + shell_quote(dir) + " &&").errors_to(path("err")));
        EXPECT_EQ(r.status, c.status) << c.args << ": " << err();
        EXPECT_NE(err().find(c.says), std::string::npos) << c.args << ": " << err();
        EXPECT_TRUE(read_file(path("t.spc")) == tune) << c.args;
        EXPECT_EQ(others({"t.spc", "link.spc", "hard.spc", "fifo.spc"}), "") << c.args;
    }
}

TEST_F(Trim, ReplacedFileKeepsOwnerModeAndLinks)
{
    ASSERT_TRUE(fixture::square_tune().save(path("t.spc")));
    { std::ofstream(path("o.spc")) << "old"; }
    ASSERT_EQ(link(path("o.spc").c_str(), path("o-link.spc").c_str()), 0);
    ASSERT_EQ(chmod(path("o.spc").c_str(), 0440), 0);
    // Another owner only where the test may give one (as root).
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path("o.spc").c_str(), 12345, 23456), 0);
    }
    command_result r = run("auralens-trim", "--seconds 1 " + path("t.spc") + " " + path("o.spc"));
    if (!root) {
        // Not writable for its owner: refused as ">" would refuse it.
        EXPECT_EQ(r.status, 3) << err();
        EXPECT_NE(err().find("Permission denied"), std::string::npos) << err();
        EXPECT_EQ(read_file(path("o.spc")), "old");
        return;
    }
    ASSERT_EQ(r.status, 0) << err();
    struct stat st;
    ASSERT_EQ(stat(path("o.spc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0440u);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(read_file(path("o-link.spc")).size(), read_file(path("t.spc")).size());
    EXPECT_EQ(others({"t.spc", "o.spc", "o-link.spc"}), "");
}

TEST_F(Trim, ReadOnlyOutputIsRefusedForAUserWhoCannotWriteIt)
{
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run as another user";
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    ASSERT_TRUE(fixture::square_tune().save(path("t.spc")));
    { std::ofstream(path("o.spc")) << "old"; }
    ASSERT_EQ(chown(path("o.spc").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path("o.spc").c_str(), 0444), 0);
    command_result r = run_program("auralens-trim", "--seconds 1 " + path("t.spc") + " " + path("o.spc"),
                                   program_options().prefix("setpriv --reuid=65534 --regid=65534 --clear-groups").errors_in_out());
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("cannot write '" + path("o.spc") + "': Permission denied"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(path("o.spc")), "old");
    EXPECT_EQ(others({"t.spc", "o.spc"}), "");
}

TEST_F(Trim, LongCheckStaysWithinLittleMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#endif
    // Five minutes of sound are 53 MB a render; the check compares batch by
    // batch, so it runs within less address space than one render.
    ASSERT_TRUE(fixture::square_tune().save(path("t.spc")));
    command_result r = run_program("auralens-trim",
                                   "--seconds 300 " + path("t.spc") + " " + path("o.spc"),
                                   program_options().prefix("ulimit -v 90000;").errors_to(path("err")));
    EXPECT_EQ(r.status, 0) << err();
    EXPECT_NE(r.out.find("300.0 s, kept "), std::string::npos) << r.out;
}

TEST_F(Trim, UsageAndInputErrors)
{
    EXPECT_EQ(run("auralens-trim", "").status, 1);
    EXPECT_EQ(run("auralens-trim", "--seconds x a b").status, 1);
    command_result r = run("auralens-trim", shell_quote(path("none.spc")) + " " + path("o.spc"));
    EXPECT_EQ(r.status, 2);
    fixture::Spc s;
    ASSERT_TRUE(s.save(path("short.spc"), 0x8000));
    r = run("auralens-trim", path("short.spc") + " " + path("o.spc"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(err().find("not a complete SPC file"), std::string::npos) << err();
    EXPECT_FALSE(file_exists(path("o.spc")));
    EXPECT_EQ(run("auralens-trim", "--help").status, 0);
}

TEST_F(Trim, ReadsOnlyTheBytesAnSpcFileCanUse)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#endif
    // A sparse file far larger than any SPC file: the snapshot is all that
    // is read and written.
    ASSERT_TRUE(fixture::square_tune().save(path("t.spc")));
    ASSERT_EQ(truncate(path("t.spc").c_str(), 1ll << 31), 0);
    command_result r = run_program("auralens-trim",
                                   "--seconds 1 " + path("t.spc") + " " + path("o.spc"),
                                   program_options().prefix("ulimit -v 90000;").errors_to(path("err")));
    EXPECT_EQ(r.status, 0) << err();
    EXPECT_EQ(read_file(path("o.spc")).size(), size_t(0x10200));
}

TEST_F(Trim, HardwareRunToo)
{
    if (!file_exists(kDemo))
        GTEST_SKIP() << "no demo tune";
    const std::string out_path = path("acc.spc");
    command_result r = run("auralens-trim", "--accurate --seconds 10 " + kDemo + " " + out_path);
    ASSERT_EQ(r.status, 0) << err();
    EXPECT_NE(r.out.find("kept "), std::string::npos) << r.out;
    EXPECT_TRUE(wav_of(kDemo, "--accurate --seconds 10") ==
                wav_of(out_path, "--accurate --seconds 10"));
    // Fewer pages kept than the whole RAM.
    const size_t at = r.out.find("kept ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(atoi(r.out.c_str() + at + 5), 256) << r.out;
}
