// auralens-render --events and --midi on a fixture tune with known notes,
// in both models: the table lists exactly the tune's events, and the MIDI
// file, read back with an independent reader, holds exactly its notes,
// bends, volumes and programs.
// The fixtures name registers with a using-directive; they come before the
// MIDI reader's headers, which bring in another DIR.
#include "notes_fixture.h"
#include "temp_dir.h"
#include "run_command.h"
#include "tools/event_rows.h"
#include "tune/midi_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <smf.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kBuild = AURALENS_BUILD_DIR;

// Notes of the fixture's sources at pitch $1000: 1000 Hz and 500 Hz (the
// one-shot is too short to measure and counts as C4: its row says so).
const double kBase0 = 69 + 12 * std::log2(1000.0 / 440.0);
const double kBase1 = kBase0 - 12;

const char *const kHeader =
    "time_s\tsample\tvoice\tevent\tregister\tvalue\tpitch\tsource\tnote\tcents";

double at_pitch(double base, unsigned pitch) { return base + 12 * std::log2(pitch / 4096.0); }

struct Row {
    double seconds;
    long sample;
    std::string voice, event, reg, value, pitch, source, note, cents;
};

std::vector<Row> read_rows(const std::string &text, std::string *header)
{
    std::vector<Row> rows;
    std::istringstream in(text);
    std::string line;
    std::getline(in, *header);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        Row r;
        std::string s, t;
        std::getline(f, s, '\t');
        std::getline(f, t, '\t');
        r.seconds = std::stod(s);
        r.sample = std::stol(t);
        std::getline(f, r.voice, '\t');
        std::getline(f, r.event, '\t');
        std::getline(f, r.reg, '\t');
        std::getline(f, r.value, '\t');
        std::getline(f, r.pitch, '\t');
        std::getline(f, r.source, '\t');
        std::getline(f, r.note, '\t');
        std::getline(f, r.cents, '\t');
        rows.push_back(r);
    }
    return rows;
}

struct Expected {
    int tick;
    const char *voice, *event, *reg, *value, *pitch, *source, *note, *cents;
};

// Every row the fixture gives (writes that change nothing are not rows).
const Expected kRows[] = {
    {1, "0", "key-on", "KON", "$01", "$1000", "0", "B5", "+21"},
    {3, "1", "write", "SRCN", "$01", "-", "-", "-", "-"},
    {3, "1", "write", "PITCHH", "$08", "-", "-", "-", "-"},
    {3, "1", "key-on", "KON", "$02", "$0800", "1", "B3", "+21"},
    {6, "0", "write", "PITCHL", "$80", "-", "-", "-", "-"},
    {8, "0", "write", "PITCHL", "$00", "-", "-", "-", "-"},
    {8, "0", "write", "PITCHH", "$11", "-", "-", "-", "-"},
    {10, "0", "write", "VOLL", "$30", "-", "-", "-", "-"},
    {10, "0", "write", "VOLR", "$30", "-", "-", "-", "-"},
    {12, "0", "write", "PITCHH", "$18", "-", "-", "-", "-"},
    {15, "0", "key-off", "KOFF", "$01", "-", "-", "-", "-"},
    {18, "1", "key-off", "KOFF", "$02", "-", "-", "-", "-"},
    {20, "1", "write", "SRCN", "$02", "-", "-", "-", "-"},
    {20, "1", "write", "PITCHH", "$10", "-", "-", "-", "-"},
    {20, "1", "key-on", "KON", "$02", "$1000", "2", "C4", "+0"},
    {20, "1", "silent", "ENVX", "$00", "-", "-", "-", "-"},
    {25, "0", "write", "VOLL", "$60", "-", "-", "-", "-"},
    {25, "0", "write", "VOLR", "$60", "-", "-", "-", "-"},
    {25, "0", "write", "PITCHH", "$0C", "-", "-", "-", "-"},
    {25, "0", "key-on", "KON", "$01", "$0C00", "0", "F#5", "+23"},
    {28, "0", "key-on", "KON", "$01", "$0C00", "0", "F#5", "+23"},
    {30, "1", "write", "SRCN", "$01", "-", "-", "-", "-"},
    {30, "1", "key-on", "KON", "$02", "$0800", "1", "B3", "+21"},
    {30, "1", "write", "PITCHH", "$08", "-", "-", "-", "-"},
    {31, "1", "key-off", "KOFF", "$02", "-", "-", "-", "-"},
    {32, "0", "key-off", "KOFF", "$01", "-", "-", "-", "-"},
};

