// The dialog layer's parts that need no display: file URIs from drops,
// finding and starting the player, dialog units.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "launcher/dlg.h"
#include "temp_dir_fixture.h"

namespace {

// Tests of plain functions called directly, with no dialog created. The URI, unit and list-height
// tests run tables of inputs and expected results. The launcherSpawn tests write real files into
// the fixture's temporary folder dir and start some of them as child processes. What a child
// received is read back from a file it wrote, so the test must wait for the child before reading.
typedef std::vector<std::string> strings;

std::string host_name()
{
    char name[256] = {0};
    gethostname(name, sizeof name - 1);
    return name;
}

TEST(launcherUri, FileUrisBecomeLocalPaths)
{
    // ok is the expected return value, and path counts only where ok is 1. Escapes are decoded
    // once, in either letter case: %22%25%3b%2C gives a quote, a percent sign, a semicolon and a
    // comma.
    struct {
        std::string uri;
        int ok;
        std::string path;
    } cases[] = {
        {"file:///music/a.spc", 1, "/music/a.spc"},
        {"file:///music/Final%20Fantasy%20VI/01%20Opening.spc", 1,
         "/music/Final Fantasy VI/01 Opening.spc"},
        {"file:///m/%22quoted%22%25%3b%2Cx", 1, "/m/\"quoted\"%;,x"},
        {"file:///m/caf%C3%A9.spc", 1, "/m/caf\xc3\xa9.spc"},
        {"file:///m/raw name.spc", 1, "/m/raw name.spc"},
        {"file://localhost/m/a.spc", 1, "/m/a.spc"},
        {"FILE:///m/a.spc", 1, "/m/a.spc"},
        {"file://" + host_name() + "/m/a.spc", 1, "/m/a.spc"},
        {"file:///", 1, "/"},
        {"file://some-other-host.invalid/m/a.spc", 0, ""},
        {"http://example.com/a.spc", 0, ""},
        {"smb://server/share/a.spc", 0, ""},
        {"/music/a.spc", 0, ""},
        {"file:", 0, ""},
        {"file://", 0, ""},
        {"file:///m/bad%2", 0, ""},
        {"file:///m/bad%zz.spc", 0, ""},
        {"file:///m/nul%00.spc", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri);
        // A refused URI must leave the caller's string alone, even when the fault comes late:
        // bad%2 fails after /m/bad could already have been decoded.
        std::string path = "untouched";
        EXPECT_EQ(uri_to_local_path(c.uri, &path), c.ok);
        EXPECT_EQ(path, c.ok ? c.path : "untouched");
    }
}

TEST(launcherUri, UriListKeepsFileUrisInOrder)
{
    // Eight lines give five paths: the comment, the http address and the blank line drop out.
    // Lines may end in CRLF, in a bare LF or with the data, blanks around a URI are trimmed, and a
    // repeated path is kept.
    const std::string list =
        "# dragged from a file manager\r\n"
        "file:///m/b%20b.spc\r\n"
        "http://example.com/x.spc\r\n"
        "\r\n"
        "file:///m/a.spc\r\n"
        "  file:///m/folder  \r\n"
        "file:///m/b%20b.spc\n"
        "file:///m/last.spc";
    EXPECT_EQ(uri_list_to_paths(list.data(), list.size()),
              (strings{"/m/b b.spc", "/m/a.spc", "/m/folder", "/m/b b.spc", "/m/last.spc"}));

    // Selection data often carries a terminating NUL inside its length.
    const char with_nul[] = "file:///m/a.spc\r\n";
    // sizeof counts the terminator, so 18 bytes go in for 17 characters; the extra NUL must
    // neither join the path nor become one.
    EXPECT_EQ(uri_list_to_paths(with_nul, sizeof with_nul), (strings{"/m/a.spc"}));
    EXPECT_TRUE(uri_list_to_paths("", 0).empty());
    EXPECT_TRUE(uri_list_to_paths("https://x/y\r\n", 13).empty());
}

class launcherSpawn : public TempDirTest {
protected:

    // The temporary stream is closed at the end of its statement, before chmod and before anyone
    // runs the file; Linux refuses to execute a file still open for writing. chmod sets the exact
    // mode whatever the umask.
    void write_file(const std::string &name, const std::string &body, mode_t mode)
    {
        std::string path = dir + "/" + name;
        std::ofstream(path) << body;
        chmod(path.c_str(), mode);
    }

