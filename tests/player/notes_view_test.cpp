// The notes view: bars where their time and pitch put them, in their
// source's colour, half bright for a muted voice, nothing outside the last
// seconds; and the player's note log, fed by the emulation, holding the
// fixture tune's notes as the MIDI file does.
#include "notes_fixture.h"
#include "spc_load_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <SDL.h>

#include "player/note_log.h"
#include "player/notes_view.h"
#include "tune/png_file.h"
#include "tune/safe_output.h"
#include "screen_fixture.h"
#include "spc/spc.h"
#include "dsp/base_note.h"
#include "spc/spc_events.h"

namespace {

Uint32 pixel(SDL_Surface *s, int x, int y)
{
    return static_cast<Uint32 *>(s->pixels)[y * s->pitch / 4 + x];
}

note_bar bar(uint64_t start, uint64_t end, int key, int source, bool noise = false)
{
    note_bar b{};
    b.start = start;
    b.end = end;
    b.key = key;
    b.source = source;
    b.noise = noise;
    return b;
}

Uint32 half(SDL_Surface *s, Uint32 c)
{
    Uint8 r, g, b;
    SDL_GetRGB(c, s->format, &r, &g, &b);
    return SDL_MapRGB(s->format, r / 2, g / 2, b / 2);
}

class NotesView : public ::testing::Test {
protected:
    SDL_Surface *s = nullptr;
    void SetUp() override
    {
        s = screen_fixture::window_surface();
        ASSERT_NE(s, nullptr);
        note_log_clear();
    }
    void TearDown() override
    {
        SDL_FreeSurface(s);
        note_log_clear();
    }
    // The bar's middle pixel.
    Uint32 middle(const note_bar &b, int v, uint64_t now)
    {
        int low, high;
        notes_lane_range(note_lanes[v], now, &low, &high);
        SDL_Rect r;
        EXPECT_TRUE(notes_bar_rect(b, v, now, low, high, &r));
        return pixel(s, r.x + r.w / 2, r.y + 1);
    }
};

TEST_F(NotesView, BarsLieAtTheirTimeAndPitchInTheirSourcesColour)
{
    const uint64_t now = 10 * 32000;
    // Voice 0: a low note that ended a second ago and a high one still
    // sounding; voice 2 (muted below) one note; voice 5 a noise.
    const note_bar low = bar(now - 3 * 32000, now - 32000, 48, 3);
    const note_bar high = bar(now - 32000 / 2, NOTE_STILL_SOUNDING, 72, 7);
    const note_bar other = bar(now - 2 * 32000, now - 32000, 60, 3);
    const note_bar noise = bar(now - 32000, now - 32000 / 2, 100, 0, true);
    const note_bar old = bar(now - 9 * 32000, now - 8 * 32000, 60, 1);
    note_lane_add(0, old);
    note_lane_add(0, low);
    note_lane_add(0, high);
    note_lane_add(2, other);
    note_lane_add(5, noise);
    draw_notes_view(s, note_lanes, now, uint8_t(~0x04));

    int lo, hi;
    notes_lane_range(note_lanes[0], now, &lo, &hi);
    EXPECT_EQ(lo, 48);
    EXPECT_EQ(hi, 72);
    SDL_Rect a, b;
    ASSERT_TRUE(notes_bar_rect(low, 0, now, lo, hi, &a));
    ASSERT_TRUE(notes_bar_rect(high, 0, now, lo, hi, &b));
    // Time: 4 s across the lanes, now at the right edge.
    EXPECT_EQ(a.x, NOTES_ROLL_X + NOTES_ROLL_W / 4);
    EXPECT_EQ(a.x + a.w, NOTES_ROLL_X + 3 * NOTES_ROLL_W / 4);
    EXPECT_EQ(b.x + b.w, NOTES_ROLL_X + NOTES_ROLL_W);
    // Pitch: the higher note higher up, both within voice 0's lane.
    EXPECT_LT(b.y, a.y);
    EXPECT_GE(b.y, NOTES_LANE_Y);
    EXPECT_LE(a.y + a.h, NOTES_LANE_Y + NOTES_LANE_H);
    // Colours: each source its own; the muted voice's at half brightness.
    EXPECT_EQ(middle(low, 0, now), notes_source_colour(s, 3, false));
    EXPECT_EQ(middle(high, 0, now), notes_source_colour(s, 7, false));
    EXPECT_NE(notes_source_colour(s, 3, false), notes_source_colour(s, 7, false));
    EXPECT_EQ(middle(other, 2, now), half(s, notes_source_colour(s, 3, false)));
    EXPECT_EQ(middle(noise, 5, now), notes_source_colour(s, 0, true));
    // A note older than the window is not drawn; lanes without notes are
    // empty where the bars would go.
    SDL_Rect r;
    EXPECT_FALSE(notes_bar_rect(old, 0, now, lo, hi, &r));
    for (int y = NOTES_LANE_Y + NOTES_LANE_H; y < NOTES_LANE_Y + 2 * NOTES_LANE_H - 1; y++)
        for (int x = NOTES_ROLL_X; x < NOTES_ROLL_X + NOTES_ROLL_W; x++)
            ASSERT_EQ(pixel(s, x, y), 0u) << x << "," << y;
    // Nothing is drawn left of the column.
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 530; x++)
            ASSERT_EQ(pixel(s, x, y), 0u) << x << "," << y;
}

