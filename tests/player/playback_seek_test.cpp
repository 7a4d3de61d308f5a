// The player's playback: seeking forward and back lands on the state that
// running to that point gives, in both models; the tune ends at play time
// plus fade (never while repeating); and the player's sound, fade included,
// is the renderer's.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "player/args.h"
#include "player/audio.h"
#include "tune/memsurface.h"
#include "player/main_loop.h"
#include "player/playback.h"
#include "player/seek_bar.h"
#include "player/player.h"
#include "player/playlist.h"
#include "spc/spc.h"
#include "spc/spc_tempo.h"
#include "temp_dir.h"
#include "run_command.h"

namespace {

struct State {
    std::vector<uint8_t> ram, dsp, next; // next: the three batches that follow
    uint16_t pc;
    uint8_t a, x, y, sp, psw;
    uint64_t clock;
    bool operator==(const State &o) const
    {
        return ram == o.ram && dsp == o.dsp && next == o.next && pc == o.pc && a == o.a &&
               x == o.x && y == o.y && sp == o.sp && psw == o.psw && clock == o.clock;
    }
};

class PlaybackSeek : public ::testing::TestWithParam<int> {
protected:
    std::string demo = std::string(AURALENS_BUILD_DIR) + "/auralens-demo.spc";
    std::vector<std::string> names;
    std::vector<char *> ptrs;

    void SetUp() override
    {
        g_cfg_nosound = 1;
        g_cfg_novideo = 1;
        g_cfg_extratime = 0;
        spc_config.accurate = GetParam();
        spc_buf_size = SPC_init(&spc_config);
        ASSERT_EQ(spc_buf_size, 1764);
        ASSERT_TRUE(memsurface_alloc());
        names = {demo};
        ptrs = {&names[0][0]};
        g_cfg_playlist = ptrs.data();
        g_cfg_num_files = 1;
        g_cur_entry = 0;
        playlist_init();
    }
    void TearDown() override
    {
        SPC_set_tempo(SPC_TEMPO_NORMAL);
        g_cfg_nosound = 0;
        g_cfg_novideo = 0;
        g_cfg_extratime = 0;
        g_cfg_fade_ms = FADE_FROM_TAG;
        g_cfg_no_fade = 0;
        g_repeat = 0;
        spc_config.accurate = 0;
    }

