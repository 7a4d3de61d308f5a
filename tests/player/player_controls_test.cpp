// Play-list bookkeeping, tune texts and the mouse: in-process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "apu/apu.h"
#include "player/args.h"
#include "player/main_loop.h"
#include "tune/memsurface.h"
#include "player/player.h"
#include "player/playlist.h"
#include "player/video.h"
#include "spc/spc.h"
#include "player_fixture.h"
#include "screen_fixture.h"

using namespace screen_fixture;

namespace {

// Points the play list at `names` (kept alive by the caller).
void set_playlist(std::vector<std::string> &names, std::vector<char *> &ptrs, int cur)
{
    // The pointers lead into the strings of `names`, so changing or resizing that vector
    // afterwards can leave them dangling; call this again after such a change. Clearing first lets
    // one `ptrs` serve several lists.
    ptrs.clear();
    for (std::string &n : names)
        ptrs.push_back(&n[0]);
    g_cfg_playlist = ptrs.data();
    g_cfg_num_files = int(ptrs.size());
    // playlist_init cuts a list longer than PLAYLIST_MAX and prints a message, so a test that
    // expects this must start capturing stdout before calling here. The current entry is set last,
    // so the caller's choice stands whatever the init does.
    playlist_init();
    g_cur_entry = cur;
}

std::vector<std::string> current_list()
{
    // This reads the globals and not the caller's vectors, because removal and expansion change
    // the list and its count there.
    return std::vector<std::string>(g_cfg_playlist, g_cfg_playlist + g_cfg_num_files);
}

} // namespace

TEST(PlayerTexts, FileNamePartFollowsTheLastSlash)
{
    // Only the forward slash separates: a path that ends in one gives an empty name, and
    // backslashes stay part of the name.
    const char *cases[][2] = {
        {"tune.spc", "tune.spc"},
        {"/music/snes/tune.spc", "tune.spc"},
        {"rel/dir.x/t", "t"},
        {"dir/", ""},
        {"C:\\music\\tune.spc", "C:\\music\\tune.spc"},
    };
    for (auto &c : cases)
        EXPECT_STREQ(file_name_part(c[0]), c[1]) << c[0];
}

TEST(PlayerTexts, PlayTimeLimit)
{
    struct Case {
        const char *length;
        int ignore, def, extra, expect;
    };
    // The tag's length counts when its leading digits give a positive number, so "12x" is 12,
    // while empty, "0", "abc" and "-5" fall back to the default. The extra time is then added
    // without a lower bound: 5 - 10 gives -5, which callers must be ready for.
    const Case cases[] = {
        {"60", 0, 300, 0, 60},   {"150", 0, 300, 0, 150}, {"", 0, 300, 0, 300},
        {"0", 0, 300, 0, 300},   {"abc", 0, 180, 0, 180}, {"\x2c\x01", 0, 300, 0, 300},
        {"60", 1, 180, 0, 180},  {"60", 0, 300, -10, 50}, {"5", 0, 300, -10, -5},
        {"12x", 0, 300, 3, 15},  {"-5", 0, 7, 0, 7},
    };
    for (const Case &c : cases) {
        id666_tag tag = {};
        snprintf(tag.play_length, sizeof tag.play_length, "%s", c.length);
        g_cfg_ignoretagtime = c.ignore;
        g_cfg_defaultsongtime = c.def;
        g_cfg_extratime = c.extra;
        EXPECT_EQ(play_time_limit(&tag), c.expect) << "'" << c.length << "' ignore " << c.ignore;
    }
    // These settings are globals with no fixture to restore them, so they are put back by hand for
    // the tests that run later in the process.
    g_cfg_ignoretagtime = 0;
    g_cfg_defaultsongtime = 300;
    g_cfg_extratime = 0;
}

