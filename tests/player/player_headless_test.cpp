// Runs the built player without window or sound on small tunes and checks
// what it prints and how it ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "player_fixture.h"
#include "temp_dir_fixture.h"
#include "run_command.h"

using namespace player_fixture;

namespace {

using run_result = command_result;

// Builds one shell command from a list of arguments, starts auralens with it and hands back its
// exit status and output. Tests write small tunes into a temporary folder, pass their paths
// through run_player, then cut the output into mask entries or count exact lines. The masks are
// the evidence of what ran: their file names give the play order, and their hex digits show which
// memory pages a tune used. Since play time can't be seen directly, a tune that touches another
// page late tells a long run from a short one.
run_result run_player(const std::vector<std::string> &args,
                      const std::string &env = "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy")
{
    std::string words;
    for (const std::string &a : args)
        words += " " + shell_quote(a);
    // env changes the variables of the started program, not of the test itself. The text is passed
    // on as written, so a caller can also remove a variable with -u NAME.
    return run_program("auralens", words, program_options().prefix("env " + env));
}

// A newline ends a line and does not start another, so "a\n\nb\n" gives "a", "" and "b". Empty
// text gives an empty list.
std::vector<std::string> lines_of(const std::string &s)
{
    std::vector<std::string> v;
    size_t start = 0;
    while (start < s.size()) {
        size_t nl = s.find('\n', start);
        // A last line without a newline runs to the end of the text; start then lands past the end
        // and the loop stops.
        if (nl == std::string::npos)
            nl = s.size();
        v.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    return v;
}

// The masks written, in order: each "Writing mask to 'F'" line and the hex
// line after it.
struct mask_line {
    std::string file;
    // 64 digits with the leftmost bit for page $00. Empty when the message was the last line of
    // the output, so a comparison with a real mask fails.
    std::string hex;
};

std::vector<mask_line> masks_of(const std::string &out)
{
    std::vector<mask_line> v;
    std::vector<std::string> ls = lines_of(out);
    const std::string prefix = "Writing mask to '";
    for (size_t i = 0; i < ls.size(); i++)
        if (ls[i].compare(0, prefix.size(), prefix) == 0) {
            std::string f = ls[i].substr(prefix.size());
            // Takes off the one closing quote of the message; a quote that belongs to the name
            // itself stays.
            if (!f.empty() && f.back() == '\'')
                f.pop_back();
            v.push_back({f, i + 1 < ls.size() ? ls[i + 1] : std::string()});
        }
    return v;
}

// Compares whole lines, so a longer line that merely contains the text is not counted.
int count_lines(const std::string &out, const std::string &line)
{
    int n = 0;
    for (const std::string &l : lines_of(out))
        n += l == line;
    return n;
}

// 64 hex digits are 256 bits, one for each 256-byte page of the 64 KB memory. With no bit set, the
// tune never ran.
const std::string kZeros(64, '0');
// Pages $00 and $02 (timer read, loop); $04 once the march has run 8.2 s.
const std::string kShortRun = "A0" + std::string(62, '0');
// Read from the left, A8 is 1010 1000, which sets pages 0, 2 and 4; the A0 of the short run is
// 1010 0000, without page 4.
const std::string kLongRun = "A8" + std::string(62, '0');

// The length is text, as in the tag, so a test can also give an empty one or "0".
spc_options tagged(const std::string &length, program_kind prog = TIGHT_LOOP)
{
    spc_options o;
    o.title = "Fixture";
    o.length = length;
    o.program = prog;
    return o;
}

class PlayerHeadless : public TempDirTest {
protected:
    // The name may lead into a subfolder, as in "music/a.spc"; the tests make that folder first.
    std::string spc(const std::string &name, const spc_options &o)
    {
        std::string path = dir + "/" + name;
        write_spc(path, o);
        return path;
    }
    // Plays b.spc then a.spc (one second each) with --auto_write_mask and the
    // options: both end, in that order. Gives b's mask line.
    void play_b_then_a(const std::vector<std::string> &options, std::string &b_mask)
    {
        std::string a = spc("a.spc", tagged("1"));
        std::string b = spc("b.spc", tagged("1"));
        std::vector<std::string> args = {"--nosound", "--novideo"};
        args.insert(args.end(), options.begin(), options.end());
        // b goes before a, against the alphabet, so a player that sorted its list would fail the
        // checks on the file names below.
        args.insert(args.end(), {"--auto_write_mask", b, a});
        run_result r = run_player(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(lines_of(r.out).at(0), "spc buffer size: 1764");
        std::vector<mask_line> m = masks_of(r.out);
        // ASSERT leaves just this function and needs it to return void. That is why the mask goes
        // out through a reference and why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(m.size(), 2u) << r.out;
        EXPECT_EQ(m[0].file, dir + "/b.msk");
        EXPECT_EQ(m[1].file, dir + "/a.msk");
        b_mask = m[0].hex;
    }
};

} // namespace

TEST_F(PlayerHeadless, NoFilesEndsWithStatusOne)
{
    run_result r = run_player({"--nosound", "--novideo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "No files specified\n");
}

TEST_F(PlayerHeadless, ListPlaysThroughInOrderAndEndsWithZero)
{
    std::string b_mask;
    ASSERT_NO_FATAL_FAILURE(play_b_then_a({}, b_mask));
    // The loop at $0200 ran: page $02 is used.
    EXPECT_EQ(b_mask, "20" + std::string(62, '0'));
}

TEST_F(PlayerHeadless, AccurateListPlaysThroughAndMarksTheLoop)
{
    // Same list as in the test above with one option more, so the change from 20 to A0 comes from
    // --accurate.
    std::string b_mask;
    ASSERT_NO_FATAL_FAILURE(play_b_then_a({"--accurate"}, b_mask));
    // Page $02 holds the loop; the hardware DSP reads its directory (DIR 0)
    // in page $00 every sample.
    EXPECT_EQ(b_mask, "A0" + std::string(62, '0'));
}

// The timer-march tune tells from its mask whether it played less than 8 s
// or more than 8.2 s.
TEST_F(PlayerHeadless, PlayTimeRules)
{
    struct Case {
        const char *what;
        spc_options tune;
        std::vector<std::string> opts;
        std::string mask;
        bool no_tag_printed;
    };
    spc_options notag;
    notag.tag = false;
    notag.program = TIMER_MARCH;
    // The limit is the tag length, or the default time where the tag gives none or is ignored,
    // plus the extra time. So 15 - 10 = 5 s is a short run, 1 + 10 = 11 s a long one, and 10 - 10
    // = 0 or 5 - 10 = -5 runs nothing. The limits keep clear of the 8 to 8.2 s gap, where the mask
    // would not decide.
    const Case cases[] = {
        {"tag length 5", tagged("5", TIMER_MARCH), {}, kShortRun, false},
        {"tag length 12", tagged("12", TIMER_MARCH), {}, kLongRun, false},
        {"tag beats default", tagged("12", TIMER_MARCH), {"--default_time", "3"}, kLongRun, false},
        {"no tag plays the default time", notag, {"--default_time", "3"}, kShortRun, true},
        {"no tag, longer default", notag, {"--default_time", "12"}, kLongRun, true},
        {"no tag, ignore_tag_time", notag, {"--ignore_tag_time", "--default_time", "3"}, kShortRun,
         true},
        {"ignore_tag_time", tagged("12", TIMER_MARCH), {"--ignore_tag_time", "--default_time", "5"},
         kShortRun, false},
        {"empty length uses default", tagged("", TIMER_MARCH), {"--default_time", "12"}, kLongRun,
         false},
        {"length 0 uses default", tagged("0", TIMER_MARCH), {"--default_time", "5"}, kShortRun,
         false},
        {"extra_time -10", tagged("15", TIMER_MARCH), {"--extra_time", "-10"}, kShortRun, false},
        {"extra_time +10", tagged("1", TIMER_MARCH), {"--extra_time=10"}, kLongRun, false},
        {"limit 0", tagged("10", TIMER_MARCH), {"--extra_time", "-10"}, kZeros, false},
        {"limit below 0", tagged("5", TIMER_MARCH), {"--extra_time", "-10"}, kZeros, false},
    };
    for (const Case &c : cases) {
        std::string path = spc("t.spc", c.tune);
        std::vector<std::string> args = {"--nosound", "--novideo", "--auto_write_mask"};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        args.push_back(path);
        run_result r = run_player(args);
        EXPECT_EQ(r.status, 0) << c.what;
        std::vector<mask_line> m = masks_of(r.out);
        // m[0] is read next, so a missing mask has to end the test here; the cases after it are
        // then not tried.
        ASSERT_EQ(m.size(), 1u) << c.what << "\n" << r.out;
        EXPECT_EQ(m[0].hex, c.mask) << c.what;
        EXPECT_EQ(count_lines(r.out, "No tag"), c.no_tag_printed ? 1 : 0) << c.what;
    }
}

TEST_F(PlayerHeadless, ZeroLimitMovesOnAtOnce)
{
    // The first tune never runs; the second one still plays.
    std::string a = spc("a.spc", tagged("5"));
    // The extra time counts for both tunes: 5 - 5 leaves 0 s for a, 20 - 5 leaves 15 s for b.
    std::string b = spc("b.spc", tagged("20"));
    run_result r = run_player({"--nosound", "--novideo", "--auto_write_mask", "--extra_time", "-5",
                               a, b});
    EXPECT_EQ(r.status, 0);
    std::vector<mask_line> m = masks_of(r.out);
    // A tune with no play time still writes its mask, hence two entries and not one.
    ASSERT_EQ(m.size(), 2u) << r.out;
    EXPECT_EQ(m[0].hex, kZeros);
    EXPECT_EQ(m[1].hex, "20" + std::string(62, '0'));
}

TEST_F(PlayerHeadless, UnopenableEntryIsRemoved)
{
    std::string a = spc("a.spc", tagged("1"));
    // The missing file stands between two good ones, so the test sees that the list goes on past
    // it.
    std::string missing = dir + "/missing.spc";
    std::string c = spc("c.spc", tagged("1"));
    run_result r = run_player({"--nosound", "--novideo", "--auto_write_mask", a, missing, c});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_lines(r.out, "Failed to open " + missing), 1) << r.out;
    std::vector<mask_line> m = masks_of(r.out);
    ASSERT_EQ(m.size(), 2u) << r.out;
    EXPECT_EQ(m[0].file, dir + "/a.msk");
    EXPECT_EQ(m[1].file, dir + "/c.msk");
}

TEST_F(PlayerHeadless, UnloadableLastEntryEndsTheList)
{
    std::string a = spc("a.spc", tagged("1"));
    std::string b = spc("b.spc", tagged("1"));
    spc_options shortfile = tagged("1");
    shortfile.size = 1000; // opens and has a tag, but holds no RAM image
    std::string bad = spc("bad.spc", shortfile);
    // After the last playable tune the player stops: nothing is played
    // twice, whether the failing entry is the only one after it or not.
    const std::vector<std::vector<std::string>> lists = {{a, bad}, {a, b, bad}, {a, bad, b, bad}};
    for (const std::vector<std::string> &list : lists) {
        std::vector<std::string> args = {"--nosound", "--novideo", "--auto_write_mask"};
        args.insert(args.end(), list.begin(), list.end());
        run_result r = run_player(args);
        EXPECT_EQ(r.status, 0);
        // The four-entry list names the bad file twice and so reports it twice; the other two
        // lists report it once.
        EXPECT_EQ(count_lines(r.out, "Failure: " + bad + ": not a complete SPC file (1000 bytes; "
                                     "the RAM image and DSP registers need 65920)"),
                  list.size() == 4 ? 2 : 1)
            << r.out;
        std::vector<mask_line> m = masks_of(r.out);
        // {a, bad} has one playable tune, the other two lists have a and b. A tune played again
        // would add a mask and fail here.
        ASSERT_EQ(m.size(), list.size() == 2 ? 1u : 2u) << r.out;
        EXPECT_EQ(m[0].file, dir + "/a.msk");
        if (m.size() > 1) {
            EXPECT_EQ(m[1].file, dir + "/b.msk");
        }
    }
}

TEST_F(PlayerHeadless, AllEntriesFailingEndsWithStatusTwo)
{
    // Neither file exists. Status 2 sets this apart from an empty command line, which ends with 1.
    run_result r = run_player({"--nosound", "--novideo", dir + "/x.spc", dir + "/y.spc"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(count_lines(r.out, "Failed to open " + dir + "/x.spc"), 1);
    EXPECT_EQ(count_lines(r.out, "Failed to open " + dir + "/y.spc"), 1);
}

TEST_F(PlayerHeadless, FolderEntryStandsForItsSpcFiles)
{
    std::string music = dir + "/music";
    ASSERT_EQ(mkdir(music.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((music + "/deeper.spc").c_str(), 0755), 0); // a folder, not a tune
    ASSERT_EQ(mkdir((music + "/sub").c_str(), 0755), 0);
    // The upper-case extension counts too. b is written before a, while the masks below must come
    // in name order.
    spc("music/b.SPC", tagged("1"));
    spc("music/a.spc", tagged("1"));
    spc("music/c.txt", tagged("1"));
    spc("music/sub/inner.spc", tagged("1"));
    spc("music/deeper.spc/x.spc", tagged("1"));
    std::string empty = dir + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    // A folder that has files but no tune is reported like an entry that can't be opened.
    spc("empty/readme.txt", tagged("1"));
    std::string z = spc("z.spc", tagged("1"));

    run_result r = run_player({"--nosound", "--novideo", "--auto_write_mask", empty, music, z});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_lines(r.out, "Failed to open " + empty), 1) << r.out;
    std::vector<mask_line> m = masks_of(r.out);
    // Three masks mean that c.txt and the tunes inside the two subfolders were left out.
    ASSERT_EQ(m.size(), 3u) << r.out;
    EXPECT_EQ(m[0].file, music + "/a.msk");
    EXPECT_EQ(m[1].file, music + "/b.msk");
    EXPECT_EQ(m[2].file, dir + "/z.msk");
}

TEST_F(PlayerHeadless, NoWindowMeansStatusOneWithTheReason)
{
    std::string a = spc("a.spc", tagged("1"));
    // This replaces the whole default environment, so the dummy video driver is gone too. Without
    // --novideo the player asks for a window, which the unknown driver can't give.
    run_result r = run_player({"--nosound", a}, "-u DISPLAY SDL_VIDEODRIVER=no_such_driver");
    EXPECT_EQ(r.status, 1);
    const std::string &out = r.out;
    // The reason starts right after this text. With no reason the newline would stand exactly at
    // at + want.size(), and the greater-than check below would fail.
    const std::string want = "Failed to set video mode: ";
    size_t at = out.find(want);
    ASSERT_NE(at, std::string::npos) << out;
    // SDL's reason follows on the same line.
    EXPECT_GT(out.find('\n', at), at + want.size()) << out;
}