// A note as the MIDI file holds it.
struct Note {
    int voice;
    long on, off; // ticks
    int key, velocity;
};

struct Midi {
    bool loaded = false;
    int format = -1, ppqn = 0, tracks = 0;
    int tempo = 0;
    std::vector<std::string> names;
    std::vector<Note> notes;
    // Per voice, in order: (tick, value).
    std::map<int, std::vector<std::pair<long, int>>> bends, volumes, programs;
    std::map<int, std::vector<std::pair<int, int>>> controls; // (controller, value) at tick 0
};

Midi read_midi(const std::string &path)
{
    Midi m;
    smf_t *smf = smf_load(path.c_str());
    if (!smf)
        return m;
    m.loaded = true;
    m.format = smf->format;
    m.ppqn = smf->ppqn;
    m.tracks = smf->number_of_tracks;
    for (int t = 1; t <= smf->number_of_tracks; t++) {
        smf_track_t *track = smf_get_track_by_number(smf, t);
        std::map<int, Note> held;
        std::string name;
        for (int n = 1; n <= track->number_of_events; n++) {
            smf_event_t *e = smf_track_get_event_by_number(track, n);
            const unsigned char *b = e->midi_buffer;
            const long tick = e->time_pulses;
            if (smf_event_is_metadata(e)) {
                if (b[1] == 0x03) {
                    char *text = smf_event_extract_text(e);
                    name = text ? text : "";
                    free(text);
                } else if (b[1] == 0x51) {
                    m.tempo = b[3] << 16 | b[4] << 8 | b[5];
                }
                continue;
            }
            const int voice = b[0] & 0x0F;
            switch (b[0] & 0xF0) {
            case 0x90:
                if (b[2] > 0) {
                    held[b[1]] = Note{voice, tick, -1, b[1], b[2]};
                    break;
                }
                [[fallthrough]];
            case 0x80: {
                auto it = held.find(b[1]);
                if (it != held.end()) {
                    it->second.off = tick;
                    m.notes.push_back(it->second);
                    held.erase(it);
                }
                break;
            }
            case 0xE0: m.bends[voice].push_back({tick, b[1] | b[2] << 7}); break;
            case 0xC0: m.programs[voice].push_back({tick, b[1]}); break;
            case 0xB0:
                if (tick == 0)
                    m.controls[voice].push_back({b[1], b[2]});
                if (b[1] == 7)
                    m.volumes[voice].push_back({tick, b[2]});
                break;
            default: break;
            }
        }
        for (auto &h : held)
            m.notes.push_back(h.second); // never ended: off stays -1
        m.names.push_back(name);
    }
    smf_delete(smf);
    return m;
}

int bend_of(double semitones) { return 8192 + int(std::lround(semitones / 2 * 8192)); }

long ticks_of(long samples) { return (samples * 3 + 50) / 100; }

class RenderNotes : public ::testing::TestWithParam<bool> {
protected:
    TempDir tmp{"notes"};
    std::string dir = tmp.path;
    bool accurate() const { return GetParam(); }
    command_result render(const std::string &spc, const std::string &args)
    {
        return run_program("auralens-render",
                           (accurate() ? "--accurate " : "") + args + " " + shell_quote(spc) +
                               " " + shell_quote(dir + "/out.wav"),
                           program_options().errors_to(dir + "/err"));
    }
    // Samples an event may come after the tick that its step waits for:
    // the program's few instructions, and in the hardware model the poll.
    long slack() const { return accurate() ? 8 : 2; }
};

