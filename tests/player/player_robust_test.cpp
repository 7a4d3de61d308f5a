// The player with no display, through a pipe, with FIFOs for tunes and
// with play times past the int range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "player/args.h"
#include "player/player.h"
#include "player/playlist.h"
#include "player_fixture.h"
#include "temp_dir_fixture.h"
#include "run_command.h"

using namespace player_fixture;

namespace {

class PlayerRobust : public TempDirTest {
protected:
    std::string tune(const std::string &name, const std::string &length = "1")
    {
        spc_options o;
        o.length = length;
        write_spc(dir + "/" + name, o);
        return dir + "/" + name;
    }
    // Runs the player for at most `seconds`, then kills it outright.
    command_result run(const std::string &env, const std::vector<std::string> &args,
                       int seconds = 30)
    {
        std::string words;
        for (const std::string &a : args)
            words += " " + shell_quote(a);
        return run_program("auralens", words, program_options().within(seconds).prefix("env " + env).errors_in_out());
    }
};

const char *const kHeadless = "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy";
// The shell's status for a program that timeout had to kill.
const int kKilled = 128 + 9;

TEST_F(PlayerRobust, NoDisplayIsReportedInsteadOfPlayingUnseen)
{
    std::string a = tune("a.spc", "300");
    command_result r =
        run("-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy",
            {"--nosound", a}, 10);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Failed to set video mode: no display (DISPLAY is not set)\n"),
              std::string::npos)
        << r.out;
    // An empty DISPLAY is no display either; --novideo needs none.
    r = run("-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=", {"--nosound", a}, 10);
    EXPECT_EQ(r.status, 1) << r.out;
    r = run("-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
            {"--nosound", "--novideo", tune("b.spc", "1")});
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(PlayerRobust, MessagesReachAPipeWhenTheyHappen)
{
    // Killed outright while the tune plays: what was printed by then must
    // already be in the pipe, in order.
    spc_options o;
    o.tag = false;
    write_spc(dir + "/notag.spc", o);
    // Without sound or video the player runs as fast as it can: a play time
    // it cannot reach in a few seconds at any speed.
    command_result r = run(kHeadless, {"--novideo", "--nosound", "--ignore_tag_time", "--default_time",
                                       "2000000000", dir + "/missing.spc", dir + "/notag.spc"},
                           3);
    EXPECT_EQ(r.status, kKilled) << "expected the player to be still playing";
    size_t open_failed = r.out.find("Failed to open " + dir + "/missing.spc\n");
    size_t no_tag = r.out.find("No tag\n");
    EXPECT_NE(open_failed, std::string::npos) << r.out;
    EXPECT_NE(no_tag, std::string::npos) << r.out;
    EXPECT_LT(open_failed, no_tag) << r.out;
}

TEST_F(PlayerRobust, FifosAreRefusedWithoutOpeningThem)
{
    ASSERT_EQ(mkfifo((dir + "/pipe.spc").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/folder/a-pipe.spc").c_str(), 0644), 0);
    tune("folder/b.spc");
    std::string last = tune("last.spc");
    command_result r = run(kHeadless, {"--novideo", "--nosound", "--auto_write_mask",
                                       dir + "/pipe.spc", dir + "/folder", last});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Failed to open " + dir + "/pipe.spc: it is a FIFO"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Failed to open " + dir + "/folder/a-pipe.spc: it is a FIFO"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Writing mask to '" + dir + "/folder/b.msk'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Writing mask to '" + dir + "/last.msk'"), std::string::npos) << r.out;
}

TEST_F(PlayerRobust, HugeExtraTimePlaysInsteadOfSkipping)
{
    // 1 + 2147483647 s once wrapped negative and the tune was skipped.
    command_result r = run(kHeadless, {"--novideo", "--nosound", "--auto_write_mask",
                                       "--extra_time", "2147483647", tune("a.spc")},
                           2);
    EXPECT_EQ(r.status, kKilled) << "the tune ended at once: " << r.out;
    EXPECT_EQ(r.out.find("Writing mask"), std::string::npos) << r.out;

    r = run(kHeadless, {"--novideo", "--nosound", "--extra_time", "99999999999", tune("b.spc")});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("invalid --extra_time value '99999999999'"), std::string::npos)
        << r.out;
}

TEST_F(PlayerRobust, SignalsEndAPlayerWithoutWindowAsTheCloseBoxDoes)
{
    // SDL turns the signals into quit events, which nothing reads without
    // a window; the player must still end, promptly and normally.
    const std::string a = tune("a.spc", "300");
    const std::string player = shell_quote(std::string(AURALENS_BUILD_DIR) + "/auralens");
    for (const char *sig : {"INT", "TERM", "HUP"}) {
        for (const char *sound : {"--nosound", ""}) {
            const std::string script =
                "SDL_AUDIODRIVER=dummy " + player + " --novideo " + sound + " " + shell_quote(a) +
                " >/dev/null 2>&1 & p=$!; sleep 1; kill -" + sig +
                " $p; for i in $(seq 50); do kill -0 $p 2>/dev/null || break; sleep 0.1; done; "
                "if kill -0 $p 2>/dev/null; then kill -9 $p; echo hung; fi; wait $p; echo $?";
            command_result r = run_command("bash -c " + shell_quote(script));
            EXPECT_EQ(r.out, "0\n") << sig << " " << sound;
        }
    }
}

TEST(PlayerPlayTime, SumsAndClockDoNotWrap)
{
    id666_tag tag = {};
    snprintf(tag.play_length, sizeof tag.play_length, "999");
    g_cfg_ignoretagtime = 0;
    g_cfg_defaultsongtime = 300;
    g_cfg_extratime = 2147483647;
    EXPECT_EQ(play_time_limit(&tag), 999 + 2147483647ll);
    g_cfg_ignoretagtime = 1;
    g_cfg_defaultsongtime = 2147483647;
    EXPECT_EQ(play_time_limit(&tag), 2ll * 2147483647);
    g_cfg_extratime = -2147483647 - 1;
    g_cfg_defaultsongtime = -2147483647 - 1;
    EXPECT_EQ(play_time_limit(&tag), -4294967296ll);
    g_cfg_ignoretagtime = 0;
    g_cfg_defaultsongtime = DEFAULT_SONG_TIME;
    g_cfg_extratime = 0;

    // 97392 s is past what 32 bits of frames hold; the clock goes on.
    audio_samples_written = 97392ull * 44100;
    EXPECT_EQ(audio_samples_written.load() / 44100, 97392u);
    audio_samples_written += 44100;
    EXPECT_EQ(audio_samples_written.load() / 44100, 97393u);
    audio_samples_written = 0;
}

} // namespace