TEST_F(NotesView, ABentNoteIsDrawnAtEachPitchItSounds)
{
    const uint64_t now = 10 * 32000;
    // Voice 1: a note from 3 s to 1 s ago at key 60 within a lane of
    // 48..72, bent up two semitones half way and back down at the end.
    note_lane_add(1, bar(now - 3 * 32000, now - 2 * 32000, 48, 0));
    note_lane_add(1, bar(now - 3 * 32000, now - 2 * 32000, 72, 0));
    note_bar *b = note_lane_add(1, bar(now - 3 * 32000, now - 32000, 60, 5));
    note_bar_bend(b, now - 2 * 32000, 2.0);
    note_bar_bend(b, now - 32000 - 3200, 0.0);
    int low, high;
    notes_lane_range(note_lanes[1], now, &low, &high);
    ASSERT_EQ(low, 48);
    ASSERT_EQ(high, 72);
    SDL_Rect p[NOTE_BAR_BENDS + 1];
    ASSERT_EQ(notes_bar_pieces(*b, 1, now, low, high, p), 3);
    EXPECT_EQ(p[0].x, NOTES_ROLL_X + NOTES_ROLL_W / 4);
    EXPECT_EQ(p[1].x, p[0].x + p[0].w);
    EXPECT_EQ(p[2].x, p[1].x + p[1].w);
    EXPECT_EQ(p[2].x + p[2].w, NOTES_ROLL_X + 3 * NOTES_ROLL_W / 4);
    // Two semitones of 24 in the lane's room, upwards; then back.
    const int room = NOTES_LANE_H - 4 - NOTES_BAR_H;
    EXPECT_NEAR(p[0].y - p[1].y, 2.0 * room / 24, 1);
    EXPECT_EQ(p[2].y, p[0].y);
    draw_notes_view(s, note_lanes, now, 0xFF);
    EXPECT_EQ(pixel(s, p[1].x + p[1].w / 2, p[1].y + 1), notes_source_colour(s, 5, false));
    EXPECT_EQ(pixel(s, p[1].x + p[1].w / 2, p[0].y + 1), 0u) << "not at the key while bent";

    // Changes beyond the list: the last place takes the newest, so the bar
    // ends at the note's last pitch.
    for (int k = 0; k < 3 * NOTE_BAR_BENDS; k++)
        note_bar_bend(b, now - 2 * 32000 + 100 * uint64_t(k), k % 2 ? 1.0 : -1.0);
    note_bar_bend(b, now - 32000 - 100, 2.0);
    EXPECT_EQ(b->bends, NOTE_BAR_BENDS);
    EXPECT_EQ(b->bend_to[NOTE_BAR_BENDS - 1], 2.0f);
}