TEST_P(RenderNotes, TableListsExactlyTheTunesEvents)
{
    const std::string spc = dir + "/notes.spc";
    ASSERT_TRUE(notes_fixture::tune().save(spc));
    ASSERT_EQ(render(spc, "--seconds 0.5 --events " + shell_quote(dir + "/n.tsv")).status, 0)
        << read_file(dir + "/err");
    std::string header;
    const std::vector<Row> rows = read_rows(read_file(dir + "/n.tsv"), &header);
    EXPECT_EQ(header, kHeader);
    ASSERT_EQ(rows.size(), std::size(kRows));
    long last = 0;
    for (size_t i = 0; i < rows.size(); i++) {
        const Row &r = rows[i];
        const Expected &x = kRows[i];
        SCOPED_TRACE("row " + std::to_string(i + 2));
        EXPECT_EQ(r.voice, x.voice);
        EXPECT_EQ(r.event, x.event);
        EXPECT_EQ(r.reg, x.reg);
        EXPECT_EQ(r.value, x.value);
        EXPECT_EQ(r.pitch, x.pitch);
        EXPECT_EQ(r.source, x.source);
        EXPECT_EQ(r.note, x.note);
        EXPECT_EQ(r.cents, x.cents);
        // In the hardware model the prescaler's first tick comes in the
        // first cycle after the load, so the timer's n-th step falls 127
        // cycles (4 windows) before n * 10240.
        const long tick = long(x.tick) * notes_fixture::TICK_SAMPLES - (accurate() && x.tick ? 4 : 0);
        if (r.event == "silent") {
            // The one-shot ends by itself: in the hardware model within
            // its two blocks, in the default one by the batch's end.
            EXPECT_GT(r.sample, tick);
            EXPECT_LE(r.sample, tick + (accurate() ? 64 : notes_fixture::TICK_SAMPLES + slack()));
        } else {
            EXPECT_GE(r.sample, tick);
            EXPECT_LE(r.sample, tick + slack());
        }
        EXPECT_NEAR(r.seconds, r.sample / 32000.0, 1e-6);
        EXPECT_GE(r.sample, last) << "rows in time order";
        last = r.sample;
    }
}

