// Marquee: pixel steps and carried time, colour wheel, bob, and the passes
// from the credits to the "Now playing" line.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "player/player.h"
#include "player/scroller.h"
#include "screen_fixture.h"

using namespace screen_fixture;

TEST(PictureScroller, StepAndKeep)
{
    // Each row: elapsed ms given, pixels moved, ms kept afterwards.
    struct { int elapsed, step, keep; } frames[] = {
        {10, 0, 10}, {10, 1, 0},  // 10 ms frames: 1.2 px, the 0.2 dropped
        {10, 0, 10}, {10, 1, 0},
        {105, 6, 0},              // with the 100 ms sleep
        {16, 0, 16}, {0, 0, 16}, {1, 1, 0},
        {1000, 60, 0}, {0, 0, 0},
    };
    int keep = 0;
    for (auto &f : frames) {
        EXPECT_EQ(scroller_step(f.elapsed, &keep), f.step) << f.elapsed;
        EXPECT_EQ(keep, f.keep) << f.elapsed;
    }
    // A hundred 10 ms frames give 50 pixels, not 60.
    int moved = 0;
    keep = 0;
    for (int i = 0; i < 100; i++)
        moved += scroller_step(10, &keep);
    EXPECT_EQ(moved, 50);
}

TEST(PictureScroller, ColourIndexFollowsPlaySeconds)
{
    struct { uint32_t samples; int index; } cases[] = {
        {0, 0}, {44099, 0}, {44100, 1}, {11 * 44100, 11}, {12 * 44100, 0}, {25 * 44100 + 7, 1},
    };
    for (auto &c : cases)
        EXPECT_EQ(scroller_color_index(c.samples), c.index) << c.samples;
}

TEST(PictureScroller, BobStaysWithinEightPixels)
{
    EXPECT_EQ(scroller_bob(2.0f), 7);    // 7.27
    EXPECT_EQ(scroller_bob(0.0f), 0);
    EXPECT_EQ(scroller_bob(0.1f), 0);    // 0.798 drops to 0
    EXPECT_EQ(scroller_bob(-0.2f), -1);  // -1.589 drops toward zero
    EXPECT_EQ(scroller_bob(-1.0f), -6);  // -6.73
    for (float a = -10; a < 10; a += 0.05f) {
        EXPECT_LE(scroller_bob(a), 8);
        EXPECT_GE(scroller_bob(a), -8);
    }
}

TEST(PictureScroller, CreditsNameTheProgram)
{
    std::string credits = marquees[0];
    EXPECT_NE(credits.find("auralens v1.1"), std::string::npos);
    EXPECT_GE(credits.size(), 80u);
    EXPECT_LE(credits.size(), 120u);
    EXPECT_EQ(marquees[1], now_playing);
    EXPECT_EQ(marquees[2], nullptr);
}

// Rows of the band holding pixels of the colour: the first and the last.
static void lit_rows(Uint32 colour, int *top, int *bottom)
{
    *top = 99;
    *bottom = -1;
    for (int y = 0; y < 28; y++)
        for (int x = 0; x < 800; x++)
            if (pixel_at(x, y) == colour) {
                *top = std::min(*top, y);
                *bottom = std::max(*bottom, y);
            }
}

static int lit_in_band(Uint32 colour)
{
    int n = 0;
    for (int y = 0; y < 28; y++)
        for (int x = 0; x < 800; x++)
            n += pixel_at(x, y) == colour;
    return n;
}

