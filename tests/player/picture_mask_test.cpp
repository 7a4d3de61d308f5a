// Mask file: the name beside the tune, the 32 bytes, the messages, and
// failures that must be reported without stopping playback.
#include <gtest/gtest.h>

#include <fstream>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "player/args.h"
#include "player/mask_file.h"
#include "temp_dir_fixture.h"

// Checks mask writing at three levels: the file name derived from a playlist entry, the 32-byte
// write with its reason text, and write_mask, which uses both and prints the mask as hex.
// write_mask takes its tune from g_cfg_playlist, g_cfg_num_files and g_cur_entry, so a test must
// set all three before calling it. The tests that write files do so under the fixture's dir, which
// TearDown removes.
static std::string name_for(const char *entry)
{
    return mask_file_name(entry);
}

TEST(PictureMask, FileNames)
{
    // Only the last dot after the last slash starts an extension: "music.dir/tune" gets .msk
    // appended, while "tune.spc.bak" loses just ".bak".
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

TEST(PictureMask, LongEntriesAreNotCut)
{
    // Long paths that differ only past the 1023rd character keep their own masks.
    std::string folder = "/" + std::string(1100, 'd') + "/";
    EXPECT_EQ(name_for((folder + "one.spc").c_str()), folder + "one.msk");
    EXPECT_EQ(name_for((folder + "two.spc").c_str()), folder + "two.msk");
    std::string entry(1500, 'a');
    EXPECT_EQ(name_for(entry.c_str()), entry + ".msk");
}

class PictureMaskDir : public TempDirTest {
protected:
    void TearDown() override { remove_temp_dir(dir); }
};

TEST_F(PictureMaskDir, WriteMaskBesideTuneAndPrint)
{
    // The dot is in the folder and the tune has none, so a cut at the path's last dot would give
    // music.msk one level up.
    ASSERT_EQ(mkdir((dir + "/music.dir").c_str(), 0755), 0);
    std::string entry = dir + "/music.dir/tune";
    // The list borrows entry's buffer, so entry must stay alive and unchanged until write_mask
    // returns.
    char *list[] = {const_cast<char *>("other.spc"), const_cast<char *>(entry.c_str())};
    g_cfg_playlist = list;
    g_cfg_num_files = 2;
    g_cur_entry = 1;

    unsigned char mask[32] = {0};
    // The outermost bits are set to pin byte and bit order: the hex line must be "80", 60 zeros
    // and "01", 64 digits for 32 bytes.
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
    ASSERT_EQ(mkfifo((dir + "/pipe.msk").c_str(), 0644), 0);
    struct { std::string path, reason; } cases[] = {
        {dir + "/no/such/dir/tune.msk", "No such file or directory"},
        {dir, "it is a directory"},
        // a FIFO would stall playback in its open, a device is no mask
        {dir + "/pipe.msk", "it is a FIFO, not a regular file"},
        {"/dev/full", "it is a device, not a regular file"},
    };
    for (auto &c : cases) {
        // Declared inside the loop so that a reason left by one case cannot satisfy the next.
        std::string why;
        // The result is 1 for success and 0 for failure, not the 0-for-success of the system calls
        // around it.
        EXPECT_EQ(write_mask_file(c.path.c_str(), mask, &why), 0) << c.path;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.path << ": " << why;
    }
    std::string why;
    // The same mask and folder now succeed, so the failures above came from the paths alone.
    EXPECT_EQ(write_mask_file((dir + "/ok.msk").c_str(), mask, &why), 1) << why;
    EXPECT_EQ(read_file(dir + "/ok.msk"), std::string(32, char(0xA5)));
}

TEST_F(PictureMaskDir, FailedWriteSaysSoAndStillPrintsTheMask)
{
    std::string entry = dir + "/missing/tune.spc";
    char *list[] = {const_cast<char *>(entry.c_str())};
    g_cfg_playlist = list;
    g_cfg_num_files = 1;
    g_cur_entry = 0;
    unsigned char mask[32] = {0};
    testing::internal::CaptureStdout();
    write_mask(mask);
    std::string out = testing::internal::GetCapturedStdout();
    // The hex line must still follow the failure message.
    EXPECT_EQ(out, "Failed to write mask to '" + dir + "/missing/tune.msk': the folder '" + dir +
                       "/missing' does not exist\n" + std::string(64, '0') + "\n");
}

TEST_F(PictureMaskDir, ATuneNamedLikeItsMaskIsNotReplacedByIt)
{
    // The entry x.msk has the mask file x.msk: writing it would destroy
    // the tune.
    std::string entry = dir + "/x.msk";
    { std::ofstream(entry) << "the tune"; }
    char *list[] = {const_cast<char *>(entry.c_str())};
    g_cfg_playlist = list;
    g_cfg_num_files = 1;
    g_cur_entry = 0;
    unsigned char mask[32] = {0};
    testing::internal::CaptureStdout();
    write_mask(mask);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Failed to write mask to '" + entry + "': it is the input file\n" +
                       std::string(64, '0') + "\n");
    EXPECT_EQ(read_file(entry), "the tune");
}

TEST_F(PictureMaskDir, FailedWriteKeepsTheOldMask)
{
    // A file-size limit of 16 bytes stands in for a full disk (it holds for
    // root too): the new mask cannot be written, the old one must stay.
    std::string old(32, char(0x11));
    std::string path = dir + "/tune.msk";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(old.data(), 1, old.size(), f);
    fclose(f);
    // The limit and signal setting are per process, so a child takes them and the test process can
    // go on writing files.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default SIGXFSZ kills the process; ignored, the write past the limit returns an error
        // that can be reported.
        signal(SIGXFSZ, SIG_IGN);
        // 16 is below the mask's 32 bytes, so the write can get at most half way.
        struct rlimit lim = {16, 16};
        setrlimit(RLIMIT_FSIZE, &lim);
        unsigned char mask[32];
        memset(mask, 0xFF, sizeof mask);
        std::string why;
        int ok = write_mask_file(path.c_str(), mask, &why);
        // Expectations failing in the child would not reach the parent, so the exit status carries
        // the verdict: 0 only if the write failed and gave a reason. _exit also skips the exit
        // handlers and stdio buffers inherited from the parent.
        _exit(ok == 0 && !why.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail";
    EXPECT_EQ(read_file(path), old);
    // Nothing but the old mask is left in the folder.
    std::string ls;
    // -A lists dot files too, so a hidden temporary file left behind would show up.
    FILE *p = popen(("ls -A '" + dir + "'").c_str(), "r");
    char line[256];
    while (p && fgets(line, sizeof line, p))
        ls += line;
    if (p)
        pclose(p);
    EXPECT_EQ(ls, "tune.msk\n");
}

TEST_F(PictureMaskDir, ReplacedMaskKeepsItsModeAndLinks)
{
    std::string path = dir + "/tune.msk";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // chmod ignores the umask, so the mode is exactly 0640, which a file newly created with the
    // usual 0644 would not match.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(symlink(path.c_str(), (dir + "/link.msk").c_str()), 0);
    unsigned char mask[32];
    memset(mask, 0x5A, sizeof mask);
    std::string why;
    ASSERT_EQ(write_mask_file((dir + "/link.msk").c_str(), mask, &why), 1) << why;
    struct stat st, lst;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // lstat looks at the link itself, where stat follows it; renaming a new file over link.msk
    // would leave a regular file here and tune.msk still empty.
    ASSERT_EQ(lstat((dir + "/link.msk").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(read_file(path), std::string(32, char(0x5A)));
}
