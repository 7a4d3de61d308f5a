// The right-hand column's views: Tab's cycle and the return to the panels,
// what the voices and instruments views draw for a tune with known
// instruments (notes, envelope, key-on flash, muted voices, the selected
// sample's outline on the map), and that neither the views nor muting
// change anything in the tune's state.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "player/code_view.h"
#include "player/column_view.h"
#include "player/playback.h"
#include "player/scope_view.h"
#include "player/font.h"
#include "player/geometry.h"
#include "player/map_display.h"
#include "player/panel.h"
#include "player/player.h"
#include "player/video.h"
#include "player/voices.h"
#include "spc/spc.h"
#include "spc/spc_instruments.h"
#include "instruments_fixture.h"
#include "screen_fixture.h"
#include "temp_dir.h"

using namespace screen_fixture;

namespace {

struct views_fixture : ::testing::Test {
    TempDir dir{"views"};
    std::string tune = dir.path + "/tune.spc";

    void SetUp() override
    {
        prepare_panels();
        color_screen_gray = SDL_MapRGB(screen->format, 127, 127, 127);
        ASSERT_TRUE(instruments_fixture::two_instrument_tune().save(tune));
        reset_column_view();
        instruments_view_forget();
        set_voice_mask(0xFF);
    }
    void TearDown() override
    {
        set_voice_mask(0xFF);
        reset_column_view();
        free_screen();
    }
    void play(const std::string &path, bool accurate, int batches)
    {
        SpcConfig c;
        c.accurate = accurate;
        std::vector<uint8_t> buf(size_t(SPC_init(&c)));
        ASSERT_EQ(SPC_load(path.c_str()), 1);
        memsurface_clear();
        draw_tune_screen();
        for (int b = 0; b < batches; b++)
            SPC_update(buf.data());
    }
    // One frame as the main loop draws it.
    void frame()
    {
        draw_memory_map();
        draw_right_column();
    }
    Uint32 half_white() { return SDL_MapRGB(screen->format, 127, 127, 127); }
};

} // namespace

TEST_F(views_fixture, TabCyclesAndThePanelsComeBackAsTheyWere)
{
    play(tune, false, 10);
    EXPECT_EQ(column_view(), VIEW_PANELS);
    const int order[] = {VIEW_VOICES, VIEW_INSTRUMENTS, VIEW_NOTES, VIEW_SCOPES, VIEW_CODE,
                         VIEW_PANELS, VIEW_VOICES};
    for (int want : order) {
        cycle_column_view();
        EXPECT_EQ(column_view(), want);
        frame();
        if (want == VIEW_PANELS) {
            EXPECT_TRUE(shows(INFO_X, 420, "      - Info -", color_screen_white));
            EXPECT_TRUE(shows(PANEL_X, 42, "Voices pitchs:", color_screen_white));
            EXPECT_TRUE(shows(PANEL_X, 220, "  - Mouseover Hexdump -", color_screen_white));
        } else {
            EXPECT_FALSE(shows(INFO_X, 420, "      - Info -", color_screen_white));
            EXPECT_FALSE(shows(PANEL_X, 42, "Voices pitchs:", color_screen_white));
        }
        // The map's frame and the command bar stay.
        EXPECT_EQ(count_colour(COLUMN_X, 591, 270, 9, color_screen_black), 270 * 9);
    }
}

