// The keyboard, voice mute and solo through keys and panel clicks, and the
// dimmed rows of muted voices.
#include <gtest/gtest.h>

#include <SDL.h>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "apu/apu.h"
#include "dsp/sound.h"
#include "player/args.h"
#include "player/keys.h"
#include "player/main_loop.h"
#include "tune/memsurface.h"
#include "player/panel.h"
#include "player/picture_file.h"
#include "tune/png_file.h"
#include "player/player.h"
#include "player/voices.h"
#include "spc/spc.h"
#include "run_command.h"
#include "screen_fixture.h"
#include "temp_dir.h"

using namespace screen_fixture;

namespace {

// Feeds hand-made SDL key and mouse events to the player's own event handler inside the test
// process and reads the effect from its return value and from global variables. The key table, the
// mask arithmetic and the row positions are plain functions and are tested without the fixture.
// The other tests share the voice mask, the pause flag and the dump address and lock, so the
// fixture sets these before each test, or one test's keys would change the next one's start. Tests
// that look at pixels make the screen first and free it at the end.
class PlayerKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_cfg_nosound = 1; // no device to pause
        g_cfg_update_in_callback = 0;
        // One bit per voice, bit 0 for voice 0; a set bit means the voice is heard.
        KelSetVoiceOutputMask(0xFF);
        g_paused = 0;
        g_dump_locked = 0;
        g_dump_addr = 0;
        g_mouse_addr = 0;
    }
    void TearDown() override
    {
        // The mask is global to the test program, so later tests would otherwise start with voices
        // muted.
        KelSetVoiceOutputMask(0xFF);
        g_cfg_nosound = 0;
    }
    int send(const SDL_Event &e) { return handle_event(&e); }
};

} // namespace

TEST(KeyMap, EveryKey)
{
    struct Case {
        SDLKey sym;
        // What arg means depends on the kind: a voice from 0 to 7, a CMD_ value or a signed step.
        int mod, kind, arg;
    };
    // Digit keys count from 1 and voices from 0, so key 8 gives voice 7. Key 9 has no voice and
    // must do nothing, and either shift key turns a toggle into a solo.
    const Case cases[] = {
        {SDLK_1, KMOD_NONE, KEY_TOGGLE_VOICE, 0},   {SDLK_8, KMOD_NONE, KEY_TOGGLE_VOICE, 7},
        {SDLK_4, KMOD_LSHIFT, KEY_SOLO_VOICE, 3},   {SDLK_8, KMOD_RSHIFT, KEY_SOLO_VOICE, 7},
        {SDLK_0, KMOD_NONE, KEY_ALL_VOICES, 0},     {SDLK_9, KMOD_NONE, KEY_NONE, 0},
        {SDLK_SPACE, KMOD_NONE, KEY_COMMAND, CMD_PAUSE},
        {SDLK_r, KMOD_NONE, KEY_COMMAND, CMD_RESTART},
        {SDLK_n, KMOD_NONE, KEY_COMMAND, CMD_NEXT}, {SDLK_RIGHT, KMOD_NONE, KEY_COMMAND, CMD_NEXT},
        {SDLK_p, KMOD_NONE, KEY_COMMAND, CMD_PREV}, {SDLK_LEFT, KMOD_NONE, KEY_COMMAND, CMD_PREV},
        {SDLK_m, KMOD_NONE, KEY_COMMAND, CMD_WRITE_MASK},
        {SDLK_l, KMOD_NONE, KEY_LOCK_DUMP, 0},
        {SDLK_s, KMOD_NONE, KEY_SAVE_PICTURE, 0},
        {SDLK_LEFTBRACKET, KMOD_NONE, KEY_SEEK, -5}, {SDLK_RIGHTBRACKET, KMOD_NONE, KEY_SEEK, 5},
        {SDLK_COMMA, KMOD_NONE, KEY_TEMPO, -1},       {SDLK_PERIOD, KMOD_NONE, KEY_TEMPO, 1},
        {SDLK_o, KMOD_NONE, KEY_REPEAT, 0},
        {SDLK_q, KMOD_NONE, KEY_COMMAND, CMD_QUIT}, {SDLK_ESCAPE, KMOD_NONE, KEY_COMMAND, CMD_QUIT},
        {SDLK_a, KMOD_NONE, KEY_MARK_A, 0},         {SDLK_b, KMOD_NONE, KEY_MARK_B, 0},
        {SDLK_HOME, KMOD_NONE, KEY_SEEK_START, 0},  {SDLK_F5, KMOD_NONE, KEY_NONE, 0},
        {SDLK_TAB, KMOD_NONE, KEY_CYCLE_VIEW, 0},
        {SDLK_UP, KMOD_NONE, KEY_SELECT, -1},       {SDLK_DOWN, KMOD_NONE, KEY_SELECT, 1},
        {SDLK_e, KMOD_NONE, KEY_WRITE_INSTRUMENTS, 0},
    };
    for (const Case &c : cases) {
        key_action a = key_action_for(c.sym, SDLMod(c.mod));
        EXPECT_EQ(a.kind, c.kind) << SDL_GetKeyName(c.sym);
        // For KEY_NONE the arg is left open, and after a wrong kind comparing it would just add
        // noise.
        if (a.kind == c.kind && c.kind != KEY_NONE) {
            EXPECT_EQ(a.arg, c.arg) << SDL_GetKeyName(c.sym);
        }
    }
}