    // A tune start as the player makes it.
    void start()
    {
        ASSERT_EQ(playlist_load_current(), 1);
        memsurface_clear();
        audio_samples_written = 0;
        last_pc = 0xFFFFFFFF;
        playback_begin_tune();
    }
    void play(int batches)
    {
        for (int b = 0; b < batches; b++)
            run_nosound_batch();
    }
    State capture()
    {
        State s;
        s.ram.assign(IAPU.RAM, IAPU.RAM + 0x10000);
        s.dsp.assign(APU.DSPRAM, APU.DSPRAM + 128);
        s.pc = uint16_t(IAPU.PCPtr - IAPU.RAM);
        s.a = APURegisters.YA.B.A;
        s.x = APURegisters.X;
        s.y = APURegisters.YA.B.Y;
        s.sp = APURegisters.SP;
        s.psw = APURegisters.PSW;
        s.clock = audio_samples_written;
        for (int b = 0; b < 3; b++) {
            run_nosound_batch();
            s.next.insert(s.next.end(), audiobuf, audiobuf + spc_buf_size);
        }
        return s;
    }
};

TEST_P(PlaybackSeek, ForwardAndBackLandWhereRunningGets)
{
    for (int tempo : {100, 50}) {
        SCOPED_TRACE(tempo);
        start();
        SPC_set_tempo(tempo);
        play(700);
        const State at7 = capture();
        EXPECT_EQ(at7.clock, uint64_t(700 * 441));

        start(); // forward from 2 s
        play(200);
        ASSERT_TRUE(playback_seek(SEEK_STEP_SECONDS));
        EXPECT_EQ(audio_samples_written.load(), uint64_t(700 * 441));
        EXPECT_EQ(memsurface_used_pages(), 0) << "only the new position's marks";
        EXPECT_TRUE(capture() == at7);

        start(); // back from 12 s
        play(1200);
        ASSERT_TRUE(playback_seek(-SEEK_STEP_SECONDS));
        EXPECT_EQ(memsurface_used_pages(), 0);
        EXPECT_TRUE(capture() == at7);

        start(); // forward twice, back once
        ASSERT_TRUE(playback_seek(SEEK_STEP_SECONDS));
        ASSERT_TRUE(playback_seek(SEEK_STEP_SECONDS));
        play(37);
        ASSERT_TRUE(playback_seek(-SEEK_STEP_SECONDS));
        // 10.37 s less 5 s: 537 batches, on the batch grid.
        play(163);
        EXPECT_TRUE(capture() == at7);
    }
}

TEST_P(PlaybackSeek, BackPastTheStartIsTheStart)
{
    start();
    const State fresh = capture();
    start();
    play(150);
    ASSERT_TRUE(playback_seek(-SEEK_STEP_SECONDS));
    EXPECT_EQ(audio_samples_written.load(), 0u);
    EXPECT_TRUE(capture() == fresh);
}

// Back in the default model restores the copy of the unit kept at each
// second, so it needs no file and lands as a run from the load does; the
// hardware-timed run loads the file again and fails without it.
TEST_P(PlaybackSeek, SeekBackWhenTheFileIsGone)
{
    start();
    play(1100);
    const State at11 = capture();
    TempDir tmp("seek");
    const std::string copy = tmp.path + "/t.spc";
    {
        std::ofstream out(copy, std::ios::binary);
        out << read_file(demo);
        ASSERT_TRUE(out.good());
    }
    names = {copy};
    ptrs = {&names[0][0]};
    g_cfg_playlist = ptrs.data();
    g_cfg_num_files = 1;
    playlist_init();
    start();
    play(100);
    ASSERT_EQ(unlink(copy.c_str()), 0);
    EXPECT_TRUE(playback_seek(SEEK_STEP_SECONDS)) << "forward needs no file";
    EXPECT_TRUE(playback_seek(SEEK_STEP_SECONDS));
    play(100);
    if (GetParam()) {
        EXPECT_FALSE(playback_seek(-SEEK_STEP_SECONDS));
        return;
    }
    EXPECT_EQ(playback_snapshot_count(), 13u) << "one per second, 0 to 12 s";
    ASSERT_TRUE(playback_seek(-SEEK_STEP_SECONDS)); // from 12 s to the copy at 7 s
    EXPECT_EQ(audio_samples_written.load(), uint64_t(700 * 441));
    play(400);
    EXPECT_TRUE(capture() == at11);
    ASSERT_TRUE(playback_seek(-10 * SEEK_STEP_SECONDS));
    EXPECT_EQ(audio_samples_written.load(), 0u);
}

// Past the budget the copies thin out: memory stays bounded, and a jump
// back still lands where running gets, from a copy further back.
TEST_P(PlaybackSeek, CopiesPastTheBudgetThinOutAndStillLandExactly)
{
    if (GetParam())
        GTEST_SKIP() << "the hardware-timed run keeps no copies";
    start();
    play(1100);
    const State at11 = capture();

    playback_set_snapshot_budget(1);
    start();
    play(2000);
    playback_set_snapshot_budget(size_t(256) << 20);
    EXPECT_LE(playback_snapshot_count(), 3u);
    EXPECT_EQ(playback_snapshot_spacing(), 16 * 44100) << "copies at 0 and 16 s";
    ASSERT_TRUE(playback_seek(-9)); // 20 s to 11 s: from the copy at 0 s
    EXPECT_EQ(audio_samples_written.load(), uint64_t(1100 * 441));
    EXPECT_TRUE(capture() == at11);
}

TEST_P(PlaybackSeek, EndIsPlayTimePlusFadeNeverWhileRepeating)
{
    g_cfg_extratime = -87; // 3 s, and the demo's 5 s fade
    start();
    EXPECT_EQ(g_play_time, 3);
    EXPECT_EQ(playback_end_frames(), 8 * 44100);
    EXPECT_EQ(playback_shown_limit(), 8);
    g_cfg_fade_ms = 1500;
    start();
    EXPECT_EQ(playback_end_frames(), 3 * 44100 + 66150);
    EXPECT_EQ(playback_shown_limit(), 5);
    g_cfg_no_fade = 1;
    start();
    EXPECT_EQ(playback_end_frames(), 3 * 44100);
    EXPECT_EQ(playback_shown_limit(), 3);
    EXPECT_EQ(playback_toggle_repeat(), 1);
    EXPECT_EQ(playback_end_frames(), INT64_MAX);
    EXPECT_EQ(playback_toggle_repeat(), 0);
    g_cfg_extratime = -90;
    start();
    EXPECT_EQ(playback_end_frames(), 0) << "no play time: not played, not faded";
}

// The player's batches from the tune's start, fade included, are the
// renderer's output of the same tune.
TEST_P(PlaybackSeek, PlayersFadeIsTheRenderersFade)
{
    g_cfg_extratime = -88;
    g_cfg_fade_ms = 1000;
    start();
    std::string heard;
    while (int64_t(audio_samples_written.load()) < playback_end_frames()) {
        run_nosound_batch();
        heard.append(reinterpret_cast<const char *>(audiobuf), size_t(spc_buf_size));
    }
    EXPECT_EQ(heard.size(), size_t(3 * 44100 * 4));
    TempDir tmp("seek");
    const command_result r = run_program(
        "auralens-render", std::string("--extra_time -88 --fade 1 ") +
                               (GetParam() ? "--accurate " : "") + shell_quote(demo) + " " +
                               shell_quote(tmp.path + "/o.wav"));
    ASSERT_EQ(r.status, 0);
    const std::string rendered = read_file(tmp.path + "/o.wav").substr(44);
    ASSERT_EQ(rendered.size(), heard.size());
    EXPECT_TRUE(rendered == heard);
    // And the last batch is silent.
    EXPECT_EQ(heard.substr(heard.size() - 8), std::string(8, '\0'));
}

// A click on the seek bar, forward and back, lands where running there from
// the start gets: same RAM, DSP, registers and the sound that follows.
TEST_P(PlaybackSeek, SeekBarClickLandsWhereRunningGets)
{
    start();
    ASSERT_GT(seek_bar_span(), 0);
    for (int x : {SEEK_BAR_X + 300, SEEK_BAR_X + 40, int(SEEK_BAR_X)}) {
        SCOPED_TRACE(x);
        const int64_t want = seek_bar_frames_at(x) / 441 * 441;
        start();
        play(int(want / 441));
        const State there = capture();

        start();
        play(500); // 5 s in: the first click goes forward, the others back
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = Uint16(x);
        e.button.y = SEEK_BAR_Y + 4;
        ASSERT_EQ(handle_event(&e), TUNE_PLAYING);
        e.type = SDL_MOUSEBUTTONUP;
        handle_event(&e);
        EXPECT_EQ(int64_t(audio_samples_written.load()), want);
        EXPECT_TRUE(capture() == there);
    }
    // Off the bar's ends the click is the bar's own end; and the pixels map
    // back to the frames they stand for.
    EXPECT_EQ(seek_bar_frames_at(SEEK_BAR_X - 5), 0);
    EXPECT_EQ(seek_bar_frames_at(SEEK_BAR_X + SEEK_BAR_W + 9), seek_bar_frames_at(SEEK_BAR_X + SEEK_BAR_W - 1));
    for (int x = SEEK_BAR_X; x < SEEK_BAR_X + SEEK_BAR_W; x += 37)
        EXPECT_EQ(seek_bar_x_of(seek_bar_frames_at(x)), x);
}

// The A-B loop goes back to A each time B is heard, to the state A had,
// byte for byte; Home goes to the start.
TEST_P(PlaybackSeek, AbLoopReturnsToAExactly)
{
    start();
    play(300);
    EXPECT_EQ(playback_mark_a(), 300 * 441);
    const State at_a = capture(); // runs 3 batches on
    EXPECT_FALSE(g_ab_loop.active());
    play(197);
    ASSERT_TRUE(playback_mark_b());
    EXPECT_EQ(g_ab_loop.b, 500 * 441);
    ASSERT_TRUE(g_ab_loop.active());
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(playback_ab_check());
        EXPECT_EQ(audio_samples_written.load(), uint64_t(300 * 441));
        EXPECT_TRUE(capture() == at_a);
        // Up to B, then once more through the check.
        while (int64_t(audio_samples_written.load()) < g_ab_loop.b) {
            ASSERT_TRUE(playback_ab_check());
            run_nosound_batch();
        }
    }
    // B before A is refused; a new A forgets B.
    playback_mark_a();
    EXPECT_FALSE(g_ab_loop.active());
    EXPECT_FALSE(playback_mark_b()) << "B at A";
    playback_clear_ab();
    EXPECT_FALSE(playback_mark_b()) << "no A";

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_HOME;
    ASSERT_EQ(handle_event(&e), TUNE_PLAYING);
    EXPECT_EQ(audio_samples_written.load(), 0u);
    const State home = capture();
    start();
    EXPECT_TRUE(capture() == home);
}

INSTANTIATE_TEST_SUITE_P(BothModels, PlaybackSeek, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param ? "Hardware" : "Default");
                         });

} // namespace