TEST_P(RenderNotes, MidiFileHoldsExactlyTheNotesBendsAndVolumes)
{
    const std::string spc = dir + "/notes.spc";
    ASSERT_TRUE(notes_fixture::tune().save(spc));
    ASSERT_EQ(render(spc, "--seconds 0.5 --midi-tempo 120 --drums off --events " + shell_quote(dir + "/n.tsv") +
                              " --midi " + shell_quote(dir + "/n.mid"))
                  .status,
              0)
        << read_file(dir + "/err");
    const Midi m = read_midi(dir + "/n.mid");
    ASSERT_TRUE(m.loaded);
    EXPECT_EQ(m.format, 1);
    EXPECT_EQ(m.ppqn, 480);
    EXPECT_EQ(m.tempo, 500000);
    ASSERT_EQ(m.tracks, 9);
    EXPECT_EQ(m.names[1], "Voice 0");
    EXPECT_EQ(m.names[8], "Voice 7");
    // Every voice sets its bend range to two semitones (registered
    // parameter 0), then closes the parameter.
    for (int v = 0; v < 8; v++) {
        const std::vector<std::pair<int, int>> rpn = {{101, 0}, {100, 0}, {6, 2}, {38, 0},
                                                      {101, 127}, {100, 127}};
        ASSERT_GE(m.controls.at(v).size(), rpn.size());
        EXPECT_TRUE(std::equal(rpn.begin(), rpn.end(), m.controls.at(v).begin())) << v;
    }

    // The key-on times as the table gives them, for the expected ticks.
    std::string header;
    const std::vector<Row> rows = read_rows(read_file(dir + "/n.tsv"), &header);
    ASSERT_EQ(rows.size(), std::size(kRows));
    auto t = [&](size_t row) { return ticks_of(rows[row].sample); };
    // The note that slides past the bend range at tick 12 is split there;
    // the write's own time is row 9.
    // Velocity is the envelope's target: the top for these ADSR notes.
    const std::vector<Note> want = {
        {0, t(0), t(9), 83, 127},   {0, t(9), t(10), 90, 127}, {0, t(19), t(20), 78, 127},
        {0, t(20), t(25), 78, 127}, {1, t(3), t(11), 59, 127}, {1, t(14), t(15), 60, 127},
        {1, t(22), t(24), 59, 127},
    };
    ASSERT_EQ(m.notes.size(), want.size());
    for (const Note &w : want) {
        bool found = false;
        for (const Note &n : m.notes)
            found |= n.voice == w.voice && n.on == w.on && n.off == w.off && n.key == w.key &&
                     n.velocity == w.velocity;
        EXPECT_TRUE(found) << "voice " << w.voice << " key " << w.key << " ticks " << w.on << "-"
                           << w.off;
    }

    // Bends: each note's offset from its key at the start, the slide's
    // two steps within the range, the new note's offset. The notes at
    // $0C00 lie as far from their key as the one before: no bend is sent.
    ASSERT_NEAR(at_pitch(kBase0, 0x0C00) - 78, at_pitch(kBase0, 0x1800) - 90, 1e-9);
    const std::vector<std::pair<long, int>> bends0 = {
        {t(0), bend_of(kBase0 - 83)},
        {t(4), bend_of(at_pitch(kBase0, 0x1080) - 83)},
        {t(5), bend_of(at_pitch(kBase0, 0x1100) - 83)},
        {t(9), bend_of(at_pitch(kBase0, 0x1800) - 90)},
    };
    ASSERT_EQ(m.bends.at(0).size(), bends0.size());
    for (size_t i = 0; i < bends0.size(); i++) {
        EXPECT_EQ(m.bends.at(0)[i].first, bends0[i].first) << i;
        EXPECT_NEAR(m.bends.at(0)[i].second, bends0[i].second, 1) << i;
    }
    // Voice 1's last note takes the pitch written after its key-on: no
    // bend of its own on the way.
    ASSERT_EQ(m.bends.at(1).size(), 3u);
    EXPECT_NEAR(m.bends.at(1)[0].second, bend_of(at_pitch(kBase1, 0x0800) - 59), 1);
    EXPECT_EQ(m.bends.at(1)[1], (std::pair<long, int>{t(14), 8192}));
    EXPECT_EQ(m.bends.at(1)[2].first, t(22));
    EXPECT_NEAR(m.bends.at(1)[2].second, bend_of(at_pitch(kBase1, 0x0800) - 59), 1);

    // Channel volume: the voice's volume through the square law
    // (127 sqrt(v / 128)), from the start, with the volume writes, and
    // again when the next note starts at the old volume.
    const std::vector<std::pair<long, int>> vol0 = {{0, 127}, {t(0), 110}, {t(8), 78}, {t(19), 110}};
    EXPECT_EQ(m.volumes.at(0), vol0);
    // Programs: the source of each note, sent when it changes.
    EXPECT_EQ(m.programs.at(0), (std::vector<std::pair<long, int>>{{t(0), 0}}));
    EXPECT_EQ(m.programs.at(1),
              (std::vector<std::pair<long, int>>{{t(3), 1}, {t(14), 2}, {t(22), 1}}));
}

TEST_P(RenderNotes, TuneThatKeysNothingGivesEmptyValidFiles)
{
    const std::string spc = dir + "/silent.spc";
    ASSERT_TRUE(notes_fixture::silent_tune().save(spc));
    ASSERT_EQ(render(spc, "--seconds 0.3 --events " + shell_quote(dir + "/s.tsv") + " --midi " +
                              shell_quote(dir + "/s.mid"))
                  .status,
              0)
        << read_file(dir + "/err");
    EXPECT_EQ(read_file(dir + "/s.tsv"), std::string(kHeader) + "\n");
    const Midi m = read_midi(dir + "/s.mid");
    ASSERT_TRUE(m.loaded);
    EXPECT_EQ(m.tracks, 9);
    EXPECT_TRUE(m.notes.empty());
    EXPECT_TRUE(m.bends.empty());
    EXPECT_TRUE(m.programs.empty());
}