TEST_F(views_fixture, VoicesViewShowsNotesEnvelopesAndKeys)
{
    play(tune, false, 10);
    cycle_column_view();
    audio_samples_written = 44100 / 20; // 50 ms heard: both key-ons are recent
    // One sample is studied per frame: the first frame knows voice 0's note only.
    frame();
    EXPECT_TRUE(shows(PANEL_X + 16, 84, "S07 P1000 -      ", color_screen_white));
    frame();
    const Uint32 w = color_screen_white, g = color_screen_gray;
    EXPECT_TRUE(shows(PANEL_X, 42, "        - Voices -", w));
    // Pitch $1000 sounds the sample's own note.
    EXPECT_TRUE(shows(PANEL_X + 16, 54, "S03 P1000 B4+21", w));
    EXPECT_TRUE(shows(PANEL_X + 16, 84, "S07 P1000 G5+3", w));
    EXPECT_TRUE(shows(PANEL_X + 16, 62, "A 1MS D 1.2S SL 8/8 SR INF", g));
    // Key-on flash beside voices 0 and 1, none for the silent voice 2.
    EXPECT_GT(count_colour(COLUMN_X, 53, 4, 24, color_screen_yellow), 0);
    EXPECT_GT(count_colour(COLUMN_X, 83, 4, 24, color_screen_yellow), 0);
    EXPECT_EQ(count_colour(COLUMN_X, 113, 4, 24, color_screen_yellow), 0);
    // The envelope bar of a sounding voice.
    EXPECT_GT(count_colour(PANEL_X + 32, 72, 80, 5, color_screen_magenta), 0);
    EXPECT_TRUE(shows(PANEL_X, 54 + 8 * 30 + 4 + 32, "DIR $0200", w));
    EXPECT_TRUE(shows(PANEL_X, 54 + 8 * 30 + 4 + 40, "FLG $20 ECHO OFF", w));

    // A second later the flash is gone; a muted voice is drawn at half brightness.
    audio_samples_written = 44100;
    set_voice_mask(0xFD);
    frame();
    EXPECT_EQ(count_colour(COLUMN_X, 53, 4, 24, color_screen_yellow), 0);
    EXPECT_TRUE(shows(PANEL_X, 84, "1", half_white()));
    EXPECT_TRUE(shows(PANEL_X, 54, "0", w));
}

TEST_F(views_fixture, InstrumentsViewListsSelectsAndOutlines)
{
    play(tune, false, 10);
    cycle_column_view();
    cycle_column_view();
    frame();
    const Uint32 y = color_screen_yellow;
    EXPECT_TRUE(shows(PANEL_X, 42, "   - Instruments: 2 -", color_screen_white));
    EXPECT_TRUE(shows(PANEL_X, 52, "SR STRT LOOP BLKS VOICES 0-7", color_screen_gray));
    EXPECT_TRUE(shows(PANEL_X, 62, "03 1000 1012   18", y));
    EXPECT_TRUE(shows(PANEL_X, 70, "   HEARD   0.00S B4+21", y));
    // Voice 0 played source 3: a box in its place, a dot in voice 1's.
    EXPECT_EQ(count_colour(PANEL_X + 144, 62, 5, 7, y), 35);
    EXPECT_EQ(count_colour(PANEL_X + 151, 62, 7, 8, y), 0);
    EXPECT_EQ(pixel_at(PANEL_X + 153, 67), color_screen_gray);
    // A gap between the entries: the second starts 19 pixels on, and the
    // selection's band ends above it.
    EXPECT_TRUE(shows(PANEL_X, 81, "07 2000 2000  ", color_screen_white));
    EXPECT_EQ(count_colour(COLUMN_X, 78, 270, 1, SDL_MapRGB(screen->format, 0, 0, 96)), 0);
    // Source 3's 162 bytes from $1000 outlined: page $10's row starts at y 72.
    // At the map's left edge the line moves into the cell; the frame stays.
    EXPECT_EQ(pixel_at(MAP_LEFT, MAP_TOP + 32), y);
    EXPECT_EQ(pixel_at(MAP_LEFT - 1, MAP_TOP + 32), color_screen_white);
    EXPECT_EQ(pixel_at(MAP_LEFT + 2, MAP_TOP + 31), y);
    EXPECT_NE(pixel_at(MAP_LEFT + 2, MAP_TOP + 32), y); // inside, the cell keeps its colour
    // The end: $10A1 is in, $10A2 (x 16 + 2 * $A2) is not: the right edge at x + 2 of $10A1.
    EXPECT_EQ(pixel_at(MAP_LEFT + 2 * 0xA1 + 2, MAP_TOP + 32), y);
    EXPECT_NE(pixel_at(MAP_LEFT, MAP_TOP + 2 * 0x20 - 1), y);

    column_view_step(1);
    frame();
    EXPECT_TRUE(shows(PANEL_X, 81, "07 2000 2000", y));
    EXPECT_TRUE(shows(PANEL_X, 62, "03 1000 1012", color_screen_white));
    EXPECT_EQ(pixel_at(MAP_LEFT + 2, MAP_TOP + 2 * 0x20 - 1), y);
    EXPECT_NE(pixel_at(MAP_LEFT + 2, MAP_TOP + 31), y); // the old outline is gone
    column_view_step(5); // stays on the last
    EXPECT_EQ(instruments_view_selected(), 1);

    // A click on the first row selects it again; clicks outside the column do nothing.
    EXPECT_TRUE(column_view_click(600, 64, SDL_BUTTON_LEFT));
    EXPECT_EQ(instruments_view_selected(), 0);
    EXPECT_FALSE(column_view_click(400, 64, SDL_BUTTON_LEFT));
    EXPECT_FALSE(column_view_click(600, 595, SDL_BUTTON_LEFT)); // the command bar
}