TEST(VoiceMask, ToggleAndSolo)
{
    // A toggle flips one bit: 0xFF without bit 0 is 0xFE, and flipping it again gives 0xFF back.
    EXPECT_EQ(voice_mask_toggle(0xFF, 0), 0xFE);
    EXPECT_EQ(voice_mask_toggle(0xFE, 0), 0xFF);
    EXPECT_EQ(voice_mask_toggle(0x00, 7), 0x80);
    EXPECT_EQ(voice_mask_solo(0xFF, 2), 0x04);
    EXPECT_EQ(voice_mask_solo(0x04, 2), 0xFF); // again: all on
    EXPECT_EQ(voice_mask_solo(0x04, 5), 0x20);
    EXPECT_EQ(voice_mask_solo(0x0C, 2), 0x04); // two heard: solo, not all on
}

TEST(VoiceMask, RowsUnderTheMouse)
{
    struct Case {
        int x, y, voice;
    };
    // Pitch rows are 8 pixels high from y 51, so y 58 is still voice 0, y 59 is voice 1 and y 114
    // ends voice 7. Volume rows are 10 high from y 132 and end at y 211. Both start at x 536; -1
    // means no row.
    const Case cases[] = {
        {536, 51, 0},  {799, 58, 0},  {600, 59, 1},  {540, 114, 7}, {540, 115, -1},
        {536, 132, 0}, {700, 141, 0}, {700, 142, 1}, {700, 211, 7}, {700, 212, -1},
        {535, 60, -1}, {540, 50, -1}, {540, 120, -1}, {600, 300, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(voice_row_at(c.x, c.y), c.voice) << c.x << "," << c.y;
}

TEST_F(PlayerKeys, DigitsToggleShiftSolosZeroRestores)
{
    EXPECT_EQ(send(key(SDLK_2)), TUNE_PLAYING);
    EXPECT_EQ(KelVoiceOutputMask, 0xFD);
    // The mask builds up from key to key: 0xFD without bit 7 is 0x7D, and key 2 then brings bit 1
    // back, giving 0x7F.
    send(key(SDLK_8));
    EXPECT_EQ(KelVoiceOutputMask, 0x7D);
    send(key(SDLK_2));
    EXPECT_EQ(KelVoiceOutputMask, 0x7F);
    send(key(SDLK_3, KMOD_LSHIFT));
    EXPECT_EQ(KelVoiceOutputMask, 0x04);
    send(key(SDLK_3, KMOD_RSHIFT));
    EXPECT_EQ(KelVoiceOutputMask, 0xFF);
    // A solo is an ordinary mask, so a digit after it adds a voice: 0x20 for voice 5 and 0x01 for
    // voice 0 make 0x21.
    send(key(SDLK_6, KMOD_LSHIFT));
    send(key(SDLK_1));
    EXPECT_EQ(KelVoiceOutputMask, 0x21);
    send(key(SDLK_0));
    EXPECT_EQ(KelVoiceOutputMask, 0xFF);
}

TEST_F(PlayerKeys, ClicksOnVoiceRowsToggle)
{
    send(press(560, 51 + 8 * 3 + 4)); // pitch row of voice 3
    EXPECT_EQ(KelVoiceOutputMask, 0xF7);
    // y is 171, the last pixel line of the row for voice 3. The right button toggles like the left
    // one, so the voice muted above is heard again.
    send(press(700, 132 + 10 * 3 + 9, SDL_BUTTON_RIGHT)); // its volume row
    EXPECT_EQ(KelVoiceOutputMask, 0xFF);
    send(press(700, 132 + 10 * 6));
    EXPECT_EQ(KelVoiceOutputMask, 0xBF);
    // The wheel over a row, a click left of the panel or below the rows: no change.
    send(press(700, 132 + 10 * 6, SDL_BUTTON_WHEELUP));
    send(press(700, 132 + 10 * 6, SDL_BUTTON_WHEELDOWN));
    send(press(530, 60));
    send(press(700, 215));
    EXPECT_EQ(KelVoiceOutputMask, 0xBF);
}

TEST_F(PlayerKeys, CommandKeys)
{
    EXPECT_EQ(send(key(SDLK_SPACE)), TUNE_PLAYING);
    // Pausing shows in g_paused while the tune still counts as playing. The keys below instead
    // answer with a code that tells the caller which way to leave the tune.
    EXPECT_EQ(g_paused, 1);
    send(key(SDLK_SPACE));
    EXPECT_EQ(g_paused, 0);
    EXPECT_EQ(send(key(SDLK_r)), TUNE_RESTART);
    EXPECT_EQ(send(key(SDLK_n)), TUNE_NEXT);
    EXPECT_EQ(send(key(SDLK_RIGHT)), TUNE_NEXT);
    EXPECT_EQ(send(key(SDLK_p)), TUNE_PREV);
    EXPECT_EQ(send(key(SDLK_LEFT)), TUNE_PREV);
    EXPECT_EQ(send(key(SDLK_q)), TUNE_QUIT);
    EXPECT_EQ(send(key(SDLK_ESCAPE)), TUNE_QUIT);
    EXPECT_EQ(send(key(SDLK_a)), TUNE_PLAYING);
}

TEST_F(PlayerKeys, LockTakesTheMouseAddress)
{
    // The dump starts at (16, 40) with 2 pixels per byte. The column gives the low byte and the
    // row the high byte, so column $10 in row $20 is address $2010.
    SDL_Event m = motion(16 + 2 * 0x10, 40 + 2 * 0x20);
    send(m);
    EXPECT_EQ(g_dump_addr, 0x2010);
    send(key(SDLK_l));
    EXPECT_EQ(g_dump_locked, 1);
    m.motion.x = 16 + 2 * 0x30;
    send(m);
    // While locked, the mouse address still follows the pointer and just the shown address stays.
    // Unlocking needs this to know where to jump.
    EXPECT_EQ(g_mouse_addr, 0x2030);
    EXPECT_EQ(g_dump_addr, 0x2010);
    // Unlocking jumps to the mouse at once; locking again holds it there.
    send(key(SDLK_l));
    EXPECT_EQ(g_dump_locked, 0);
    EXPECT_EQ(g_dump_addr, 0x2030);
    send(key(SDLK_l));
    EXPECT_EQ(g_dump_locked, 1);
    EXPECT_EQ(g_dump_addr, 0x2030);
}

TEST_F(PlayerKeys, MutedRowsAreDimmed)
{
    ASSERT_NO_FATAL_FAILURE(prepare_panels());
    for (int v = 0; v < 8; v++) {
        APU.DSPRAM[v * 16 + 0] = 0xFF; // left volume: full bar
        APU.DSPRAM[v * 16 + 3] = 0x10; // pitch $1000
    }
    // 0x24 is 0010 0100, bits 2 and 5; the XOR clears them and leaves 0xDB.
    KelSetVoiceOutputMask(0xFF ^ 0x24); // voices 2 and 5 muted
    draw_panels();
    // The dimmed colours are the bright ones at half strength, 255 / 2 = 127 in each lit channel.
    const Uint32 grey = SDL_MapRGB(screen->format, 127, 127, 127);
    const Uint32 dim_yellow = SDL_MapRGB(screen->format, 127, 127, 0);
    for (int v = 0; v < 8; v++) {
        const bool muted = v == 2 || v == 5;
        const Uint32 label = muted ? grey : color_screen_white;
        const Uint32 bar = muted ? dim_yellow : color_screen_yellow;
        // The label colour of the opposite state. Its count must be 0, so a label drawn in both
        // colours fails as well.
        const Uint32 other = muted ? color_screen_white : grey;
        // "v:" in the pitch and volume panels, the marker, the bar.
        EXPECT_GT(count_colour(536, 51 + 8 * v, 16, 8, label), 5) << v;
        EXPECT_EQ(count_colour(536, 51 + 8 * v, 16, 8, other), 0) << v;
        EXPECT_GT(count_colour(536, 132 + 10 * v, 16, 8, label), 5) << v;
        EXPECT_EQ(count_colour(610, 53 + 8 * v, 5, 5, label), 25) << v;
        EXPECT_EQ(count_colour(554, 132 + 10 * v, 226, 2, bar), 226 * 2) << v;
    }
    free_screen();
}

TEST_F(PlayerKeys, SSavesTheWindowBesideTheTune)
{
    ASSERT_NE(make_screen(), nullptr);
    // Red holds x, green y and blue x ^ y, each cut to 8 bits, so swapped channels or axes change
    // the picture. pitch is in bytes and is divided by 4 to step in 32-bit pixels.
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++)
            static_cast<Uint32 *>(screen->pixels)[y * screen->pitch / 4 + x] =
                SDL_MapRGB(screen->format, Uint8(x), Uint8(y), Uint8(x ^ y));
    TempDir tmp("keys");
    const std::string dir = tmp.path;
    ASSERT_FALSE(dir.empty());
    // The FIFO and the old picture lie at the very paths the later cases will try to write.
    ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0644), 0);
    { std::ofstream(dir + "/full.png") << "old picture"; }
    struct Case {
        // The last extension of the entry gives way to .png, so tune.spc.bak becomes tune.spc.png.
        std::string entry, picture;
        bool written;
        std::string limit; // a file-size limit stands in for a full disk
    };
    const Case cases[] = {
        {dir + "/tune.spc", dir + "/tune.png", true, ""},
        {dir + "/tune.spc.bak", dir + "/tune.spc.png", true, ""},
        {dir + "/missing/tune.spc", dir + "/missing/tune.png", false, ""},
        // A FIFO would freeze window and sound until something read it.
        {dir + "/fifo.spc", dir + "/fifo.png", false, ""},
        {dir + "/full.spc", dir + "/full.png", false, "full"},
    };
    for (const Case &c : cases) {
        std::string entry = c.entry;
        // The playlist holds writable char pointers, so it points into a local copy of the const
        // case, which has to live until the key is handled.
        char *list[1] = {&entry[0]};
        g_cfg_playlist = list;
        g_cfg_num_files = 1;
        g_cur_entry = 0;
        struct rlimit was;
        getrlimit(RLIMIT_FSIZE, &was);
        if (!c.limit.empty()) {
            struct rlimit small = was;
            // Lowers just the soft limit; the hard one stays, so the old value can be set again
            // afterwards.
            small.rlim_cur = 1000;
            setrlimit(RLIMIT_FSIZE, &small);
            // By default this signal ends the process. Ignored, it lets the write past 1000 bytes
            // fail with an error the player can report.
            signal(SIGXFSZ, SIG_IGN);
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(send(key(SDLK_s)), TUNE_PLAYING);
        const std::string out = testing::internal::GetCapturedStdout();
        // Put back before the checks, so the limit covers no more than the key press.
        setrlimit(RLIMIT_FSIZE, &was);
        signal(SIGXFSZ, SIG_DFL);
        if (!c.written) {
            // Said as a failure, and an old picture is kept.
            EXPECT_EQ(out.rfind("Failed to write picture to '" + c.picture + "': ", 0), 0u) << out;
            if (!c.limit.empty()) {
                EXPECT_EQ(read_file(c.picture), "old picture");
            }
            // ls -A also lists dot files, so this finds a half-written helper file with auralens
            // in its name. grep exits with 1 when it counts 0, so the output is compared and not
            // the status.
            EXPECT_EQ(run_command("ls -A " + shell_quote(dir) + " | grep -c auralens").out, "0\n");
            continue;
        }
        EXPECT_EQ(out, "Writing picture to '" + c.picture + "'\n");
        FILE *f = fopen(c.picture.c_str(), "rb");
        ASSERT_NE(f, nullptr) << c.picture;
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> bytes;
        // An int, so that EOF differs from a byte of 255.
        int ch;
        while ((ch = fgetc(f)) != EOF)
            bytes.push_back(uint8_t(ch));
        fclose(f);
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(png_decode_rgb(bytes, w, h, rgb));
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
        EXPECT_TRUE(rgb == surface_rgb(screen));
        // Pixel 300 of the last row, 3 bytes per pixel: red is 300 - 256 = 44, green 599 - 512 =
        // 87 and blue 44 ^ 87 = 123. These fixed values don't rely on surface_rgb being right.
        EXPECT_EQ(rgb[(599 * 800 + 300) * 3 + 0], uint8_t(300));
        EXPECT_EQ(rgb[(599 * 800 + 300) * 3 + 1], uint8_t(599));
        EXPECT_EQ(rgb[(599 * 800 + 300) * 3 + 2], uint8_t(300 ^ 599));
        unlink(c.picture.c_str());
    }
    free_screen();
}