INSTANTIATE_TEST_SUITE_P(BothModels, RenderNotes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return i.param ? std::string("Accurate") : std::string("Default");
                         });

TEST(MidiTracks, AFullFileKeepsWholeNotesAndStaysValid)
{
    // Room for 8 set-up events per voice and a few notes of voice 0.
    MidiTracks tracks("cap", 8 * 8 + 10);
    auto act = [](uint8_t kind, uint64_t time, int key) {
        SpcNoteAction a{};
        a.kind = kind;
        a.time = time;
        a.key = key;
        a.velocity = 100;
        return a;
    };
    for (int n = 0; n < 20; n++) {
        tracks.add(act(SpcNoteAction::START, uint64_t(n) * 1000, 60 + n));
        tracks.add(act(SpcNoteAction::END, uint64_t(n) * 1000 + 500, 60 + n));
    }
    EXPECT_GT(tracks.dropped(), 0u);
    TempDir tmp("midi-cap");
    const std::vector<uint8_t> bytes = tracks.file(40000);
    const std::string path = tmp.path + "/cap.mid";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
    const Midi m = read_midi(path);
    ASSERT_TRUE(m.loaded);
    // The notes kept are the first ones, each with its note-off.
    ASSERT_FALSE(m.notes.empty());
    EXPECT_LT(m.notes.size(), 20u);
    for (size_t i = 0; i < m.notes.size(); i++) {
        EXPECT_EQ(m.notes[i].key, 60 + int(i));
        EXPECT_EQ(m.notes[i].on, ticks_of(long(i) * 1000));
        EXPECT_EQ(m.notes[i].off, ticks_of(long(i) * 1000 + 500));
    }
}

// Many key-on rows waiting for their notes at once (a driver that keys a
// voice every few instructions): each row costs the same few steps however
// many wait, and the rows still come out in order with their own notes.
TEST(EventRows, CostStaysLinearInTheRowsWaiting)
{
    for (int n : {1000, 8000}) {
        EventRows rows;
        std::string text;
        for (int i = 0; i < n; i++) {
            rows.add("on" + std::to_string(i), i % 8, "");
            rows.add("w" + std::to_string(i), -1, "x");
        }
        for (int i = 0; i < n; i++)
            rows.known(i % 8, "n" + std::to_string(i));
        rows.flush(false, "-", text);
        EXPECT_LE(rows.steps(), uint64_t(5 * n)) << n;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * n);
        EXPECT_EQ(text.substr(0, 16), "on0\tn0\nw0\tx\non1\t");
        const std::string last = "\non" + std::to_string(n - 1) + "\tn" + std::to_string(n - 1) + "\n";
        EXPECT_NE(text.find(last), std::string::npos) << n;
    }
}

// Rows still waiting hold back those after them until the end; beyond the
// cap rows are counted, not kept.
TEST(EventRows, WaitingRowsHoldBackTheRestAndTheCapHolds)
{
    EventRows rows(4);
    std::string text;
    rows.add("a", -1, "1");
    rows.add("b", 3, "");
    rows.add("c", -1, "2");
    rows.flush(false, "-", text);
    EXPECT_EQ(text, "a\t1\n");
    rows.add("d", 3, "");
    rows.add("e", -1, "3");
    rows.add("f", -1, "4");
    EXPECT_EQ(rows.left_out(), 2u);
    rows.known(3, "b3");
    rows.flush(false, "-", text);
    EXPECT_EQ(text, "a\t1\nb\tb3\nc\t2\n");
    rows.flush(true, "-", text);
    EXPECT_EQ(text, "a\t1\nb\tb3\nc\t2\nd\t-\n");
}