TEST_F(views_fixture, ViewsAndMutingChangeNothingInTheTune)
{
    const std::string demo = std::string(AURALENS_BUILD_DIR) + "/auralens-demo.spc";
    if (FILE *f = fopen(demo.c_str(), "rb"))
        fclose(f);
    else
        GTEST_SKIP() << "no demo tune";
    for (bool accurate : {false, true}) {
        SCOPED_TRACE(accurate ? "hardware model" : "default model");
        struct state {
            std::vector<uint8_t> ram, dsp;
            SpcInstrumentTable instruments;
        } plain, watched;
        auto take = [](state &s) {
            s.ram.assign(IAPU.RAM, IAPU.RAM + 0x10000);
            s.dsp.assign(APU.DSPRAM, APU.DSPRAM + 128);
            memcpy(&s.instruments, &SpcInstruments, sizeof s.instruments);
        };
        set_voice_mask(0xFF);
        play(demo, accurate, 400);
        take(plain);

        SpcConfig c;
        c.accurate = accurate;
        std::vector<uint8_t> buf(size_t(SPC_init(&c)));
        ASSERT_EQ(SPC_load(demo.c_str()), 1);
        memsurface_clear();
        set_voice_mask(0x00);
        for (int b = 0; b < 400; b++) {
            SPC_update(buf.data());
            if (b % 3 == 0)
                cycle_column_view();
            if (b % 7 == 0)
                column_view_step(1);
            draw_right_column();
        }
        take(watched);
        set_voice_mask(0xFF);
        EXPECT_TRUE(plain.ram == watched.ram);
        EXPECT_TRUE(plain.dsp == watched.dsp);
        ASSERT_EQ(plain.instruments.count, watched.instruments.count);
        EXPECT_GE(plain.instruments.count, 4);
        EXPECT_EQ(memcmp(plain.instruments.list, watched.instruments.list,
                         sizeof(SpcInstrument) * size_t(plain.instruments.count)),
                  0);
    }
}

TEST_F(views_fixture, RedLineWhenTheEchoRegionCoversCode)
{
    // Echo writes on, the region over the program at $0400 (EDL 1: $0400-$0BFF).
    fixture::Spc s = instruments_fixture::two_instrument_tune();
    s.dsp(dspreg::FLG) = 0x00;
    s.dsp(dspreg::ESA) = 0x04;
    s.dsp(dspreg::EDL) = 0x01;
    ASSERT_TRUE(s.save(tune));
    play(tune, false, 10);
    cycle_column_view();
    frame();
    const int y = 54 + 8 * 30 + 4 + 56 + 12;
    EXPECT_TRUE(shows(PANEL_X, y, "ECHO OVER CODE $0400-$", color_screen_red));

    // Echo writes off: no warning.
    s.dsp(dspreg::FLG) = dspreg::FLG_ECHO_OFF;
    ASSERT_TRUE(s.save(tune));
    play(tune, false, 10);
    frame();
    EXPECT_EQ(count_colour(PANEL_X, y, 260, 8, color_screen_red), 0);

    // Over the looped sample at $1000 instead.
    s.dsp(dspreg::FLG) = 0x00;
    s.dsp(dspreg::ESA) = 0x10;
    s.dsp(dspreg::EDL) = 0x00;
    ASSERT_TRUE(s.save(tune));
    play(tune, false, 10);
    frame();
    EXPECT_TRUE(shows(PANEL_X, y, "ECHO OVER SAMPLES $1000-$1003", color_screen_red));
}

