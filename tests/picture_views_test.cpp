// The right-hand column's views: Tab's cycle and the return to the panels,
// what the voices and instruments views draw for a tune with known
// instruments (notes, envelope, key-on flash, muted voices, the selected
// sample's outline on the map), and that neither the views nor muting
// change anything in the tune's state.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "player/column_view.h"
#include "player/font.h"
#include "player/geometry.h"
#include "player/map_display.h"
#include "player/panel.h"
#include "player/player.h"
#include "player/video.h"
#include "player/voices.h"
#include "spc/spc.h"
#include "spc/spc_instruments.h"
#include "tests/instruments_fixture.h"
#include "tests/screen_fixture.h"
#include "tests/temp_dir.h"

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
    const int order[] = {VIEW_VOICES, VIEW_INSTRUMENTS, VIEW_NOTES, VIEW_PANELS, VIEW_VOICES};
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
    EXPECT_TRUE(shows(PANEL_X, 62, "03 1000 1012   18 0.......", y));
    EXPECT_TRUE(shows(PANEL_X, 70, "   HEARD   0.00S B4+21", y));
    EXPECT_TRUE(shows(PANEL_X, 78, "07 2000 2000  ", color_screen_white));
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
    EXPECT_TRUE(shows(PANEL_X, 78, "07 2000 2000", y));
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