// The flood through the renderer: every key-on is a row with its note.
TEST(RenderNotesOptions, KeyOnFloodGivesEveryRow)
{
    TempDir tmp("notes-flood");
    const std::string spc = tmp.path + "/flood.spc";
    ASSERT_TRUE(notes_fixture::kon_flood_tune().save(spc));
    const command_result r = run_program(
        "auralens-render", "--seconds 0.2 --events " + shell_quote(tmp.path + "/f.tsv") + " " +
                               shell_quote(spc) + " " + shell_quote(tmp.path + "/o.wav"),
        program_options().errors_to(tmp.path + "/err"));
    ASSERT_EQ(r.status, 0) << read_file(tmp.path + "/err");
    std::string header;
    const std::vector<Row> rows = read_rows(read_file(tmp.path + "/f.tsv"), &header);
    size_t key_ons = 0;
    for (const Row &row : rows) {
        if (row.event != "key-on")
            continue;
        key_ons++;
        ASSERT_NE(row.note, "-") << row.sample;
    }
    EXPECT_GT(key_ons, 100000u); // some 5800 a batch
    EXPECT_EQ(read_file(tmp.path + "/err"), "");
}

// 256 sources with long loops, one estimate each: every key-on has its
// note (the work of each estimate is bounded, see BaseNote tests).
TEST(RenderNotesOptions, LongLoopsGiveEveryKeyOnItsNote)
{
    TempDir tmp("notes-loops");
    const std::string spc = tmp.path + "/loops.spc";
    ASSERT_TRUE(notes_fixture::long_loops_tune().save(spc));
    const command_result r = run_program(
        "auralens-render", "--seconds 0.1 --events " + shell_quote(tmp.path + "/l.tsv") + " " +
                               shell_quote(spc) + " " + shell_quote(tmp.path + "/o.wav"),
        program_options().errors_to(tmp.path + "/err"));
    ASSERT_EQ(r.status, 0) << read_file(tmp.path + "/err");
    std::string header;
    std::map<std::string, int> sources;
    for (const Row &row : read_rows(read_file(tmp.path + "/l.tsv"), &header)) {
        if (row.event != "key-on")
            continue;
        sources[row.source]++;
        EXPECT_EQ(row.note, "B5") << row.source;
    }
    EXPECT_EQ(sources.size(), 256u);
}

TEST(RenderNotesOptions, TableOnStandardOutputKeepsTheSummaryOut)
{
    TempDir tmp("notes-stdout");
    const std::string spc = tmp.path + "/notes.spc";
    ASSERT_TRUE(notes_fixture::tune().save(spc));
    const command_result r = run_program("auralens-render",
                                         "--seconds 0.5 --events - " + shell_quote(spc) + " " +
                                             shell_quote(tmp.path + "/o.wav"),
                                         program_options().errors_to(tmp.path + "/err"));
    ASSERT_EQ(r.status, 0) << read_file(tmp.path + "/err");
    std::string header;
    const std::vector<Row> rows = read_rows(r.out, &header);
    EXPECT_EQ(header, kHeader);
    EXPECT_EQ(rows.size(), std::size(kRows));
    EXPECT_NE(read_file(tmp.path + "/err").find("Known Notes: 0.5 s"), std::string::npos);
}

TEST(RenderNotesOptions, UnwritableNoteFilesFailBeforeRenderingAndLeaveNothing)
{
    TempDir tmp("notes-bad");
    const std::string spc = tmp.path + "/notes.spc";
    ASSERT_TRUE(notes_fixture::tune().save(spc));
    for (const char *opt : {"--events", "--midi"}) {
        const command_result r =
            run_program("auralens-render",
                        std::string("--seconds 0.2 ") + opt + " " +
                            shell_quote(tmp.path + "/missing/x") + " " + shell_quote(spc) + " " +
                            shell_quote(tmp.path + "/out.wav"),
                        program_options().errors_to(tmp.path + "/err"));
        EXPECT_EQ(r.status, 3) << opt;
        EXPECT_NE(read_file(tmp.path + "/err").find("cannot write '" + tmp.path + "/missing/x'"),
                  std::string::npos)
            << read_file(tmp.path + "/err");
        EXPECT_FALSE(file_exists(tmp.path + "/out.wav")) << opt;
    }
}

} // namespace