// The code view: a known program at the PC reads as written with its
// executed bytes red, the lines above the PC start on instructions, a
// locked dump on an executed operand byte shows the code there, and the
// runs executed lead the hot list.
TEST_F(views_fixture, CodeViewListsTheProgramAroundThePc)
{
    play(tune, false, 10);
    while (column_view() != VIEW_CODE)
        cycle_column_view();
    const uint8_t program[] = {
        0x8F, 0x6C, 0xF2, // $3000 MOV $F2,#$6C
        0xE8, 0x20,       // $3003 MOV A,#$20
        0xC4, 0xF3,       // $3005 MOV $F3,A
        0x3F, 0x00, 0x04, // $3007 CALL $0400
        0x2F, 0xF5,       // $300A BRA $3001
    };
    memset(IAPU.RAM + 0x2F00, 0, 0x200); // NOPs around it
    memcpy(IAPU.RAM + 0x3000, program, sizeof program);
    memsurface_clear();
    mark_exec_bytes(0x3000, 3);
    mark_exec_bytes(0x3003, 2);
    IAPU.PCPtr = IAPU.RAM + 0x3005;
    g_dump_locked = 0;
    code_view_forget();
    frame();
    const Uint32 w = color_screen_white, y = color_screen_yellow, r = color_screen_red,
                 g = color_screen_gray;
    EXPECT_TRUE(shows(PANEL_X, 42, "    - Code at PC $3005 -", w));
    // Nine lines above the PC: seven NOPs, then the program.
    const int pc_y = CODE_LIST_Y + CODE_LINES_ABOVE * CODE_LINE_H;
    EXPECT_TRUE(shows(PANEL_X, pc_y - 2 * CODE_LINE_H, "3000", g));
    EXPECT_TRUE(shows(PANEL_X + 40, pc_y - 2 * CODE_LINE_H, "8F", r));
    EXPECT_TRUE(shows(PANEL_X + 88, pc_y - 2 * CODE_LINE_H, "F2", r));
    EXPECT_TRUE(shows(PANEL_X + 112, pc_y - 2 * CODE_LINE_H, "MOV $F2,#$6C", w));
    EXPECT_TRUE(shows(PANEL_X + 112, pc_y - CODE_LINE_H, "MOV A,#$20", w));
    EXPECT_TRUE(shows(PANEL_X + 112, pc_y - 3 * CODE_LINE_H, "NOP", w));
    EXPECT_TRUE(shows(PANEL_X, pc_y, "3005", y));
    EXPECT_TRUE(shows(PANEL_X + 40, pc_y, "C4", g)); // not executed yet
    EXPECT_TRUE(shows(PANEL_X + 112, pc_y, "MOV $F3,A", y));
    EXPECT_TRUE(shows(PANEL_X + 112, pc_y + CODE_LINE_H, "CALL $0400", w));
    EXPECT_TRUE(shows(PANEL_X + 112, pc_y + 2 * CODE_LINE_H, "BRA $3001", w));
    EXPECT_TRUE(shows(PANEL_X, CODE_HOT_Y + CODE_LINE_H, "$3000  1/1 MOV $F2,#$6C", y));
    // Next frame $3000 runs again and the CALL once: counted by frames.
    mark_exec_bytes(0x3000, 3);
    mark_exec_bytes(0x3007, 3);
    frame();
    EXPECT_TRUE(shows(PANEL_X, CODE_HOT_Y + CODE_LINE_H, "$3000  2/2 MOV $F2,#$6C", y));
    EXPECT_TRUE(shows(PANEL_X, CODE_HOT_Y + 2 * CODE_LINE_H, "$3007  1/2 CALL $0400", w));

    // The dump locked on $3004 (MOV A,#$20's operand): the code there.
    g_dump_locked = 1;
    g_dump_addr = 0x3004;
    frame();
    EXPECT_TRUE(shows(PANEL_X, 42, "  - Code at $3003 (locked) -", w));
    EXPECT_TRUE(shows(PANEL_X + 112, pc_y, "MOV A,#$20", y));
    // Locked on a byte never executed: the PC again.
    g_dump_addr = 0x300B;
    frame();
    EXPECT_TRUE(shows(PANEL_X, 42, "    - Code at PC $3005 -", w));
    g_dump_locked = 0;
    g_dump_addr = 0;
}

