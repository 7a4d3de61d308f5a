/*
 * Turns note and drum text into step bytes and builds the demo song's tables from them. Text is
 * split into tokens, note names become MIDI numbers, and those are shifted into pitch-table
 * indices to suit the cycle length of the sample that will play them. The song builder collects
 * patterns and chords in lists, and its rows refer to them by list index. Problems are gathered in
 * the song's error list instead of stopping the build, so a caller must check that list before
 * using the result.
 */
#include "tools/demo/song.h"

#include <cctype>
#include <cmath>
#include <sstream>

#include "tools/demo/samples.h"

namespace {

std::vector<std::string> tokens(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> t;
    std::string w;
    while (in >> w)
        t.push_back(w);
    return t;
}

// Chords of the tune, voiced for the pad in close position around middle C.
struct ChordDef {
    const char *name;
    const char *notes[3];
};

// The position in this array is the chord byte stored in the song rows, so the order must match
// the enum in make_demo_song.
const ChordDef kChords[] = {
    {"Fmaj7", {"A3", "C4", "E4"}}, // 0
    {"G", {"B3", "D4", "G4"}},     // 1
    {"Em7", {"G3", "B3", "D4"}},   // 2
    {"Am7", {"G3", "C4", "E4"}},   // 3
    {"Dm7", {"F3", "A3", "C4"}},   // 4
    {"Cmaj7", {"G3", "B3", "E4"}}, // 5
    {"Am", {"A3", "C4", "E4"}},    // 6
    {"E", {"G#3", "B3", "E4"}},    // 7
};

// The bass line: a root-root-root-octave figure that answers the kick,
// with the fifth as a pick-up; the second half may change root.
std::string bass_bar(const char *first, const char *second)
{
    const int a = parse_note(first), b = parse_note(second);
    // Turns a MIDI number back into a name parse_note accepts: 41 gives names[5] and octave 41 /
    // 12 - 1 = 2, so "F2".
    auto n = [](int m) {
        static const char *names[] = {"C", "C#", "D", "D#", "E", "F",
                                      "F#", "G", "G#", "A", "A#", "B"};
        return std::string(names[m % 12]) + std::to_string(m / 12 - 1);
    };
    // Fills exactly 16 steps, with the second root taking over at step 8, where chord_b starts.
    // With F2 for both roots the notes are F2, F2, F2, then F3 (b + 12), F2 and C3 (b + 7).
    return n(a) + " - . " + n(a) + " - . " + n(a) + " . " + n(b + 12) + " - . " + n(b) +
           " - . " + n(b + 7) + " .";
}

std::string held_bass(const char *root)
{
    // The release on the last step ends the note before the next bar begins.
    return std::string(root) + " - - - - - - - - - - - - - - .";
}

// Reads as all holds in a melody and as all empty steps in a drum pattern, so the intro uses it
// for both.
const char *const kSilent = "- - - - - - - - - - - - - - - -";

} // namespace

std::vector<uint16_t> pitch_table()
{
    std::vector<uint16_t> t(PITCH_TABLE_SIZE);
    for (int k = 0; k < PITCH_TABLE_SIZE; k++) {
        // Index k is MIDI note k + 12, and MIDI 69 is A4 at 440 Hz. Index 57 therefore gives 440
        // Hz and a pitch of 4096 * 0.44, rounded to 1802.
        const double hz = 440.0 * std::pow(2.0, (k + 12 - 69) / 12.0);
        long p = std::lround(4096.0 * hz / 1000.0);
        // The pitch register holds 14 bits. From index 96 (MIDI 108, about 4186 Hz) the formula
        // exceeds that, so those entries all become $3FFF.
        t[size_t(k)] = uint16_t(std::min(std::max(p, 1L), 0x3FFFL));
    }
    return t;
}

int note_index(int midi, int period)
{
    int octave_up = 0;
    // Each doubling of the cycle length sounds an octave lower at the same pitch value, so the
    // index rises by 12 to make up for it. C4 (60) is index 48 at period 32 and 60 at period 64;
    // F2 (41) at period 128 is 53.
    for (int p = period; p > LEAD_PERIOD; p /= 2)
        octave_up++;
    const int k = midi - 12 + 12 * octave_up;
    // Indices 0 and 1 are refused because those bytes mean hold and release in a pattern.
    return k >= EVT_FIRST_NOTE && k < PITCH_TABLE_SIZE ? k : -1;
}

