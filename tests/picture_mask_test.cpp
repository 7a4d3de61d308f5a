// Mask file: the name beside the tune, the 32 bytes, the messages, and
// failures that must be reported without stopping playback.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "player/args.h"
#include "player/mask_file.h"
#include "temp_dir.h"

// Checks how a mask's file name is derived from a playlist entry, and what reaches the disk,
// stdout and stderr when a mask is written. The name tests go through name_for and touch no files.
// The tests on PictureMaskDir work in a temporary directory and read results back with read_file.
// Those calling write_mask first set the playlist globals, since the entry at g_cur_entry decides
// the path, while write_mask_file takes its path directly.
static std::string name_for(const char *entry)
{
    char out[MASK_NAME_SIZE];
    mask_file_name(out, sizeof out, entry);
    return out;
}

TEST(PictureMask, FileNames)
{
    // Only a dot after the last slash starts an extension, and only the last such dot counts:
    // "music.dir/tune" gains ".msk" whole, while "tune.spc.bak" loses just ".bak".
    struct { const char *entry, *name; } cases[] = {
        {"/music/tune.spc", "/music/tune.msk"},
        {"tune", "tune.msk"},
        {"tune.spc", "tune.msk"},
        {"music.dir/tune", "music.dir/tune.msk"},
        {"/a.b/c.d/tune", "/a.b/c.d/tune.msk"},
        {"music.dir/tune.spc", "music.dir/tune.msk"},
        {"tune.spc.bak", "tune.spc.msk"},
        {"dir/tune.", "dir/tune.msk"},
    };
    for (auto &c : cases)
        EXPECT_EQ(name_for(c.entry), c.name) << c.entry;
}

TEST(PictureMask, LongEntryKeepsFirst1023Characters)
{
    std::string entry(1500, 'a');
    std::string name = name_for(entry.c_str());
    EXPECT_EQ(name, std::string(1023, 'a') + ".msk");
}

// Bytes are appended one at a time, so zero bytes in a mask are kept. A file that cannot be opened
// yields "<missing>", which matches no 32-byte mask.
static std::string read_file(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    std::string s;
    int c;
    while ((c = fgetc(f)) != EOF)
        s.push_back(char(c));
    fclose(f);
    return s;
}

class PictureMaskDir : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = make_temp_dir("mask");
        // An empty name would put the tests' paths at the root directory; a fatal failure here
        // keeps the test body from running.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { remove_temp_dir(dir); }
};

TEST_F(PictureMaskDir, WriteMaskBesideTuneAndPrint)
{
    ASSERT_EQ(mkdir((dir + "/music.dir").c_str(), 0755), 0);
    std::string entry = dir + "/music.dir/tune";
    // The globals point into this local array, so each test that calls write_mask sets up its own
    // list.
    char *list[] = {const_cast<char *>("other.spc"), const_cast<char *>(entry.c_str())};
    g_cfg_playlist = list;
    g_cfg_num_files = 2;
    g_cur_entry = 1;

    unsigned char mask[32] = {0};
    // Marking the first and last bytes shows order and length: "80", 60 zeros and "01" make 64
    // digits for 32 bytes.
    mask[0] = 0x80;
    mask[31] = 0x01;
    testing::internal::CaptureStdout();
    write_mask(mask);
    std::string out = testing::internal::GetCapturedStdout();
    std::string path = entry + ".msk";
    EXPECT_EQ(out, "Writing mask to '" + path + "'\n80" + std::string(60, '0') + "01\n");
    EXPECT_EQ(read_file(path), std::string(reinterpret_cast<char *>(mask), 32));

    // A second write replaces the file with the newer mask.
    mask[1] = 0xFF;
    testing::internal::CaptureStdout();
    write_mask(mask);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_file(path), std::string(reinterpret_cast<char *>(mask), 32));
}

TEST_F(PictureMaskDir, FailuresGiveTheSystemsReason)
{
    unsigned char mask[32];
    memset(mask, 0xA5, sizeof mask);
    struct { std::string path, reason; } cases[] = {
        {dir + "/no/such/dir/tune.msk", "fopen: No such file or directory"},
        {dir, "fopen: Is a directory"},
        // opens fine, but the bytes never reach the disk
        {"/dev/full", "No space left on device"},
    };
    for (auto &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(write_mask_file(c.path.c_str(), mask), 0) << c.path;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.path << ": " << err;
    }
    // A good path still returns 1 after the failures above.
    EXPECT_EQ(write_mask_file((dir + "/ok.msk").c_str(), mask), 1);
    EXPECT_EQ(read_file(dir + "/ok.msk"), std::string(32, char(0xA5)));
}

TEST_F(PictureMaskDir, FailedWriteStillPrintsMessages)
{
    // The parent directory is never created, so opening the mask file fails.
    std::string entry = dir + "/missing/tune.spc";
    char *list[] = {const_cast<char *>(entry.c_str())};
    g_cfg_playlist = list;
    g_cfg_num_files = 1;
    g_cur_entry = 0;
    unsigned char mask[32] = {0};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    write_mask(mask);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(err.find("fopen: "), std::string::npos);
    EXPECT_EQ(out, "Writing mask to '" + dir + "/missing/tune.msk'\n" + std::string(64, '0') + "\n");
}