// The scopes: voice 0's steady sine stands still from one frame to the next
// though the sound has moved on by a fraction of its period, where an
// untriggered window would slide; the silent voice 2 draws its axis only; a
// muted voice is dimmed; a click on a scope mutes it. Both models.
TEST_F(views_fixture, ScopesStandStillOnASteadyTone)
{
    for (bool accurate : {false, true}) {
        SCOPED_TRACE(accurate);
        SpcConfig c = {44100, 16, 2, 0, 0};
        c.accurate = accurate;
        spc_buf_size = SPC_init(&c);
        std::vector<uint8_t> buf(static_cast<size_t>(spc_buf_size));
        ASSERT_EQ(SPC_load(tune.c_str()), 1);
        memsurface_clear();
        draw_tune_screen();
        reset_column_view();
        while (column_view() != VIEW_SCOPES)
            cycle_column_view();
        ASSERT_TRUE(scope_capturing());
        auto run = [&](int batches) {
            for (int b = 0; b < batches; b++) {
                SPC_update(buf.data());
                scope_batch(reinterpret_cast<int16_t *>(buf.data()), spc_buf_size / 2);
            }
        };
        const Uint32 cyan = color_screen_cyan;
        // Per column of voice 0's scope, the middle of its lit pixels.
        auto trace = [&]() {
            std::vector<double> mids;
            for (int x = SCOPE_TRACE_X; x < SCOPE_TRACE_X + SCOPE_TRACE_W; x++) {
                int lo = -1, hi = -1;
                for (int y = SCOPE_Y; y < SCOPE_Y + SCOPE_H; y++)
                    if (pixel_at(x, y) == cyan) {
                        lo = lo < 0 ? y : lo;
                        hi = y;
                    }
                mids.push_back(lo < 0 ? -100 : (lo + hi) / 2.0);
            }
            return mids;
        };
        run(30); // the attack is long over
        frame();
        const std::vector<double> first = trace();
        EXPECT_GT(count_colour(SCOPE_TRACE_X, SCOPE_Y, SCOPE_TRACE_W, SCOPE_H, cyan), 3 * SCOPE_TRACE_W)
            << "a wave, not a line";
        // Silent voice 2: a flat line at its band's middle.
        const int mid2 = SCOPE_Y + 2 * SCOPE_H + SCOPE_H / 2 - 4;
        EXPECT_EQ(count_colour(SCOPE_TRACE_X, SCOPE_Y + 2 * SCOPE_H, SCOPE_TRACE_W, SCOPE_H, cyan),
                  SCOPE_TRACE_W);
        EXPECT_EQ(count_colour(SCOPE_TRACE_X, mid2, SCOPE_TRACE_W, 1, cyan), SCOPE_TRACE_W);
        for (int step = 1; step <= 3; step++) {
            run(1); // 441 values on: 5 periods of 88.2, so a fifth of one off
            frame();
            const std::vector<double> now = trace();
            double moved = 0;
            for (size_t i = 0; i < now.size(); i++)
                moved += std::fabs(now[i] - first[i]);
            // Unheld, a fifth of a period (a 4.5-pixel shift of a wave 50
            // pixels high) moves the columns by about 10 pixels each.
            EXPECT_LT(moved / double(now.size()), 1.0) << step;
        }
        // Untriggered, a window 17.6 values later is a different picture.
        static int16_t wave[2000];
        for (int i = 0; i < 2000; i++)
            wave[i] = int16_t(8000 * std::sin(2 * M_PI * (i + 17.6) / 88.2));
        // The crossing lies where the sine's does, between two values.
        const double t = scope_trigger(wave, 2000, SCOPE_WINDOW);
        EXPECT_LE(t, 2000 - SCOPE_WINDOW - 1);
        EXPECT_GT(t, 2000 - SCOPE_WINDOW - 1 - 88.2);
        const double cycles = (t + 17.6) / 88.2;
        EXPECT_NEAR(cycles - std::round(cycles), 0.0, 0.002);

        set_voice_mask(0xFE);
        run(3);
        frame();
        EXPECT_TRUE(shows(PANEL_X, SCOPE_Y + SCOPE_H / 2 - 7, "0", half_white()));
        EXPECT_TRUE(column_view_click(600, SCOPE_Y + SCOPE_H + 10, SDL_BUTTON_LEFT));
        EXPECT_EQ(voice_mask(), 0xFC);
        set_voice_mask(0xFF);
        reset_column_view();
        EXPECT_FALSE(scope_capturing());
    }
}