int parse_note(const std::string &name)
{
    // Semitones above C, because octave numbers change at C and not at A.
    static const int base[] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    if (name.size() < 2)
        return -1;
    const char letter = char(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter < 'A' || letter > 'G')
        return -1;
    int semi = base[letter - 'A'];
    size_t i = 1;
    if (name[i] == '#') {
        semi++;
        i++;
    } else if (name[i] == 'b') {
        semi--;
        i++;
    }
    // Exactly one digit must remain after the letter and accidental. For "C#" the length test
    // fails first, so the name is not read past its end.
    if (i + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[i])))
        return -1;
    // Octave -1 starts at MIDI 0, hence the + 1: "G#3" is 4 * 12 + 8 = 56, and "Bb4" is 5 * 12 +
    // 10 = 70.
    return (name[i] - '0' + 1) * 12 + semi;
}

bool parse_melody(const std::string &text, int period, std::vector<uint8_t> &out,
                  std::string &err)
{
    const std::vector<std::string> t = tokens(text);
    // A wrong step count leaves out as it was, while a bad token found later leaves the steps
    // converted before it.
    if (t.size() != STEPS_PER_BAR) {
        err = "'" + text + "': " + std::to_string(t.size()) + " steps, not 16";
        return false;
    }
    out.clear();
    for (const std::string &w : t) {
        if (w == "-") {
            out.push_back(EVT_HOLD);
        } else if (w == ".") {
            out.push_back(EVT_OFF);
        } else {
            const int k = note_index(parse_note(w), period);
            if (k < 0) {
                err = "'" + text + "': bad or unplayable note '" + w + "'";
                return false;
            }
            out.push_back(uint8_t(k));
        }
    }
    return true;
}

bool parse_drums(const std::string &text, std::vector<uint8_t> &out, std::string &err)
{
    const std::vector<std::string> t = tokens(text);
    if (t.size() != STEPS_PER_BAR) {
        err = "'" + text + "': " + std::to_string(t.size()) + " steps, not 16";
        return false;
    }
    out.clear();
    for (const std::string &w : t) {
        uint8_t bits = 0;
        if (w != "-") {
            // Letters in one token combine, so "Kh" gives 1 | 4 = 5. A dash counts as empty only
            // when it is the whole token.
            for (char c : w) {
                switch (c) {
                case 'K': bits |= DRUM_KICK; break;
                case 'S': bits |= DRUM_SNARE; break;
                case 'h': bits |= DRUM_HAT; break;
                case 'o': bits |= DRUM_OPEN_HAT; break;
                default: err = "'" + text + "': bad drum '" + w + "'"; return false;
                }
            }
        }
        out.push_back(bits);
    }
    return true;
}

