// The demo's song notation and the sequence data it turns into.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/demo/driver.h"
#include "tools/demo/samples.h"
#include "tools/demo/song.h"

namespace {

// Checks the song from its text notation down to the finished sequence: note names become MIDI
// numbers, MIDI numbers become pitch table indices that depend on the length of a sample's cycle,
// and bars of text become one byte per step. The last test takes the complete demo song and checks
// that its rows refer only to patterns and chords that exist, and that the loop is long and busy
// enough.
TEST(DemoSong, NoteNames)
{
    struct Case {
        const char *name;
        int midi;
    };
    // A number is 12 * (octave + 1) plus the semitone, so C4 is 60. B9 gives 131: the result is
    // not limited to MIDI's 127. Anything without exactly one octave digit gives -1.
    for (const Case c : {Case{"C4", 60}, Case{"A4", 69}, Case{"G#3", 56}, Case{"Bb4", 70},
                         Case{"C0", 12}, Case{"B9", 131}, Case{"c5", 72}, Case{"H4", -1},
                         Case{"C", -1}, Case{"C#", -1}, Case{"C44", -1}, Case{"-", -1},
                         Case{"", -1}})
        EXPECT_EQ(parse_note(c.name), c.midi) << "'" << c.name << "'";
}

TEST(DemoSong, PitchTableAndSampleOctaves)
{
    const std::vector<uint16_t> t = pitch_table();
    ASSERT_EQ(t.size(), size_t(PITCH_TABLE_SIZE));
    // A4 on a 32-sample cycle: 440 / 1000 of $1000.
    EXPECT_EQ(t[57], 1802);
    // Equal neighbours are allowed because the entries at the top are held at the same limit.
    for (size_t k = 1; k < t.size(); k++)
        EXPECT_GE(t[k], t[k - 1]) << k;
    EXPECT_EQ(t.back(), 0x3FFF) << "the top notes are limited to the register's range";
    // Longer cycles need a higher pitch register for the same note.
    EXPECT_EQ(note_index(69, LEAD_PERIOD), 57);
    // One octave is 12 entries, so indices 57, 69 and 81 for the same A4 mean that each cycle here
    // is twice as long as the one before.
    EXPECT_EQ(note_index(69, PAD_PERIOD), 69);
    EXPECT_EQ(note_index(69, BASS_PERIOD), 81);
    // Indices 0 and 1 are the hold and release codes, never notes.
    EXPECT_EQ(note_index(13, LEAD_PERIOD), -1);
    EXPECT_EQ(note_index(14, LEAD_PERIOD), 2);
    EXPECT_EQ(note_index(140, LEAD_PERIOD), -1);
}

TEST(DemoSong, MelodyAndDrumNotation)
{
    std::vector<uint8_t> p;
    std::string err;
    ASSERT_TRUE(parse_melody("A4 - - . C5 - - - - - - - - - - .", LEAD_PERIOD, p, err)) << err;
    EXPECT_EQ(p, (std::vector<uint8_t>{57, 0, 0, 1, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // Each drum has its own bit: K is 1, S is 2, h is 4 and o is 8, so Kh is 5 and KSho is 15. The
    // vector still holds the melody, so this also shows that parsing replaces the old contents.
    ASSERT_TRUE(parse_drums("K - h - S - h K Kh - o - S - KSho -", p, err)) << err;
    EXPECT_EQ(p, (std::vector<uint8_t>{1, 0, 4, 0, 2, 0, 4, 1, 5, 0, 8, 0, 2, 0, 15, 0}));

    struct Bad {
        const char *text;
        bool drums;
    };
    for (const Bad b : {Bad{"A4 - -", false},                             // too short
                        Bad{"A4 - - - - - - - - - - - - - - - -", false}, // too long
                        Bad{"A4 - - X4 - - - - - - - - - - - -", false},  // bad note
                        Bad{"C0 - - - - - - - - - - - - - - -", false},   // below the table
                        Bad{"K - - - - - - - - - - - - - - x", true}}) {
        // Cleared for each case so that a message left by an earlier one cannot pass for this
        // one's.
        err.clear();
        const bool ok =
            b.drums ? parse_drums(b.text, p, err) : parse_melody(b.text, LEAD_PERIOD, p, err);
        EXPECT_FALSE(ok) << b.text;
        EXPECT_FALSE(err.empty()) << b.text;
    }
}

TEST(DemoSong, SequenceIsConsistent)
{
    const Song s = make_demo_song();
    ASSERT_TRUE(s.errors.empty()) << s.errors[0];
    ASSERT_FALSE(s.rows.empty());
    EXPECT_GE(s.loop_row, 0);
    EXPECT_LT(s.loop_row, int(s.rows.size()));
    EXPECT_LE(s.rows.size(), 32u) << "row offsets must fit in a byte";
    for (const auto *track : {&s.lead, &s.bass, &s.drums})
        for (const auto &pattern : *track)
            EXPECT_EQ(pattern.size(), size_t(STEPS_PER_BAR));
    // Values below EVT_FIRST_NOTE are the hold and release codes, which have no place in a chord.
    for (const auto &chord : s.chords)
        for (uint8_t n : chord)
            EXPECT_GE(n, EVT_FIRST_NOTE);
    for (size_t r = 0; r < s.rows.size(); r++) {
        const SongRow &row = s.rows[r];
        EXPECT_LT(row.lead, s.lead.size()) << "row " << r;
        EXPECT_LT(row.bass, s.bass.size()) << "row " << r;
        EXPECT_LT(row.drums, s.drums.size()) << "row " << r;
        EXPECT_LT(row.chord_a, s.chords.size()) << "row " << r;
        EXPECT_TRUE(row.chord_b == CHORD_HOLD || row.chord_b < s.chords.size()) << "row " << r;
    }
    // Every looped bar has a melody and drums; the loop is at least 30 s.
    for (size_t r = size_t(s.loop_row); r < s.rows.size(); r++) {
        int notes = 0, hits = 0;
        for (uint8_t b : s.lead[s.rows[r].lead])
            notes += b >= EVT_FIRST_NOTE;
        // Counts steps with a hit and not single drums: a step with K and h together adds one.
        for (uint8_t b : s.drums[s.rows[r].drums])
            hits += b != 0;
        EXPECT_GT(notes, 2) << "row " << r;
        EXPECT_GT(hits, 4) << "row " << r;
    }
    // The timer runs at 8000 Hz. A bar of 16 steps, 6 ticks each, at 20 ms a tick lasts 1.92 s, so
    // 30 s takes at least 16 looped rows.
    const double bar_seconds = STEPS_PER_BAR * TICKS_PER_STEP * TIMER_TARGET / 8000.0;
    EXPECT_GE((s.rows.size() - size_t(s.loop_row)) * bar_seconds, 30.0);
}

} // namespace
