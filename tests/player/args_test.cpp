/*
 * Checks how the player reads its command line, at two levels. The ParseArgs tests call
 * parse_player_args inside the test process and compare the global settings and play list it
 * leaves behind. The PlayerProcess tests run the player as a program and compare its exit status
 * and output. Because the settings are globals, parse_status puts a group of them back to defaults
 * before each call, and parse copies the results out; fade, repeat, tempo, fps and scale are not
 * in that group, so the tests that use them set and restore them themselves.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <getopt.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "player/args.h"
#include "player/frame_pacing.h"
#include "player/playback.h"
#include "spc/spc_tempo.h"
#include "run_command.h"

namespace {

// A snapshot of the settings and file names after one parse, so that a later parse cannot change
// what a test still compares.
struct Parsed {
    int nosound, novideo, update_in_callback, autowritemask, ignoretagtime, nice;
    int defaultsongtime, extratime, interpolation, echo, accurate;
    std::vector<std::string> files;
};

// parse_player_args on the arguments after the program name, from the
// defaults; its result.
int parse_status(std::vector<std::string> args)
{
    // Without this reset a switch set by an earlier parse would still read as 1 in the next one.
    g_cfg_nosound = g_cfg_novideo = g_cfg_update_in_callback = 0;
    g_cfg_autowritemask = g_cfg_ignoretagtime = g_cfg_nice = 0;
    g_cfg_defaultsongtime = DEFAULT_SONG_TIME;
    g_cfg_extratime = 0;
    spc_config = {44100, 16, 2, 0, 0, 0};
    optind = 0; // full re-initialisation of getopt

    // The play list points into both.
    static std::vector<std::string> storage;
    // Static, so the pointers in the play list stay valid after the return; they hold until the
    // next call rebuilds both vectors.
    static std::vector<char *> argv;
    storage = args;
    storage.insert(storage.begin(), "auralens");
    argv.clear();
    // Pointers are taken only once storage is complete, since an insert could move the strings.
    for (auto &s : storage)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    // The closing null is in argv but not in the count: three arguments make four strings and five
    // pointers, and the count passed is 4.
    return parse_player_args(int(argv.size() - 1), argv.data());
}

// For command lines that must be accepted, which is the result -1; rejected ones go through
// parse_status directly. The list needs at least one argument, because args.at(0) throws on an
// empty one. The checks are EXPECT, as gtest's ASSERT macros cannot be used in a function that
// returns a value.
Parsed parse(std::vector<std::string> args)
{
    EXPECT_EQ(parse_status(args), -1) << args.at(0);

    // The values are matched by position, so their order must follow the members of Parsed.
    Parsed p{g_cfg_nosound, g_cfg_novideo, g_cfg_update_in_callback, g_cfg_autowritemask,
             g_cfg_ignoretagtime, g_cfg_nice, g_cfg_defaultsongtime, g_cfg_extratime,
             spc_config.interpolation, spc_config.echo, spc_config.accurate, {}};
    for (int i = 0; i < g_cfg_num_files; i++)
        p.files.push_back(g_cfg_playlist[i]);
    // No option tested here may alter the output format set up before the parse.
    EXPECT_EQ(spc_config.rate, 44100);
    EXPECT_EQ(spc_config.bits, 16);
    EXPECT_EQ(spc_config.channels, 2);
    return p;
}

using Files = std::vector<std::string>;

TEST(ParseArgs, SwitchesSetTheirValues)
{
    Parsed p = parse({"--nosound", "--novideo", "--update_in_callback", "--echo",
                      "--interpolation", "--auto_write_mask", "--ignore_tag_time", "--nice",
                      "x.spc"});
    EXPECT_EQ(p.nosound, 1);
    // Any value but 0 passes here, while the other switches must be exactly 1.
    EXPECT_NE(p.novideo, 0);
    EXPECT_EQ(p.update_in_callback, 1);
    EXPECT_EQ(p.echo, 1);
    EXPECT_EQ(p.interpolation, 1);
    EXPECT_EQ(p.autowritemask, 1);
    EXPECT_EQ(p.ignoretagtime, 1);
    EXPECT_EQ(p.nice, 1);
    EXPECT_EQ(p.accurate, 0);
    EXPECT_EQ(p.files, Files{"x.spc"});
}

TEST(ParseArgs, AccurateSetsTheConfigSwitchAloneAndTakesAPrefix)
{
    for (const char *word : {"--accurate", "--acc"}) {
        // The option comes after the file, so this also shows that options are still read past the
        // first file name.
        Parsed p = parse({"a.spc", word});
        EXPECT_EQ(p.accurate, 1) << word;
        EXPECT_EQ(p.echo + p.interpolation + p.nosound + p.autowritemask, 0) << word;
        EXPECT_EQ(p.files, Files{"a.spc"}) << word;
    }
    // "a" now stands for accurate and auto_write_mask alike.
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_status({"--a", "a.spc"}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ambiguous"), std::string::npos);
}

TEST(ParseArgs, DefaultsWithoutOptions)
{
    Parsed p = parse({"a.spc"});
    EXPECT_EQ(p.nosound + p.novideo + p.update_in_callback + p.autowritemask +
                  p.ignoretagtime + p.nice + p.interpolation + p.echo + p.accurate,
              0);
    // Written as a number, so a change of DEFAULT_SONG_TIME fails here instead of passing
    // unnoticed.
    EXPECT_EQ(p.defaultsongtime, 300);
    EXPECT_EQ(p.extratime, 0);
}

struct TimeCase {
    std::vector<std::string> args;
    int defaultsongtime;
    int extratime;
    Files files;
};

TEST(ParseArgs, TimeArguments)
{
    // Covers a value joined by "=" or given as the next argument, shortened option names, a
    // negative value that must not be taken for an option, a repeated option where the last one
    // wins, and an option after the file.
    const TimeCase cases[] = {
        {{"--default_time=180", "a.spc"}, 180, 0, {"a.spc"}},
        {{"--default_time", "180", "a.spc"}, 180, 0, {"a.spc"}},
        {{"--default_t", "42", "a.spc"}, 42, 0, {"a.spc"}},
        {{"--default_t=43", "a.spc"}, 43, 0, {"a.spc"}},
        {{"--extra_time=-10", "a.spc"}, 300, -10, {"a.spc"}},
        {{"--extra_time", "-10", "a.spc"}, 300, -10, {"a.spc"}},
        {{"--extra", "7", "a.spc"}, 300, 7, {"a.spc"}},
        {{"--default_time=10", "--default_time=20", "a.spc"}, 20, 0, {"a.spc"}},
        {{"--extra_time=5", "a.spc", "--extra_time=-3"}, 300, -3, {"a.spc"}},
    };
    for (const TimeCase &c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.defaultsongtime, c.defaultsongtime) << c.args[0];
        EXPECT_EQ(p.extratime, c.extratime) << c.args[0];
        EXPECT_EQ(p.files, c.files) << c.args[0];
    }
}

TEST(ParseArgs, WrongCommandLinesEndTheRun)
{
    // Each ends with status 1 before anything is played: a time that is no
    // whole number, an option that does not exist or lacks its argument,
    // and a prefix that fits two options ("no": nosound, novideo).
    const std::vector<std::string> cases[] = {
        {"--default_time", "abc", "a.spc"},  {"--default_time", "", "a.spc"},
        {"--default_time", "0x10", "a.spc"}, {"--default_time", "1e9", "a.spc"},
        {"--default_time", "5abc", "a.spc"}, {"--extra_time=12xyz", "a.spc"},
        {"--default_time", "99999999999", "a.spc"},
        {"--bogus", "a.spc"},                {"a.spc", "--default_time"},
        {"--no", "a.spc"},
    };
    for (const auto &args : cases) {
        // gtest allows one capture of stderr at a time, so each case has to collect its text
        // before the next begins.
        testing::internal::CaptureStderr();
        EXPECT_EQ(parse_status(args), 1) << args.at(0) << " " << args.at(1);
        const std::string err = testing::internal::GetCapturedStderr();
        // A wrong number is named; getopt names a wrong option, and the
        // usage follows.
        EXPECT_TRUE(err.find("auralens: invalid --") == 0 || err.find("Usage: ./auralens") != std::string::npos)
            << err;
    }
}

TEST(ParseArgs, FilesKeepTheirOrder)
{
    Parsed p = parse({"b.spc", "--echo", "a.spc", "--default_time", "5", "c.spc", "--nice"});
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(p.files, (Files{"b.spc", "a.spc", "c.spc"}));
    EXPECT_EQ(p.echo, 1);
    EXPECT_EQ(p.nice, 1);
    EXPECT_EQ(p.defaultsongtime, 5);
}

TEST(ParseArgs, DoubleDashEndsOptions)
{
    Parsed p = parse({"--echo", "--", "--nice", "-h"});
    EXPECT_EQ(p.echo, 1);
    EXPECT_EQ(p.nice, 0);
    EXPECT_EQ(p.files, (Files{"--nice", "-h"}));
}

TEST(ParseArgs, LauncherCommandLine)
{
    Parsed p = parse({"--auto_write_mask", "--nice", "--default_time", "180", "/music/x.spc"});
    EXPECT_EQ(p.autowritemask, 1);
    EXPECT_EQ(p.nice, 1);
    EXPECT_EQ(p.defaultsongtime, 180);
    EXPECT_EQ(p.files, Files{"/music/x.spc"});
}

// The player as a process: its output and exit status.
command_result run_player(const std::string &args)
{
    return run_program("auralens", args);
}

std::string golden_usage()
{
    // A file that cannot be opened gives an empty string, which HelpPrintsUsageAndExitsZero
    // rejects before comparing. Binary mode keeps the bytes as stored.
    std::ifstream in(std::string(AURALENS_SOURCE_DIR) + "/tests/player/golden/usage.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(PlayerProcess, HelpPrintsUsageAndExitsZero)
{
    const std::string usage = golden_usage();
    ASSERT_FALSE(usage.empty());
    // Help must win over a file that does not exist and over options given before it, and must
    // also work when shortened.
    const char *forms[] = {"--help", "-h", "--he", "no-such-file.spc --help",
                           "--default_time 5 x.spc -h"};
    for (const char *f : forms) {
        command_result r = run_player(f);
        EXPECT_EQ(r.status, 0) << f;
        EXPECT_EQ(r.out, usage) << f;
    }
}

TEST(PlayerProcess, HelpShowsBuiltInDefaultNotGivenOne)
{
    command_result r = run_player("--default_time 77 --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("(default: 300\n"), std::string::npos);
    // Searches the whole output, so the usage text itself must not contain "77" anywhere.
    EXPECT_EQ(r.out.find("77"), std::string::npos);
}

TEST(PlayerProcess, EmptyPlayListFails)
{
    const char *forms[] = {"", "--nosound --novideo", "--"};
    for (const char *f : forms) {
        command_result r = run_player(f);
        EXPECT_EQ(r.status, 1) << f;
        EXPECT_EQ(r.out, "No files specified\n") << f;
    }
}

TEST(PlayerProcess, WrongNumbersSayWhatIsWrongAndPlayNothing)
{
    // With --auto_write_mask a run of 0 s would replace the mask with zeros.
    command_result r = run_program("auralens",
                                   "--nosound --novideo --auto_write_mask "
                                   "--default_time abc /nonexistent/x.spc",
                                   program_options().errors_in_out());
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 can match only at the start, so the message must be the first thing
    // printed.
    EXPECT_EQ(r.out.rfind("auralens: invalid --default_time value 'abc'\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("Writing mask"), std::string::npos) << r.out;
    r = run_program("auralens", "--nosound --novideo --bogus /nonexistent/x.spc", program_options().errors_in_out());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("bogus"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Failed to open"), std::string::npos) << r.out;
}

} // namespace

namespace {

// Playback options: fade, no fade, repeat and tempo, each read into its
// setting; values out of their range end the player before it plays.
TEST(ParseArgs, PlaybackOptions)
{
    // parse_status does not reset these, so they are set here and put back at the end; otherwise
    // tempo 75 would carry over into later tests.
    g_cfg_fade_ms = FADE_FROM_TAG;
    g_cfg_no_fade = g_cfg_repeat = 0;
    g_cfg_tempo = SPC_TEMPO_NORMAL;
    Parsed p = parse({"a.spc"});
    EXPECT_EQ(g_cfg_fade_ms, FADE_FROM_TAG);
    EXPECT_EQ(g_cfg_no_fade + g_cfg_repeat, 0);
    EXPECT_EQ(g_cfg_tempo, 100);

    p = parse({"--fade", "2.5", "--no_fade", "--repeat", "--tempo=75", "a.spc"});
    // Given in seconds, kept in milliseconds: 2.5 becomes 2500.
    EXPECT_EQ(g_cfg_fade_ms, 2500);
    EXPECT_EQ(g_cfg_no_fade, 1);
    EXPECT_EQ(g_cfg_repeat, 1);
    EXPECT_EQ(g_cfg_tempo, 75);
    EXPECT_EQ(p.files, Files{"a.spc"});
    g_cfg_fade_ms = FADE_FROM_TAG;
    g_cfg_no_fade = g_cfg_repeat = 0;
    g_cfg_tempo = SPC_TEMPO_NORMAL;
}

// The frame options take whole numbers in their ranges and nothing else.
TEST(ParseArgs, FrameOptions)
{
    const struct {
        const char *name, *text;
        int want;
    } ok[] = {{"--fps", "0", 0}, {"--fps", "1", 1}, {"--fps", "60", 60}, {"--fps", "1000", 1000},
              {"--scale", "1", 1}, {"--scale", "4", 4}};
    for (const auto &c : ok) {
        // -7 lies outside both ranges, so an option that stored nothing would show.
        g_cfg_fps = g_cfg_scale = -7;
        parse({c.name, c.text, "a.spc"});
        EXPECT_EQ(std::string(c.name) == "--fps" ? g_cfg_fps : g_cfg_scale, c.want)
            << c.name << " " << c.text;
    }
    // Values one step past each end (-1 and 1001, 0 and 5), then text, an empty value, trailing
    // letters, a number too large for an int, and a fraction.
    const struct {
        const char *name, *text;
    } bad[] = {{"--fps", "-1"}, {"--fps", "1001"}, {"--fps", "sixty"}, {"--fps", ""},
               {"--fps", "60x"}, {"--fps", "99999999999999999999"}, {"--scale", "0"},
               {"--scale", "5"}, {"--scale", "2.5"}};
    for (const auto &c : bad) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(parse_status({c.name, c.text, "a.spc"}), 1) << c.name << " " << c.text;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string(c.name) + " value '" + c.text + "' (a whole number from"),
                  std::string::npos)
            << err;
    }
    // The accepted cases end with --scale, which leaves fps at the -7 marker, so both are set
    // again for later tests.
    g_cfg_fps = -1;
    g_cfg_scale = 1;
}

TEST(PlayerProcess, PlaybackOptionValuesOutOfRange)
{
    struct {
        const char *args, *said;
    } cases[] = {
        {"--tempo 30 x.spc", "invalid --tempo value '30'"},
        {"--tempo 225 x.spc", "invalid --tempo value '225'"},
        {"--tempo fast x.spc", "invalid --tempo value 'fast'"},
        {"--fade -1 x.spc", "invalid --fade value '-1'"},
        {"--fade 4000 x.spc", "invalid --fade value '4000'"},
    };
    for (const auto &c : cases) {
        // The messages are looked for in r.out, hence errors_in_out().
        const command_result r = run_program("auralens", c.args, program_options().errors_in_out());
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    }
}

} // namespace