Song make_demo_song()
{
    Song song;
    std::string err;

    // Parses one pattern into its list (period 0: drums). A bad pattern is
    // recorded as an error but still added, so later indices stay right.
    auto add = [&](const char *part, std::vector<std::vector<uint8_t>> &list,
                   const std::string &text, int period) {
        std::vector<uint8_t> p;
        bool ok = period ? parse_melody(text, period, p, err) : parse_drums(text, p, err);
        if (!ok)
            song.errors.push_back(part + (" " + err));
        list.push_back(p);
        // The index of the pattern just added is what a song row stores, so it has to fit in a
        // byte.
        return uint8_t(list.size() - 1);
    };
    // The period passed here must be that of the sample the part plays, or the notes come out in
    // the wrong octave.
    auto add_lead = [&](const std::string &text) { return add("lead", song.lead, text, LEAD_PERIOD); };
    auto add_bass = [&](const std::string &text) { return add("bass", song.bass, text, BASS_PERIOD); };
    auto add_drums = [&](const std::string &text) { return add("drums", song.drums, text, 0); };

    for (const ChordDef &c : kChords) {
        std::array<uint8_t, 3> notes{};
        for (int i = 0; i < 3; i++) {
            const int k = note_index(parse_note(c.notes[i]), PAD_PERIOD);
            if (k < 0)
                song.errors.push_back(std::string("chord ") + c.name + ": bad note");
            // A bad note falls back to the lowest playable index, so the chord keeps its place in
            // the list and later chord numbers stay right.
            notes[size_t(i)] = uint8_t(k < 0 ? EVT_FIRST_NOTE : k);
        }
        song.chords.push_back(notes);
    }
    enum { FMAJ7, G, EM7, AM7, DM7, CMAJ7, AM, E };
    const uint8_t H = CHORD_HOLD;

    const uint8_t no_lead = add_lead(kSilent);
    const uint8_t no_drums = add_drums(kSilent);
    const uint8_t count_in = add_drums("- - h - - - h - - - h - S - S S");
    const uint8_t beat_a = add_drums("K - h - S - h K K - h - S - o -");
    const uint8_t beat_b = add_drums("K - h - S - h - K - h K S - h h");
    const uint8_t fill = add_drums("K - h - S - h - K - S - S S S S");

    auto row = [&](uint8_t lead, uint8_t bass, uint8_t drums, uint8_t a, uint8_t b) {
        song.rows.push_back({lead, bass, drums, a, b});
    };

    // Intro: pad and bass alone, then the hats count in. Played once.
    row(no_lead, add_bass(held_bass("F2")), no_drums, FMAJ7, H);
    row(no_lead, add_bass(held_bass("G2")), count_in, G, H);
    // Two rows exist at this point, so the loop returns to row 2 and skips the intro.
    song.loop_row = int(song.rows.size());

    // One bar each: melody, bass roots of the two halves, drums, chords.
    auto bar = [&](const char *melody, const char *root_a, const char *root_b, uint8_t drums,
                   uint8_t chord_a, uint8_t chord_b) {
        // The two calls append to different lists, so the order in which they are evaluated does
        // not affect the indices.
        row(add_lead(melody), add_bass(bass_bar(root_a, root_b)), drums, chord_a, chord_b);
    };

    // First half: the tune stated low.
    bar("A5 - - G5 E5 - - - C5 - D5 - E5 - - .", "F2", "F2", beat_a, FMAJ7, H);
    bar("D5 - - - - . B4 - D5 - G5 - - - . .", "G2", "G2", beat_b, G, H);
    bar("G5 - - A5 B5 - - - A5 - G5 - E5 - - .", "E2", "E2", beat_a, EM7, H);
    bar("G5 - E5 - C5 - - - - . D5 - E5 - - .", "A2", "A2", beat_b, AM7, H);
    bar("F5 - - E5 D5 - - - A4 - C5 - D5 - - .", "D2", "D2", beat_a, DM7, H);
    bar("B4 - - - D5 - G5 - F5 - - - D5 - - .", "G2", "G2", beat_b, G, H);
    bar("E5 - - - - . G5 - B5 - - - A5 - G5 -", "C2", "C2", beat_a, CMAJ7, H);
    bar("A5 - - - - - . . . . E5 - C6 - B5 -", "A2", "A2", fill, AM, H);

    // Second half: the answer, an octave's reach higher, the pad pulsing on
    // every half bar, ending on E.
    bar("A5 - C6 - E6 - - - D6 - C6 - A5 - - .", "F2", "F2", beat_a, FMAJ7, FMAJ7);
    bar("B5 - - . G5 - B5 - D6 - - - - . C6 -", "G2", "G2", beat_b, G, G);
    bar("B5 - - - - . G5 - E5 - G5 - B5 - D6 -", "E2", "E2", beat_a, EM7, EM7);
    bar("C6 - - - B5 - A5 - G5 - - - E5 - - .", "A2", "A2", beat_b, AM7, AM7);
    bar("F5 - A5 - C6 - - - D6 - - - C6 - A5 -", "D2", "D2", beat_a, DM7, DM7);
    bar("B5 - - A5 G5 - - - F5 - G5 - D5 - - .", "G2", "G2", beat_b, G, G);
    bar("E5 - - - G5 - C6 - B5 - - - - . G5 -", "C2", "C2", beat_a, CMAJ7, CMAJ7);
    // The bass root moves with the chord: from step 8 it plays E3, E2 and B2 under the E chord.
    bar("A5 - - - F5 - D5 - G#5 - - - B5 - G#5 -", "D2", "E2", fill, DM7, E);

    return song;
}
