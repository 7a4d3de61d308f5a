// Programs started with descriptor 0, 1 or 2 closed: the helper puts
// /dev/null there, so that nothing meant for a standard stream lands in a
// file the program opens later (the renderer's WAV temporary, the trimmed
// tune).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_dir_fixture.h"
#include "notes_fixture.h"
#include "run_command.h"
#include "tune/standard_fds.h"

namespace {

const std::string kBuild = AURALENS_BUILD_DIR;

// In a child with the descriptors of `closed` (bits 0-2) closed: bit d of
// the exit status set when descriptor d is afterwards not /dev/null open
// the right way round.
int run_helper_with_closed(int closed)
{
    const pid_t pid = fork();
    if (pid == 0) {
        for (int fd = 0; fd <= 2; fd++)
            if (closed & (1 << fd))
                close(fd);
        keep_standard_fds_taken();
        struct stat null_dev;
        int bad = stat("/dev/null", &null_dev) == 0 ? 0 : 7;
        for (int fd = 0; fd <= 2; fd++) {
            struct stat st;
            const int flags = fcntl(fd, F_GETFL);
            const bool open_ok = flags != -1 && fstat(fd, &st) == 0;
            const bool is_null = open_ok && S_ISCHR(st.st_mode) && st.st_rdev == null_dev.st_rdev;
            const int want = fd == 0 ? O_RDONLY : O_WRONLY;
            if ((closed & (1 << fd)) && (!is_null || (flags & O_ACCMODE) != want))
                bad |= 1 << fd;
            if (!open_ok)
                bad |= 1 << fd;
        }
        _exit(bad);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 0xFF;
}

TEST(StandardFds, EveryClosedOneGetsDevNull)
{
    for (int closed = 0; closed < 8; closed++)
        EXPECT_EQ(run_helper_with_closed(closed), 0) << "closed set " << closed;
}

class ClosedStandardOutput : public TempDirTest {
protected:
    // Runs a shell line in the folder; its standard error goes to err.
    command_result sh(const std::string &line)
    {
        return run_shell_in(dir, line);
    }
};

TEST_F(ClosedStandardOutput, NothingMeantForItLandsInAnOutput)
{
    ASSERT_TRUE(notes_fixture::tune().save(path("t.spc")));
    const std::string render = kBuild + "/auralens-render --seconds 0.5 ";
    const std::string trim = kBuild + "/auralens-trim --seconds 1 ";
    // Each run with descriptor 1 closed writes the same file as with it open.
    struct Case {
        std::string tool_args, output;
    } cases[] = {
        {render + "--events - t.spc", "o.wav"},
        {render + "--midi - t.spc", "o.wav"},
        {render + "t.spc", "o.wav"},
        {trim + "t.spc", "o.spc"},
    };
    for (const Case &c : cases) {
        command_result r = sh(c.tool_args + " ref-" + c.output + " >/dev/null");
        ASSERT_EQ(r.status, 0) << c.tool_args << ": " << read_file(path("err"));
        const std::string ref = read_file(path("ref-" + c.output));
        ASSERT_GT(ref.size(), 44u);
        r = sh(c.tool_args + " " + c.output + " >&-");
        EXPECT_EQ(r.status, 0) << c.tool_args << ": " << read_file(path("err"));
        EXPECT_EQ(read_file(path(c.output)).size(), ref.size()) << c.tool_args;
        EXPECT_TRUE(read_file(path(c.output)) == ref) << c.tool_args;
        unlink(path(c.output).c_str());
    }
}

} // namespace