// The selected instrument's detail: its extent and loop, the waveform with
// the loop's start marked at its column, the envelope in words and as a
// curve, the base note in words.
TEST_F(views_fixture, InstrumentDetailDrawsTheSampleAndItsEnvelope)
{
    play(tune, false, 10);
    cycle_column_view();
    cycle_column_view();
    frame();
    frame();
    const Uint32 w = color_screen_white;
    const int y = INSTRUMENT_DETAIL_Y;
    EXPECT_TRUE(shows(PANEL_X, y, "SRC 03 $1000-$10A1 162 BYTES", w));
    EXPECT_TRUE(shows(PANEL_X, y + 9, "LOOPS AT $1012, VALUE 32/288", w));
    // 288 values over 260 columns: value 32 is column 28.
    EXPECT_EQ(instrument_wave_x_of(32, 288), 564);
    for (int j = INSTRUMENT_WAVE_Y; j < INSTRUMENT_WAVE_Y + INSTRUMENT_WAVE_H; j++)
        EXPECT_EQ(pixel_at(564, j), color_screen_yellow) << j;
    EXPECT_NE(pixel_at(563, INSTRUMENT_WAVE_Y), color_screen_yellow);
    // The sine of 12000 reaches 11 pixels either side of the middle, no more.
    const int mid = INSTRUMENT_WAVE_Y + INSTRUMENT_WAVE_H / 2;
    EXPECT_GT(count_colour(INSTRUMENT_WAVE_X, mid - 11, 260, 1, color_screen_cyan), 0);
    EXPECT_GT(count_colour(INSTRUMENT_WAVE_X, mid + 11, 260, 1, color_screen_cyan), 0);
    EXPECT_EQ(count_colour(INSTRUMENT_WAVE_X, mid - 13, 260, 1, color_screen_cyan), 0);
    EXPECT_EQ(count_colour(INSTRUMENT_WAVE_X, mid + 13, 260, 1, color_screen_cyan), 0);
    // The envelope: words on two lines, then its curve (held at the top).
    const int ey = INSTRUMENT_WAVE_Y + INSTRUMENT_WAVE_H + 4;
    EXPECT_TRUE(shows(PANEL_X, ey, "ATTACK 1 MS, DECAY 1.2 S TO 8/8,", w));
    EXPECT_TRUE(shows(PANEL_X, ey + 9, "THEN HELD", w));
    const int top = ey + 18 + 1;
    EXPECT_EQ(count_colour(INSTRUMENT_WAVE_X + 10, top, 200, 1, color_screen_magenta), 200);
    // The 1 ms rise is in the first two columns; after it the curve stays up.
    EXPECT_EQ(count_colour(INSTRUMENT_WAVE_X + 2, top + 1, 210, INSTRUMENT_ENV_H - 1, color_screen_magenta), 0);
    const int ny = top + INSTRUMENT_ENV_H + 4;
    EXPECT_TRUE(shows(PANEL_X, ny, "BASE PERIOD 500.0 HZ = B4 +21", w));
}
