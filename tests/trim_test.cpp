// auralens-trim: the demo tune keeps exactly its mask's pages and sounds
// the same; a tune whose mask misses a page it needs is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "spc_fixture.h"
#include "temp_dir_fixture.h"
#include "tests/run_command.h"

namespace {

const std::string kBuild = AURALENS_BUILD_DIR;
const std::string kDemo = kBuild + "/auralens-demo.spc";

class Trim : public TempDirTest {
protected:
    command_result run(const std::string &tool, const std::string &args)
    {
        return run_command(kBuild + "/" + tool + " " + args + " 2>" + shell_quote(dir + "/err"));
    }
    std::string err() { return read_file(dir + "/err"); }
};

} // namespace

TEST_F(Trim, DemoKeepsExactlyTheMaskPagesAndRendersTheSame)
{
    if (!file_exists(kDemo))
        GTEST_SKIP() << "no demo tune";
    // An extended chunk after the snapshot must come through untouched.
    std::string in = read_file(kDemo);
    in += std::string("xid6\x08\0\0\0\x01\x01\x04\0Hey\0", 16);
    const std::string in_path = dir + "/in.spc", out_path = dir + "/out.spc";
    FILE *f = fopen(in_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(in.data(), 1, in.size(), f);
    fclose(f);

    command_result r = run("auralens-trim", "--seconds 30 " + in_path + " " + out_path);
    ASSERT_EQ(r.status, 0) << r.out << err();
    ASSERT_EQ(run("auralens-render", "--seconds 30 --mask " + dir + "/in.msk " + in_path + " " +
                                         dir + "/in.wav")
                  .status,
              0);
    const std::string mask = read_file(dir + "/in.msk");
    ASSERT_EQ(mask.size(), 32u);
    const std::string out = read_file(out_path);
    ASSERT_EQ(out.size(), in.size());

    int kept = 0;
    std::string listed;
    for (int p = 0; p < 256; p++) {
        const bool used = (uint8_t(mask[size_t(p >> 3)]) >> (7 - (p & 7))) & 1;
        const size_t at = 0x100 + size_t(p) * 256;
        if (used) {
            kept++;
            char hex[4];
            snprintf(hex, sizeof hex, " %02X", p);
            listed += hex;
            EXPECT_EQ(out.compare(at, 256, in, at, 256), 0) << "kept page " << p << " changed";
        } else {
            EXPECT_EQ(out.compare(at, 256, std::string(256, '\0')), 0) << "page " << p << " kept";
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
    ASSERT_EQ(run("auralens-render", "--seconds 30 " + out_path + " " + dir + "/out.wav").status, 0);
    EXPECT_TRUE(read_file(dir + "/out.wav") == read_file(dir + "/in.wav"));
}

TEST_F(Trim, AMaskThatMissesAPageLeavesNoFile)
{
    // The key-on runs in page $05 within one slice and never counts as
    // executed there, and the sample directory in page $02 is read by the
    // DSP's key-on without a mark: zeroing either silences the tune.
    fixture::Spc s = fixture::square_tune();
    s.code(0x0400, {0x5F, 0x00, 0x05}); // JMP $0500
    s.code(0x0500, {
        0x8F, 0x4C, 0xF2, // MOV $F2,#$4C (KON)
        0x8F, 0x01, 0xF3, // MOV $F3,#$01
        0x5F, 0x10, 0x04, // JMP $0410
    });
    s.code(0x0410, {0x2F, 0xFE}); // BRA -2
    ASSERT_TRUE(s.save(dir + "/sq.spc"));
    command_result r = run("auralens-trim", "--seconds 2 " + dir + "/sq.spc " + dir + "/sq-out.spc");
    EXPECT_EQ(r.status, 4) << r.out << err();
    EXPECT_NE(err().find("sounds different"), std::string::npos) << err();
    EXPECT_FALSE(file_exists(dir + "/sq-out.spc"));
    const std::string listing = run_command("ls -A " + shell_quote(dir)).out;
    EXPECT_EQ(listing.find("sq-out"), std::string::npos) << listing;
}

TEST_F(Trim, UsageAndInputErrors)
{
    EXPECT_EQ(run("auralens-trim", "").status, 1);
    EXPECT_EQ(run("auralens-trim", "--seconds x a b").status, 1);
    command_result r = run("auralens-trim", shell_quote(dir + "/none.spc") + " " + dir + "/o.spc");
    EXPECT_EQ(r.status, 2);
    fixture::Spc s;
    ASSERT_TRUE(s.save(dir + "/short.spc", 0x8000));
    EXPECT_EQ(run("auralens-trim", dir + "/short.spc " + dir + "/o.spc").status, 2);
    EXPECT_FALSE(file_exists(dir + "/o.spc"));
    EXPECT_EQ(run("auralens-trim", "--help").status, 0);
}

TEST_F(Trim, HardwareRunToo)
{
    if (!file_exists(kDemo))
        GTEST_SKIP() << "no demo tune";
    const std::string out_path = dir + "/acc.spc";
    command_result r = run("auralens-trim", "--accurate --seconds 10 " + kDemo + " " + out_path);
    ASSERT_EQ(r.status, 0) << err();
    EXPECT_NE(r.out.find("kept "), std::string::npos) << r.out;
    ASSERT_EQ(run("auralens-render", "--accurate --seconds 10 " + kDemo + " " + dir + "/a.wav").status,
              0);
    ASSERT_EQ(
        run("auralens-render", "--accurate --seconds 10 " + out_path + " " + dir + "/b.wav").status, 0);
    EXPECT_TRUE(read_file(dir + "/a.wav") == read_file(dir + "/b.wav"));
    // Fewer pages kept than the whole RAM.
    const size_t at = r.out.find("kept ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(atoi(r.out.c_str() + at + 5), 256) << r.out;
}