    // Copies the whole buffer, so embedded NULs survive. A missing file reads as an empty string.
    std::string read_file(const std::string &name)
    {
        std::ifstream in(dir + "/" + name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(launcherSpawn, PlayerFromOwnFolderElsePath)
{
    EXPECT_EQ(dlg_program_path(dir, "auralens"), "auralens");
    write_file("auralens", "#!/bin/sh\n", 0644);
    EXPECT_EQ(dlg_program_path(dir, "auralens"), "auralens");  // not executable
    // A folder with mode 0755 has its execute bits set, so a check of that permission alone would
    // take it for a program.
    mkdir((dir + "/folder").c_str(), 0755);
    EXPECT_EQ(dlg_program_path(dir, "folder"), "folder");  // not a file
    chmod((dir + "/auralens").c_str(), 0755);
    EXPECT_EQ(dlg_program_path(dir, "auralens"), dir + "/auralens");
    EXPECT_EQ(dlg_program_path(dir + "/", "auralens"), dir + "/auralens");
    // With no folder known the bare name comes back, not /auralens at the root.
    EXPECT_EQ(dlg_program_path("", "auralens"), "auralens");
}

TEST_F(launcherSpawn, ArgumentsArriveUntouchedWithoutAShell)
{
    // The script writes each argument followed by a NUL.
    write_file("record", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.args\"\n",
               0755);
    // A shell would change many of these: drop the empty one, split "a b", strip the quotes, run
    // the touch commands and expand the star.
    strings args = {"--default_time", "", "a b", "\"q\"", "$(touch " + dir + "/pwned)",
                    "; touch " + dir + "/pwned2", "*", "--", "-x.spc"};
    std::string reason;
    pid_t pid = dlg_spawn((dir + "/record").c_str(), args, &reason);
    // Stop here on failure: waitpid with -1 would wait for any child instead of this one.
    ASSERT_GT(pid, 0) << reason;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::string expected;
    for (const std::string &a : args)
        expected += a + '\0';
    EXPECT_EQ(read_file("record.args"), expected);
    // access succeeds for an existing file, so a nonzero result shows that the touch command did
    // not run.
    EXPECT_NE(access((dir + "/pwned").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "/pwned2").c_str(), F_OK), 0);
}

TEST_F(launcherSpawn, FailureGivesTheReason)
{
    std::string reason;
    EXPECT_EQ(dlg_spawn((dir + "/missing").c_str(), {}, &reason), -1);
    EXPECT_EQ(reason, "No such file or directory");

    write_file("plain", "not a program\n", 0644);
    reason.clear();
    // Mode 0644 lacks the execute bit, so the file is found but cannot be started; the reason must
    // tell this from a missing file.
    EXPECT_EQ(dlg_spawn((dir + "/plain").c_str(), {}, &reason), -1);
    EXPECT_EQ(reason, "Permission denied");

    // A bare name is looked up on PATH.
    reason.clear();
    EXPECT_EQ(dlg_spawn("auralens-no-such-program-on-path", {}, &reason), -1);
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(launcherLayer, DialogUnitsToPixels)
{
    // A font 6 pixels wide on average and 13 high, and a wider one.
    struct {
        // Across, a unit is a quarter of the base, and down, an eighth, rounded to nearest with
        // halves going up: 362 * 6 / 4 = 543, and 362 * 6 / 8 = 271.5 gives 272.
        int units, base, x_px, y_px;
    } cases[] = {
        {362, 6, 543, 272}, {222, 13, 722, 361}, {4, 6, 6, 3}, {1, 6, 2, 1},
        {0, 7, 0, 0},       {45, 7, 79, 39},      {15, 13, 49, 24},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.units << " units, base " << c.base);
        EXPECT_EQ(dlg_units_to_px_x(c.units, c.base), c.x_px);
        EXPECT_EQ(dlg_units_to_px_y(c.units, c.base), c.y_px);
    }
}

TEST(launcherLayer, ListShowsWholeRowsOnly)
{
    struct {
        // The frame is taken off before rows are counted and added back after: (247 - 2) / 19
        // gives 12 whole rows, and 12 * 19 + 2 = 230.
        int height, frame, row, shown;
    } cases[] = {
        {247, 2, 19, 230},  // the launcher's list: twelve rows
        {249, 2, 19, 249},  // thirteen rows fit exactly
        {248, 2, 19, 230},  // one pixel short of thirteen
        {21, 2, 19, 21},    // one row exactly
        {20, 2, 19, 20},    // less than one row: left as it is
        {100, 0, 0, 100},   // no row height known
        {100, 4, 13, 95},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " px, frame " << c.frame << ", row "
                                        << c.row);
        EXPECT_EQ(dlg_list_whole_rows_height(c.height, c.frame, c.row), c.shown);
    }
}

}  // namespace