TEST(PlayerTexts, NowPlaying)
{
    id666_tag tag = {};
    snprintf(tag.title, sizeof tag.title, "Title");
    snprintf(tag.game, sizeof tag.game, "Game");
    snprintf(tag.dumper, sizeof tag.dumper, "Dumper");
    make_now_playing(&tag, "dir/t.spc");
    EXPECT_STREQ(now_playing, "Now playing: Title (Game), dumped by Dumper\n");

    // The title decides the form: without one the game and dumper are left out, although both are
    // still set, and the entry is shown with its folder.
    tag.title[0] = 0;
    make_now_playing(&tag, "dir/t.spc");
    EXPECT_STREQ(now_playing, "Now playing: dir/t.spc\n");

    std::string long_entry(3000, 'x');
    make_now_playing(&tag, long_entry.c_str());
    // An entry too long for the buffer is cut so that the text fills all but the last byte, which
    // holds the terminator.
    EXPECT_EQ(strlen(now_playing), sizeof now_playing - 1);
}

TEST(PlayerList, RemovalKeepsOrderAndWraps)
{
    std::vector<std::string> names = {"one", "two", "three"};
    std::vector<char *> ptrs;
    set_playlist(names, ptrs, 1);
    // The return value is the number of entries left. Index 1 now names "three", so a caller that
    // drops a bad entry must not step forward as well, or it would skip one.
    EXPECT_EQ(playlist_remove_current(), 2);
    EXPECT_EQ(current_list(), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(g_cur_entry, 1); // the entry that followed is tried next

    EXPECT_EQ(playlist_remove_current(), 1);
    EXPECT_EQ(g_cur_entry, 0); // fell off the end
    EXPECT_EQ(current_list(), (std::vector<std::string>{"one"}));
    // Zero means the list is empty, and the current index then names no entry.
    EXPECT_EQ(playlist_remove_current(), 0);
}

TEST(PlayerList, FolderIsOpenedUpInItsPlace)
{
    TempDir tmp("list");
    const std::string &dir = tmp.path;
    ASSERT_FALSE(dir.empty());
    std::string tunes = dir + "/tunes/"; // a trailing slash must not double up
    ASSERT_EQ(mkdir(tunes.c_str(), 0755), 0);
    // The names cover the filter: the ending is matched in any case, and it must be at the very
    // end, so "c.spc.bak" and "notes" are passed over.
    for (const char *n : {"b.spc", "A.Spc", "c.spc.bak", "c.SPC", "notes"})
        player_fixture::write_spc(tunes + n, player_fixture::spc_options());

    std::vector<std::string> names = {"first", tunes, "last"};
    std::vector<char *> ptrs;
    set_playlist(names, ptrs, 1);
    // The result is the number of files that took the folder's place. The entries around it keep
    // their order, and the current index stays at 1, now the first of those files.
    EXPECT_EQ(playlist_expand_current(), 3);
    EXPECT_EQ(current_list(), (std::vector<std::string>{"first", tunes + "A.Spc", tunes + "b.spc",
                                                       tunes + "c.SPC", "last"}));
    EXPECT_EQ(g_cur_entry, 1);
    // A file entry is left alone.
    EXPECT_EQ(playlist_expand_current(), -1);
    EXPECT_EQ(g_cfg_num_files, 5);

    // All folders at once: empty ones go with a message; files stay put.
    std::string empty = dir + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    // The same empty folder is listed twice, so the message must come once for each entry. The
    // current entry starts at 3 to show that expanding everything moves it back to the first.
    std::vector<std::string> names2 = {empty, "x.spc", tunes, empty, "y.spc"};
    set_playlist(names2, ptrs, 3);
    testing::internal::CaptureStdout();
    playlist_expand_folders();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed to open " + empty + "\nFailed to open " + empty + "\n");
    EXPECT_EQ(current_list(), (std::vector<std::string>{"x.spc", tunes + "A.Spc", tunes + "b.spc",
                                                       tunes + "c.SPC", "y.spc"}));
    EXPECT_EQ(g_cur_entry, 0);

}

TEST(PlayerList, CapsAtTheArraySize)
{
    // More names than the list holds: the first ones stay, in order.
    std::vector<std::string> names;
    for (int i = 0; i < PLAYLIST_MAX + 2; i++)
        names.push_back("t" + std::to_string(i) + ".spc");
    std::vector<char *> ptrs;
    testing::internal::CaptureStdout();
    set_playlist(names, ptrs, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Too many files, playing the first " + std::to_string(PLAYLIST_MAX) + "\n");
    ASSERT_EQ(g_cfg_num_files, PLAYLIST_MAX);
    EXPECT_STREQ(g_cfg_playlist[0], "t0.spc");
    EXPECT_STREQ(g_cfg_playlist[PLAYLIST_MAX - 1],
                 ("t" + std::to_string(PLAYLIST_MAX - 1) + ".spc").c_str());

    // A folder in the last free place: one of its files takes that place,
    // the others are left out with a message.
    TempDir tmp("cap");
    const std::string &dir = tmp.path;
    ASSERT_FALSE(dir.empty());
    for (const char *n : {"a.spc", "b.spc", "c.spc"})
        player_fixture::write_spc(dir + "/" + n, player_fixture::spc_options());
    // Cutting to one below the limit and adding the folder makes the list exactly full, so
    // set_playlist prints nothing this time. Expanding frees the folder's own place and no other,
    // which leaves room for one file.
    names.resize(PLAYLIST_MAX - 1);
    names.push_back(dir);
    set_playlist(names, ptrs, PLAYLIST_MAX - 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(playlist_expand_current(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Play list full, some files of " + dir + " are left out\n");
    ASSERT_EQ(g_cfg_num_files, PLAYLIST_MAX);
    EXPECT_STREQ(g_cfg_playlist[PLAYLIST_MAX - 2],
                 ("t" + std::to_string(PLAYLIST_MAX - 2) + ".spc").c_str());
    std::string last = g_cfg_playlist[PLAYLIST_MAX - 1];
    // Which of the three files gets the place is left open; the test only asks that it comes from
    // the folder.
    EXPECT_TRUE(last == dir + "/a.spc" || last == dir + "/b.spc" || last == dir + "/c.spc")
        << last;

}

TEST(PlayerMouse, CommandBarColumns)
{
    const char *bar = " QUIT - PAUSE - RESTART - PREV - NEXT - WRITE MASK";
    // Every column of a label selects its command; everything else nothing.
    for (int c = 0; c < 64; c++) {
        int expect = CMD_NONE;
        if (c < int(strlen(bar)) && bar[c] != ' ' && bar[c] != '-') {
            std::string word;
            int s = c;
            // Walk back to the start of the word so that each of its letters gives the same
            // command: column 18 goes back to 16 and reads RESTART.
            while (s > 0 && bar[s - 1] != ' ')
                s--;
            for (int i = s; bar[i] && bar[i] != ' '; i++)
                word += bar[i];
            if (word == "QUIT")
                expect = CMD_QUIT;
            else if (word == "PAUSE")
                expect = CMD_PAUSE;
            else if (word == "RESTART")
                expect = CMD_RESTART;
            else if (word == "PREV")
                expect = CMD_PREV;
            else if (word == "NEXT")
                expect = CMD_NEXT;
            else
                expect = CMD_WRITE_MASK; // WRITE and MASK
        }
        // The rule above takes a space for a gap between labels, but this one belongs to a label
        // of two words, so its result is replaced.
        if (c == 45) // the space inside WRITE MASK
            expect = CMD_WRITE_MASK;
        EXPECT_EQ(bar_command(c), expect) << "column " << c;
    }
    EXPECT_EQ(bar_command(40), CMD_WRITE_MASK);
    EXPECT_EQ(bar_command(50), CMD_NONE);
}

TEST(PlayerMouse, MapAddressUnderThePointer)
{
    // Each address is a square of 2 by 2 pixels, with the map's corner at (16, 40): the column
    // gives the low byte and the row the high byte. For (527, 551), 511 / 2 is 255 both ways,
    // hence 0xFFFF. Outside the map the answer is -1, since 0 is a real address.
    EXPECT_EQ(map_address_at(16, 40), 0x0000);
    EXPECT_EQ(map_address_at(17, 41), 0x0000);
    EXPECT_EQ(map_address_at(18, 40), 0x0001);
    EXPECT_EQ(map_address_at(16, 42), 0x0100);
    EXPECT_EQ(map_address_at(527, 551), 0xFFFF);
    EXPECT_EQ(map_address_at(15, 100), -1);
    EXPECT_EQ(map_address_at(528, 100), -1);
    EXPECT_EQ(map_address_at(100, 39), -1);
    EXPECT_EQ(map_address_at(100, 552), -1);
}

class PlayerEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_cfg_nosound = 1; // no device: the pause calls must not matter here
        // The handler keeps its state in globals, so the addresses, the lock and the pause flag
        // are cleared before each test; otherwise a lock or pause left by one would change the
        // next.
        g_mouse_addr = g_dump_addr = g_dump_locked = g_paused = 0;
    }
};

TEST_F(PlayerEvents, MotionFollowsTheMapAndTheLock)
{
    // This is pixel (120, 76): 104 / 2 is column 0x34 and 36 / 2 is row 0x12.
    SDL_Event e = motion(16 + 2 * 0x34, 40 + 2 * 0x12);
    EXPECT_EQ(handle_event(&e), TUNE_PLAYING);
    EXPECT_EQ(g_mouse_addr, 0x1234);
    EXPECT_EQ(g_dump_addr, 0x1234);

    // Off the map nothing changes.
    e = motion(600, 300);
    handle_event(&e);
    EXPECT_EQ(g_mouse_addr, 0x1234);

    // A click in the map locks the dump; motion then moves only the mouse address.
    e = press(100, 100, SDL_BUTTON_WHEELUP);
    handle_event(&e);
    EXPECT_EQ(g_dump_locked, 1);
    e = motion(16, 40);
    handle_event(&e);
    EXPECT_EQ(g_mouse_addr, 0);
    // The dump keeps the address of the last motion before the lock, not the one under the click.
    EXPECT_EQ(g_dump_addr, 0x1234);
    e = press(100, 100, SDL_BUTTON_RIGHT);
    handle_event(&e);
    EXPECT_EQ(g_dump_locked, 0);
}

TEST_F(PlayerEvents, CommandBarAndWindowClose)
{
    struct Case {
        int x, y, expect;
    };
    // The column is x / 8, so pixel 39 is still the T of QUIT and pixel 40 is the space after it.
    // The bar takes y from 589 to 599; 588 and 600 are tried as the rows just outside. 36 * 8 + 7
    // is the last pixel of NEXT.
    const Case cases[] = {
        {8, 595, TUNE_QUIT},     {39, 599, TUNE_QUIT},    {40, 595, TUNE_PLAYING},
        {16 * 8, 589, TUNE_RESTART}, {26 * 8, 595, TUNE_PREV}, {36 * 8 + 7, 595, TUNE_NEXT},
        {8, 588, TUNE_PLAYING},  {8, 600, TUNE_PLAYING},  {50 * 8, 595, TUNE_PLAYING},
        {0, 595, TUNE_PLAYING},
    };
    for (const Case &c : cases) {
        SDL_Event e = press(c.x, c.y);
        EXPECT_EQ(handle_event(&e), c.expect) << c.x << "," << c.y;
    }

    // Column 8 is the P of PAUSE. The command is dealt with inside the handler, so the tune goes
    // on as TUNE_PLAYING and a second press undoes the first.
    SDL_Event e = press(8 * 8, 595);
    EXPECT_EQ(handle_event(&e), TUNE_PLAYING);
    EXPECT_EQ(g_paused, 1);
    handle_event(&e);
    EXPECT_EQ(g_paused, 0);

    SDL_Event q;
    memset(&q, 0, sizeof q);
    q.type = SDL_QUIT;
    EXPECT_EQ(handle_event(&q), TUNE_QUIT);
}

TEST_F(PlayerEvents, WriteMaskAndPortToolClicks)
{
    TempDir tmp("events");
    const std::string &dir = tmp.path;
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> names = {dir + "/tune.spc"};
    player_fixture::write_spc(names[0], player_fixture::spc_options());
    std::vector<char *> ptrs;
    set_playlist(names, ptrs, 0);
    ASSERT_EQ(memsurface_alloc(), 1);
    SPC_init(&spc_config);
    ASSERT_EQ(SPC_load(names[0].c_str()), 1);

    // Marking the first page gives the written mask a known bit to look for.
    used2[0x00] = 1;
    testing::internal::CaptureStdout();
    SDL_Event e = press(40 * 8, 595); // the W of WRITE MASK
    EXPECT_EQ(handle_event(&e), TUNE_PLAYING);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Writing mask to '" + dir + "/tune.msk'"), std::string::npos) << out;
    FILE *f = fopen((dir + "/tune.msk").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char mask[33];
    // Asking for 33 bytes and getting 32 proves that the file ends there: one bit for each of 256
    // pages.
    EXPECT_EQ(fread(mask, 1, sizeof mask, f), 32u);
    fclose(f);
    // The first page is the top bit of the first byte. The exact value also requires pages 1 to 7
    // to be unmarked.
    EXPECT_EQ(mask[0], 0x80);

    // Port tool: the "+" before $F4's digits, and the wheel over $F5's.
    uint8_t f4 = IAPU.RAM[0xF4], f5 = IAPU.RAM[0xF5];
    e = press(580 + 8 * 1, 388);
    handle_event(&e);
    EXPECT_EQ(IAPU.RAM[0xF4], uint8_t(f4 + 1));
    e = press(580 + 8 * 7, 500, SDL_BUTTON_WHEELUP);
    handle_event(&e);
    EXPECT_EQ(IAPU.RAM[0xF5], uint8_t(f5 + 1));

}

TEST(PlayerColours, MappedForTheWindowFormat)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    // The colours are globals holding ready pixel values for one format, so they must be mapped
    // again whenever the window's format changes.
    map_colours(s->format);
    EXPECT_EQ(color_screen_black, 0x000000u);
    EXPECT_EQ(color_screen_white, 0xFFFFFFu);
    EXPECT_EQ(color_screen_yellow, 0xFFFF00u);
    EXPECT_EQ(color_screen_cyan, 0x00FFFFu);
    EXPECT_EQ(color_screen_magenta, 0xFF00FFu);
    EXPECT_EQ(color_screen_gray, 0x7F7F7Fu);
    EXPECT_EQ(color_screen_red, 0xFF0000u);
    // The marquee's wheel, red through the hues back to rose.
    const Uint32 wheel[12] = {0xFF0000, 0xFF7F00, 0xFFFF00, 0x7FFF00, 0x00FF00, 0x00FF7F,
                              0x00FFFF, 0x007FFF, 0x0000FF, 0x7F00FF, 0xFF00FF, 0xFF007F};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(colorscale[i], wheel[i]) << "colorscale[" << i << "]";

    // A 16-bit window gets 16-bit values.
    SDL_Surface *s16 = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 16, 0xF800, 0x07E0, 0x001F, 0);
    ASSERT_NE(s16, nullptr);
    map_colours(s16->format);
    EXPECT_EQ(color_screen_white, 0xFFFFu);
    EXPECT_EQ(color_screen_yellow, 0xFFE0u);
    // Entry 8 is pure blue, which in this format fills only the low five bits. Yellow likewise
    // fills the red and green masks: 0xF800 + 0x07E0 is 0xFFE0.
    EXPECT_EQ(colorscale[8], 0x001Fu);
    SDL_FreeSurface(s16);
    SDL_FreeSurface(s);
}