TEST_F(NotesView, PlayerLogHoldsTheTunesNotesAndTheViewDrawsThem)
{
    TempDir tmp("notes-view");
    SpcConfig cfg;
    SPC_init(&cfg);
    note_log_start();
    load_spc_file(tmp.path, notes_fixture::tune());
    std::vector<uint8_t> buf(size_t(SPC_init(&cfg)));
    for (int b = 0; b < 36; b++) {
        SPC_update(buf.data());
        note_log_update();
    }
    // As in the MIDI file: voice 0 keys 83, then 90 after the slide, then
    // 78 twice; voice 1 keys 59, then 60, then 59.
    const int keys0[] = {83, 90, 78, 78}, keys1[] = {59, 60, 59};
    ASSERT_EQ(note_lanes[0].count, 4);
    ASSERT_EQ(note_lanes[1].count, 3);
    for (int i = 0; i < 4; i++) {
        const note_bar &b = note_lanes[0].bars[i];
        EXPECT_EQ(b.key, keys0[i]) << i;
        EXPECT_NE(b.end, NOTE_STILL_SOUNDING) << i;
        EXPECT_EQ(b.source, 0);
    }
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(note_lanes[1].bars[i].key, keys1[i]) << i;
        EXPECT_EQ(note_lanes[1].bars[i].source, i == 1 ? 2 : 1) << i;
    }
    // Voice 0's split note starts where the first ends; the first slid
    // twice within the bend range before that.
    EXPECT_EQ(note_lanes[0].bars[1].start, note_lanes[0].bars[0].end);
    ASSERT_EQ(note_lanes[0].bars[0].bends, 2);
    EXPECT_LT(note_lanes[0].bars[0].bend_to[0], note_lanes[0].bars[0].bend_to[1]);
    EXPECT_EQ(note_lanes[0].bars[1].bends, 0);

    draw_notes_view(s, note_lanes, 36 * 320, 0xFF);
    int low, high;
    notes_lane_range(note_lanes[0], 36 * 320, &low, &high);
    EXPECT_EQ(middle(note_lanes[0].bars[2], 0, 36 * 320), notes_source_colour(s, 0, false));
    // The picture of it, beside the build for a look by eye.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++) {
            Uint8 r, g, b;
            SDL_GetRGB(pixel(s, x, y), s->format, &r, &g, &b);
            rgb.insert(rgb.end(), {r, g, b});
        }
    std::vector<uint8_t> png;
    ASSERT_TRUE(png_encode_rgb(png, s->w, s->h, rgb.data()));
    std::string why;
    EXPECT_TRUE(write_file_safely(AURALENS_BUILD_DIR "/notes-view-test.png", png.data(), png.size(),
                                  &why))
        << why;

    // A new tune starts a fresh log.
    load_spc_file(tmp.path, notes_fixture::silent_tune());
    SPC_update(buf.data());
    note_log_update();
    for (int v = 0; v < 8; v++)
        EXPECT_EQ(note_lanes[v].count, 0) << v;
    SPC_events_enable(false);
}

// 256 sources with long loops keyed in one batch: each update of the log
// makes at most one base-note estimate, the other key-ons wait for the
// frames after, and in the end every note is there with its own pitch.
TEST_F(NotesView, PlayerLogSpreadsBaseNoteEstimatesOverFrames)
{
    TempDir tmp("notes-view");
    SpcConfig cfg = {44100, 16, 2, 0, 0, 0};
    SPC_init(&cfg);
    note_log_start();
    load_spc_file(tmp.path, notes_fixture::long_loops_tune());
    std::vector<uint8_t> buf(size_t(SPC_init(&cfg)));
    int updates = 0;
    size_t most_waiting = 0;
    do {
        if (updates < 12)
            SPC_update(buf.data());
        note_log_update();
        updates++;
        EXPECT_LE(note_log_last_work(), uint64_t(NOTE_LOG_ESTIMATES) * BASE_NOTE_WORK_MAX);
        most_waiting = std::max(most_waiting, note_log_backlog());
    } while (note_log_backlog() > 0 && updates < 1000);
    EXPECT_EQ(note_log_backlog(), 0u);
    EXPECT_GE(updates, 256 / NOTE_LOG_ESTIMATES);
    EXPECT_GT(most_waiting, 200u);
    // 1000 Hz at $1000: B5 (83) on every source.
    const note_lane &lane = note_lanes[0];
    ASSERT_EQ(lane.count, NOTE_LOG_KEPT);
    for (int i = 0; i < lane.count; i++)
        EXPECT_EQ(note_lane_bar(lane, i).key, 83) << i;
    SPC_events_enable(false);
}

} // namespace