// One run through the state machine, in order, since the marquee's state
// lives for the whole program.
TEST(PictureScroller, PassesFromCreditsToNowPlaying)
{
    ASSERT_NE(make_screen(), nullptr);
    for (int i = 0; i < 12; i++)
        colorscale[i] = SDL_MapRGB(screen->format, 255, Uint8(i * 20), 0);
    color_screen_black = 0;
    snprintf(now_playing, sizeof now_playing, "Now playing: x\n");
    audio_samples_written = 0;

    // The first 10 ms are only kept: nothing is set up or drawn.
    do_scroller(10);
    EXPECT_EQ(cur_marquee, nullptr);
    EXPECT_EQ(scroller_keep(), 10);
    do_scroller(10);
    ASSERT_EQ(cur_marquee, marquees[0]);
    EXPECT_EQ(scroller_x(), 799);
    EXPECT_EQ(cur_min, -8 * int(strlen(marquees[0])));

    // At x 799 the first character would reach the edge: nothing shows yet.
    do_scroller(1000);
    EXPECT_EQ(scroller_x(), 739);
    EXPECT_EQ(lit_in_band(colorscale[0]), 0);
    // Then the text comes in from the right in the colour of second 0 ...
    do_scroller(1000);
    EXPECT_EQ(scroller_x(), 679);
    EXPECT_GT(lit_in_band(colorscale[0]), 0);
    // ... and of second 13 (index 1) later on.
    audio_samples_written = 13 * 44100;
    do_scroller(1000);
    EXPECT_GT(lit_in_band(colorscale[1]), 0);
    EXPECT_EQ(lit_in_band(colorscale[0]), 0);
    // Some 15 characters are in view, 0.1 rad apart on the wave: they no
    // longer share one baseline, and stay within 12 +- 8 (+ glyph height).
    int top, bottom;
    lit_rows(colorscale[1], &top, &bottom);
    EXPECT_GT(bottom - top, 7);
    EXPECT_GE(top, 4);
    EXPECT_LE(bottom, 12 + 8 + 6);

    // Once the credits have gone past the left edge, "Now playing" starts
    // at the right edge and then repeats.
    int guard = 0;
    while (cur_marquee == marquees[0] && guard++ < 1000)
        do_scroller(1000);
    EXPECT_EQ(cur_marquee, now_playing);
    EXPECT_EQ(cur_marquee_id, 1);
    EXPECT_EQ(scroller_x(), 800);
    do_scroller(1000);
    EXPECT_EQ(cur_len, int(strlen(now_playing)));
    for (int i = 0; i < 40; i++)
        do_scroller(1000);
    EXPECT_EQ(cur_marquee, now_playing);
    EXPECT_LE(scroller_x(), 800);
    EXPECT_GE(scroller_x(), cur_min);

    free_screen();
}

// Each character sits on the wave at 12 + dy, 0.1 rad behind its left
// neighbour; a drawn frame then moves the text and the wave on together.
TEST(PictureScroller, CharactersFollowTheWave)
{
    ASSERT_NE(make_screen(), nullptr);
    for (int i = 0; i < 12; i++)
        colorscale[i] = SDL_MapRGB(screen->format, 255, Uint8(i * 20), 0);
    color_screen_black = 0;
    audio_samples_written = 3 * 44100;

    // Whatever the marquee's state, get to the "Now playing" pass with the
    // text well inside the window. "H" has a lit top row, so the top of each
    // character's lit pixels is where it was drawn.
    snprintf(now_playing, sizeof now_playing, "%s", std::string(20, 'H').c_str());
    int guard = 0;
    do
        do_scroller(1000);
    while ((cur_marquee != now_playing || scroller_x() < 8 || scroller_x() > 600) &&
           guard++ < 1000);
    ASSERT_EQ(cur_marquee, now_playing);
    const int p0 = scroller_x();
    const float a0 = start_angle;

    do_scroller(1000);
    EXPECT_EQ(scroller_x(), p0 - 60);
    EXPECT_FLOAT_EQ(start_angle, float(a0 + 60 * 0.02));

    float a = a0;
    int checked = 0, heights = 0;
    for (int i = 0; i < 20; i++, a = float(a - 0.1)) {
        int x = p0 + 8 * i;
        if (x + 8 >= 800)
            break;
        int top = -1;
        for (int y = 0; y < 28 && top < 0; y++)
            for (int k = 0; k < 8; k++)
                if (pixel_at(x + k, y) == colorscale[3])
                    top = y;
        EXPECT_EQ(top, 12 + scroller_bob(a)) << "character " << i << " at x " << x;
        heights |= 1 << (top & 31);
        checked++;
    }
    EXPECT_GE(checked, 10);
    EXPECT_NE(heights & (heights - 1), 0);  // not all on one baseline

    free_screen();
}
