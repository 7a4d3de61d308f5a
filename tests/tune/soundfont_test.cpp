// auralens-render --soundfont with --midi on a fixture tune with known
// instruments and envelopes, read back with a reader of our own written
// from the file format and with FluidSynth's loader; MIDI plus SoundFont
// played by FluidSynth against the tune's own dry render, on the fixture
// and on the shared real tunes, beside the bare samples (no envelopes, no
// pan) for comparison.
#include "soundfont_fixture.h"
#include "temp_dir.h"
#include "fluid_compare.h"
#include "run_command.h"
#include "sf2_reader.h"
#include "apu/apu.h"
#include "dsp/brr_sample.h"
#include "spc/spc.h"
#include "spc/spc_events.h"
#include "spc/spc_instruments.h"
#include "spc/spc_notes.h"
#include "tune/instrument_export.h"
#include "tune/midi_file.h"
#include "tune/midi_tempo.h"
#include "tune/soundfont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <sys/stat.h>
#include <map>
#include <set>
#include <tuple>
#include <smf.h>
#include <string>
#include <vector>

namespace {

const std::string kBuild = AURALENS_BUILD_DIR;
const std::string kRenders = std::string(AURALENS_SHARED_DIR) + "/hardware/renders/";

std::vector<uint8_t> bytes_of(const std::string &path)
{
    const std::string s = read_file(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

struct Note {
    int channel, key, velocity;
    double on_s, off_s;
    int track;
};

struct Midi {
    bool loaded = false;
    double bpm = 0;
    std::vector<Note> notes;
    // Per track: (controller, value, seconds).
    std::map<int, std::vector<std::tuple<int, int, double>>> controls;
    // Per track: (bank, program, seconds) at each program change.
    std::map<int, std::vector<std::tuple<int, int, double>>> programs;
};

Midi read_midi(const std::string &path)
{
    Midi m;
    smf_t *smf = smf_load(path.c_str());
    if (!smf)
        return m;
    m.loaded = true;
    for (int t = 1; t <= smf->number_of_tracks; t++) {
        smf_track_t *track = smf_get_track_by_number(smf, t);
        std::map<std::pair<int, int>, Note> held;
        int bank[16] = {};
        for (int n = 1; n <= track->number_of_events; n++) {
            smf_event_t *e = smf_track_get_event_by_number(track, n);
            const unsigned char *b = e->midi_buffer;
            if (smf_event_is_metadata(e)) {
                if (b[1] == 0x51)
                    m.bpm = 60e6 / (b[3] << 16 | b[4] << 8 | b[5]);
                continue;
            }
            const int ch = b[0] & 0x0F;
            switch (b[0] & 0xF0) {
            case 0x90:
                if (b[2] > 0) {
                    held[{ch, b[1]}] = Note{ch, b[1], b[2], e->time_seconds, -1, t - 2};
                    break;
                }
                [[fallthrough]];
            case 0x80: {
                auto it = held.find({ch, b[1]});
                if (it != held.end()) {
                    it->second.off_s = e->time_seconds;
                    m.notes.push_back(it->second);
                    held.erase(it);
                }
                break;
            }
            case 0xB0:
                if (b[1] == 0)
                    bank[ch] = b[2];
                m.controls[t - 2].push_back({b[1], b[2], e->time_seconds});
                break;
            case 0xC0:
                m.programs[t - 2].push_back({ch == 9 ? 128 : bank[ch], b[1], e->time_seconds});
                break;
            default: break;
            }
        }
    }
    smf_delete(smf);
    return m;
}

command_result render(const std::string &spc, const std::string &args, const std::string &dir)
{
    return run_command(kBuild + "/auralens-render " + args + " " + shell_quote(spc) + " " +
                       shell_quote(dir + "/out.wav") + " 2>" + shell_quote(dir + "/err"));
}

// The SoundFont with every envelope made flat: the bare samples.
std::vector<uint8_t> bare(std::vector<uint8_t> sf2)
{
    const sf2_reader::File f = sf2_reader::read(sf2);
    for (size_t at : f.igen_at) {
        const int op = sf2_reader::u16(&sf2[at]);
        int amount;
        switch (op) {
        case 34: case 35: case 36: amount = -12000; break; // attack, hold, decay
        case 37: amount = 0; break;                          // sustain
        case 38: amount = -8359; break;                      // release, 8 ms
        default: continue;
        }
        sf2[at + 2] = uint8_t(amount & 0xFF);
        sf2[at + 3] = uint8_t((amount >> 8) & 0xFF);
    }
    return sf2;
}

bool write_bytes(const std::string &path, const std::vector<uint8_t> &b)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    return fclose(f) == 0 && ok;
}

struct Figures {
    fluid_compare::Likeness before, after;
};

// The tune's dry voices (the hardware model's voice stems added up, no
// echo) against MIDI + SoundFont through FluidSynth, with the bare samples
// and with the SoundFont as written.
Figures measure(const std::string &spc, double seconds, const std::string &dir)
{
    Figures f;
    char secs[32];
    snprintf(secs, sizeof secs, "%g", seconds);
    const std::string stems = dir + "/stems";
    const command_result r =
        render(spc, "--accurate --rate 32000 --no_fade --seconds " + std::string(secs) +
                        " --stems " + shell_quote(stems) + " --midi " + shell_quote(dir + "/t.mid") +
                        " --soundfont " + shell_quote(dir + "/t.sf2"),
               dir);
    if (r.status != 0)
        return f;
    fluid_compare::Stereo dry;
    const std::string name = spc.substr(spc.rfind('/') + 1, spc.rfind('.') - spc.rfind('/') - 1);
    for (int v = 0; v < 8; v++) {
        const fluid_compare::Stereo s = fluid_compare::read_wav(
            bytes_of(stems + "/" + name + "-voice" + std::to_string(v) + ".wav"));
        dry.l.resize(std::max(dry.l.size(), s.l.size()));
        dry.r.resize(dry.l.size());
        for (size_t i = 0; i < s.l.size(); i++) {
            dry.l[i] += s.l[i];
            dry.r[i] += s.r[i];
        }
    }
    if (!write_bytes(dir + "/bare.sf2", bare(bytes_of(dir + "/t.sf2"))))
        return f;
    f.after = fluid_compare::compare(dry, fluid_compare::render(dir + "/t.sf2", dir + "/t.mid", seconds));
    f.before = fluid_compare::compare(
        dry, fluid_compare::render(dir + "/bare.sf2", dir + "/t.mid", seconds, true));
    return f;
}

class SoundFontFixture : public ::testing::TestWithParam<bool> {
protected:
    TempDir tmp{"sf2"};
    std::string dir = tmp.path;
    // Renders the fixture with a MIDI file and a SoundFont in the model of
    // the parameter (true: hardware).
    bool make(const std::string &extra = "")
    {
        const std::string spc = dir + "/t.spc";
        if (!soundfont_fixture::tune().save(spc))
            return false;
        const command_result r =
            render(spc, std::string(GetParam() ? "--accurate " : "") + extra +
                            " --seconds 3 --midi " + shell_quote(dir + "/t.mid") + " --soundfont " +
                            shell_quote(dir + "/t.sf2"),
                   dir);
        return r.status == 0;
    }
};

const sf2_reader::Instrument *instrument_named(const sf2_reader::File &f, const std::string &name)
{
    for (const sf2_reader::Instrument &i : f.instruments)
        if (i.name == name)
            return &i;
    return nullptr;
}

const sf2_reader::Sample *sample_named(const sf2_reader::File &f, const std::string &name)
{
    for (const sf2_reader::Sample &s : f.samples)
        if (s.name == name)
            return &s;
    return nullptr;
}

double seconds_of(int timecents) { return std::pow(2.0, timecents / 1200.0); }

TEST_P(SoundFontFixture, SamplesLoopsTuningAndEnvelopesReadBackAsWritten)
{
    ASSERT_TRUE(make()) << read_file(dir + "/err");
    const sf2_reader::File f = sf2_reader::read(bytes_of(dir + "/t.sf2"));
    ASSERT_TRUE(f.ok) << f.why;
    EXPECT_EQ(f.major, 2);
    EXPECT_EQ(f.minor, 1);

    // The looping sine: its decoded values, the loop from block 2 to the
    // end with the loop's start repeated after it, B4 +21 cents.
    const std::vector<uint8_t> brr = instruments_fixture::looped_brr();
    const std::vector<int16_t> pcm = KelBrrDecode(brr.data(), brr.size());
    const sf2_reader::Sample *looped = sample_named(f, "src03");
    ASSERT_NE(looped, nullptr);
    ASSERT_LE(looped->end, f.smpl.size());
    ASSERT_GE(looped->end - looped->start, pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), f.smpl.begin() + looped->start));
    EXPECT_EQ(looped->loop_start - looped->start, 32u);
    EXPECT_EQ(looped->loop_end - looped->start, pcm.size());
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(f.smpl[looped->loop_end + size_t(i)], pcm[32 + size_t(i)]) << i;
    EXPECT_EQ(looped->rate, 32000u);
    EXPECT_EQ(looped->root, 71);
    EXPECT_EQ(looped->correction, -21);
    // The one-shot does not loop.
    const sf2_reader::Sample *one_shot = sample_named(f, "src07");
    ASSERT_NE(one_shot, nullptr);
    EXPECT_EQ(one_shot->loop_start, one_shot->start);

    // Voice 0's ADSR: attack rate 10 steps every 20 samples (64 steps,
    // 40 ms); release 8 ms; the decay and sustain follow the hardware's
    // fall to within a few dB over the notes' length (0.4 s).
    const sf2_reader::Instrument *adsr = instrument_named(f, "src03 ADSR 8A 4A");
    ASSERT_NE(adsr, nullptr);
    ASSERT_EQ(adsr->zones.size(), 1u);
    const std::map<int, int> &g = adsr->zones[0].gens;
    EXPECT_NEAR(seconds_of(g.at(34)), 64 * 20 / 32000.0, 0.001);
    EXPECT_NEAR(seconds_of(g.at(38)), 0.008, 0.0005);
    EXPECT_EQ(g.at(54), 1); // loops
    EXPECT_EQ(g.at(58), 71);
    double err = 0;
    const int points = 40;
    for (int i = 1; i <= points; i++) {
        const double t = 0.4 * i / points;
        // The attack rises linearly in amplitude; then hold, then a fall
        // linear in dB (100 dB in the decay time) to the sustain level.
        const double attack = seconds_of(g.at(34));
        const double after = t - attack - seconds_of(g.at(35));
        const double sf2_db = t < attack ? 20 * std::log10(t / attack)
                              : after <= 0
                                  ? 0
                                  : std::max(-100.0 * after / seconds_of(g.at(36)), -g.at(37) / 10.0);
        const double hw = hardware_envelope_level(0x8A4A, t);
        const double hw_db = 20 * std::log10(std::max(hw, 1e-3));
        err += (sf2_db - hw_db) * (sf2_db - hw_db);
    }
    EXPECT_LT(std::sqrt(err / points), 2.0);
    // The hardware's own figures: at the sustain level (SL 2: 3/8 of the
    // top, -8.5 dB) in about half a second, then falling further.
    EXPECT_NEAR(20 * std::log10(hardware_envelope_level(0x8A4A, 0.6)), -8.5, 1.5);
    EXPECT_LT(hardware_envelope_level(0x8A4A, 2.0), hardware_envelope_level(0x8A4A, 0.6) * 0.5);

    // A direct GAIN is flat: an instant attack, no fall.
    const sf2_reader::Instrument *direct = instrument_named(f, "src07 GAIN 7F");
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->zones[0].gens.at(34), -12000);
    EXPECT_EQ(direct->zones[0].gens.at(37), 0);
    EXPECT_EQ(direct->zones[0].gens.at(54), 0); // one-shot
    // Voice 2 waited for its raised GAIN: the sine, flat.
    EXPECT_NE(instrument_named(f, "src03 GAIN 7F"), nullptr);
    // Every zone takes out the velocity's filter.
    for (const sf2_reader::Instrument &i : f.instruments)
        for (const sf2_reader::Zone &z : i.zones) {
            ASSERT_EQ(z.mods, 1) << i.name;
            EXPECT_EQ(z.mod_sources[0], 0x0102);
            EXPECT_EQ(z.mod_amounts[0], 0);
        }
}

TEST_P(SoundFontFixture, PresetsAreTheMidiFilesProgramsAndFluidSynthLoadsThem)
{
    ASSERT_TRUE(make()) << read_file(dir + "/err");
    const sf2_reader::File f = sf2_reader::read(bytes_of(dir + "/t.sf2"));
    ASSERT_TRUE(f.ok) << f.why;
    const Midi m = read_midi(dir + "/t.mid");
    ASSERT_TRUE(m.loaded);
    std::set<std::pair<int, int>> used, presets;
    for (const auto &track : m.programs)
        for (const auto &p : track.second)
            used.insert({std::get<0>(p), std::get<1>(p)});
    std::map<std::pair<int, int>, std::string> names;
    for (const sf2_reader::Preset &p : f.presets) {
        EXPECT_TRUE(presets.insert({p.bank, p.program}).second) << "twice: " << p.name;
        names[{p.bank, p.program}] = p.name;
    }
    EXPECT_EQ(used, presets);
    // Voice 0's ADSR, voices 1 and 2 flat: source 3 twice, in the order heard.
    EXPECT_EQ(names[std::make_pair(0, 3)], "src03 ADSR 8A 4A");
    EXPECT_EQ(names[std::make_pair(0, 7)], "src07 GAIN 7F");
    EXPECT_EQ(names[std::make_pair(2, 3)], "src03 GAIN 7F");
    // The kit: the noise at key 35.
    ASSERT_EQ(names[std::make_pair(128, 0)], "kit");
    const sf2_reader::Instrument *kit = instrument_named(f, "kit");
    ASSERT_NE(kit, nullptr);
    ASSERT_EQ(kit->zones.size(), 1u);
    EXPECT_EQ(kit->zones[0].key_lo, 35);
    EXPECT_EQ(kit->zones[0].key_hi, 35);
    EXPECT_EQ(f.samples[size_t(kit->zones[0].gens.at(53))].name, "noise1C");

    // FluidSynth's loader finds the same presets.
    fluid_settings_t *st = new_fluid_settings();
    fluid_synth_t *synth = new_fluid_synth(st);
    const int id = fluid_synth_sfload(synth, (dir + "/t.sf2").c_str(), 0);
    ASSERT_NE(id, FLUID_FAILED);
    fluid_sfont_t *sfont = fluid_synth_get_sfont_by_id(synth, id);
    ASSERT_NE(sfont, nullptr);
    std::map<std::pair<int, int>, std::string> loaded;
    fluid_sfont_iteration_start(sfont);
    while (fluid_preset_t *p = fluid_sfont_iteration_next(sfont))
        loaded[{fluid_preset_get_banknum(p), fluid_preset_get_num(p)}] = fluid_preset_get_name(p);
    delete_fluid_synth(synth);
    delete_fluid_settings(st);
    EXPECT_EQ(loaded, names);
}

TEST_P(SoundFontFixture, NotesCarryLevelsPanEchoAndDrums)
{
    ASSERT_TRUE(make()) << read_file(dir + "/err");
    const Midi m = read_midi(dir + "/t.mid");
    ASSERT_TRUE(m.loaded);
    int raised = 0;
    for (const Note &n : m.notes) {
        // Every note of the fixture is heard: none at velocity 1.
        EXPECT_GT(n.velocity, 1) << "track " << n.track << " at " << n.on_s;
        if (n.track == 2) {
            // Keyed on silent, raised to full 30 ms later: a full note
            // from its key-on.
            EXPECT_EQ(n.velocity, 127);
            const double key_on = (14 + 65 * raised) * 0.01;
            EXPECT_NEAR(n.on_s, key_on, 0.002);
            raised++;
        }
        // A direct GAIN of $40: half the top as an amplitude.
        if (n.track == 1) {
            EXPECT_EQ(n.velocity, int(std::lround(127 * std::sqrt(0x40 / 127.0))));
        }
        // The noise voice on channel 10, one key.
        if (n.track == 3) {
            EXPECT_EQ(n.channel, 9);
            EXPECT_EQ(n.key, 35);
        }
    }
    EXPECT_EQ(raised, 4);
    auto last = [&](int track, int cc) {
        int v = -1;
        for (const auto &c : m.controls.at(track))
            if (std::get<0>(c) == cc)
                v = std::get<1>(c);
        return v;
    };
    EXPECT_LT(last(0, 10), 40); // left
    EXPECT_GT(last(1, 10), 88); // right
    EXPECT_EQ(last(2, 10), -1); // centre: never sent
    EXPECT_EQ(last(0, 91), 0);
    EXPECT_EQ(last(1, 91), 64); // its echo bit
}

TEST_P(SoundFontFixture, DrumsOffKeepsTheNoiseOnItsVoice)
{
    ASSERT_TRUE(make("--drums off")) << read_file(dir + "/err");
    const Midi m = read_midi(dir + "/t.mid");
    int noise = 0;
    for (const Note &n : m.notes)
        if (n.track == 3) {
            EXPECT_EQ(n.channel, 3);
            noise++;
        }
    EXPECT_EQ(noise, 9);
    const sf2_reader::File f = sf2_reader::read(bytes_of(dir + "/t.sf2"));
    ASSERT_TRUE(f.ok);
    for (const sf2_reader::Preset &p : f.presets)
        EXPECT_NE(p.bank, 128) << p.name;
}

TEST_P(SoundFontFixture, TempoChangesTicksNotTimes)
{
    ASSERT_TRUE(make("--midi-tempo 90")) << read_file(dir + "/err");
    const Midi fixed = read_midi(dir + "/t.mid");
    EXPECT_NEAR(fixed.bpm, 90, 0.01);
    ASSERT_TRUE(make()) << read_file(dir + "/err");
    const Midi guessed = read_midi(dir + "/t.mid");
    EXPECT_GE(guessed.bpm, 90);
    EXPECT_LT(guessed.bpm, 180);
    ASSERT_EQ(fixed.notes.size(), guessed.notes.size());
    // A tick is at most 1/720 s at these tempi: the times agree to that.
    for (size_t i = 0; i < fixed.notes.size(); i++) {
        EXPECT_NEAR(fixed.notes[i].on_s, guessed.notes[i].on_s, 0.0015) << i;
        EXPECT_NEAR(fixed.notes[i].off_s, guessed.notes[i].off_s, 0.0015) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(BothModels, SoundFontFixture, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return i.param ? std::string("Accurate") : std::string("Default");
                         });

TEST(SoundFontRender, FixtureSoundsLikeTheTune)
{
    TempDir tmp("sf2-like");
    const std::string spc = tmp.path + "/t.spc";
    ASSERT_TRUE(soundfont_fixture::tune().save(spc));
    const Figures f = measure(spc, 3.0, tmp.path);
    printf("fixture: bands %.3f -> %.3f, loudness %.2f -> %.2f dB\n", f.before.bands, f.after.bands,
           f.before.loudness_db, f.after.loudness_db);
    EXPECT_GT(f.after.bands, 0.9);
    EXPECT_LT(f.after.loudness_db, 2.0);
    EXPECT_GT(f.after.bands, f.before.bands);
    EXPECT_LT(f.after.loudness_db, f.before.loudness_db);
}

TEST(SoundFontRender, RealTunesSoundLikeThemselves)
{
    const char *tunes[] = {"alttp-title",      "amk-bowser2",     "boldowa-org-drv",
                           "dkc2-roller",      "radical-dreamers", "sfx-ultima-rov2",
                           "smp-forest",       "snesmod-pulsesrc"};
    if (!file_exists(kRenders + tunes[0] + ".spc"))
        GTEST_SKIP() << "no shared renders in " << kRenders;
    TempDir tmp("sf2-real");
    for (const char *t : tunes) {
        const std::string dir = tmp.path + "/" + t;
        ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
        const Figures f = measure(kRenders + t + ".spc", 30.0, dir);
        printf("%-18s bands %.3f -> %.3f, loudness %.2f -> %.2f dB\n", t, f.before.bands,
               f.after.bands, f.before.loudness_db, f.after.loudness_db);
        // Measured: 0.77 to 0.99 after, never below before.
        EXPECT_GT(f.after.bands, 0.75) << t;
        EXPECT_GE(f.after.bands, f.before.bands - 0.005) << t;
        EXPECT_LT(f.after.loudness_db, f.before.loudness_db + 0.1) << t;
        // Every note is heard (the drivers' silent key-ons wait for their
        // raise), and no note is a doubled key-on's empty one.
        const Midi m = read_midi(dir + "/t.mid");
        ASSERT_TRUE(m.loaded) << t;
        int quiet = 0, empty = 0;
        for (const Note &n : m.notes) {
            quiet += n.velocity <= 1;
            empty += n.off_s <= n.on_s;
        }
        EXPECT_EQ(quiet, 0) << t;
        EXPECT_EQ(empty, 0) << t;
    }
}

} // namespace

namespace {

// The smpl chunk's unity note and pitch fraction (of a semitone, up) of
// the WAV file written for a sample of base note note.
std::pair<int, double> smpl_tuning(double note)
{
    instrument_study s{};
    s.pcm.assign(64, 0);
    s.loop_frame = 16;
    s.base.found = true;
    s.base.note = note;
    std::vector<uint8_t> wav;
    std::string why;
    if (!instrument_wav_bytes(s, &wav, &why))
        return {-1, 0};
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = sf2_reader::u32(&wav[at + 4]);
        if (memcmp(&wav[at], "smpl", 4) == 0 && size >= 20)
            return {int(sf2_reader::u32(&wav[at + 8 + 12])),
                    sf2_reader::u32(&wav[at + 8 + 16]) / 4294967296.0};
        at += 8 + size + (size & 1);
    }
    return {-1, 0};
}

TEST(InstrumentWav, SmplUnityNoteIsTheNoteBelowWithTheFractionUp)
{
    const struct {
        double note;
        int unity;
        double fraction;
    } cases[] = {
        {59.70, 59, 0.70}, // C4 -30 cents: B3 and 70 cents up
        {60.30, 60, 0.30},
        {71.21, 71, 0.21},
        {69.00, 69, 0.00},
        {130.0, 106, 0.00}, // A#9, beyond the keys a sampler plays: folded below C8
    };
    for (const auto &c : cases) {
        const std::pair<int, double> t = smpl_tuning(c.note);
        EXPECT_EQ(t.first, c.unity) << c.note;
        EXPECT_NEAR(t.second, c.fraction, 0.006) << c.note;
    }
}

} // namespace

namespace {

SpcNoteAction note_action(uint8_t kind, uint64_t time, int key, int voice = 0)
{
    SpcNoteAction a{};
    a.kind = kind;
    a.voice = uint8_t(voice);
    a.time = time;
    a.key = key;
    a.velocity = 100;
    a.keyed = true;
    a.envelope = 0x8FE0;
    return a;
}

TEST(MidiTracks, AKeyOnWrittenTwiceGivesOneNoteButAShortNoteStays)
{
    MidiTracks tracks("dup");
    // Voice 0: a key-on doubled within a few samples (the first note ends
    // in the tick the second starts), then a note of 10 samples alone.
    tracks.add(note_action(SpcNoteAction::START, 1000, 60));
    tracks.add(note_action(SpcNoteAction::END, 1004, 60));
    tracks.add(note_action(SpcNoteAction::START, 1004, 60));
    tracks.add(note_action(SpcNoteAction::END, 9000, 60));
    tracks.add(note_action(SpcNoteAction::START, 20000, 62));
    tracks.add(note_action(SpcNoteAction::END, 20010, 62));
    TempDir tmp("midi-dup");
    const std::string path = tmp.path + "/d.mid";
    ASSERT_TRUE(write_bytes(path, tracks.file(40000)));
    const Midi m = read_midi(path);
    ASSERT_TRUE(m.loaded);
    ASSERT_EQ(m.notes.size(), 2u);
    EXPECT_EQ(m.notes[0].key, 60);
    EXPECT_NEAR(m.notes[0].off_s - m.notes[0].on_s, (9000 - 1004) / 32000.0, 0.002);
    EXPECT_EQ(m.notes[1].key, 62);
    // The presets: one, named by source 0 and its ADSR.
    ASSERT_EQ(tracks.programs().size(), 1u);
    EXPECT_EQ(tracks.programs()[0].notes, 3u);
}

// A voice whose first notes are drums, then a pitched note that is not a
// key-on (a note split by a slide): its channel has no program yet, and
// the note must get one rather than index the kit's place.
TEST(MidiTracks, APitchedNoteSplitAfterDrumsGetsAProgram)
{
    MidiTracks tracks("drum-split");
    SpcNoteAction drum = note_action(SpcNoteAction::START, 1000, 60);
    drum.unpitched = true;
    tracks.add(drum);
    tracks.add(note_action(SpcNoteAction::END, 2000, 60));
    SpcNoteAction split = note_action(SpcNoteAction::START, 3000, 64);
    split.keyed = false;
    tracks.add(split);
    tracks.add(note_action(SpcNoteAction::END, 9000, 64));
    TempDir tmp("midi-drum-split");
    const std::string path = tmp.path + "/d.mid";
    ASSERT_TRUE(write_bytes(path, tracks.file(20000)));
    const Midi m = read_midi(path);
    ASSERT_TRUE(m.loaded);
    ASSERT_EQ(m.notes.size(), 2u);
    EXPECT_EQ(m.notes[1].key, 64);
    ASSERT_EQ(tracks.programs().size(), 2u);
    EXPECT_TRUE(tracks.programs()[0].drum);
    EXPECT_FALSE(tracks.programs()[1].drum);
    EXPECT_EQ(tracks.programs()[1].notes, 1u);
}

TEST(MidiTempo, EstimatesTheBeatOfAGridOfOnsets)
{
    struct Case {
        double bpm, step_beats; // sixteenths, eighths ...
        int skip;               // every skip-th onset left out (0: none)
        double want;
    } cases[] = {
        {125.0, 0.25, 0, 125.0}, {150.0, 0.25, 3, 150.0}, {100.0, 0.5, 0, 100.0},
        {144.0, 1.0, 5, 144.0},  {70.0, 0.25, 0, 140.0}, // slow: doubled into 90..180
        {200.0, 0.5, 0, 100.0},                          // fast: halved
    };
    for (const Case &c : cases) {
        std::vector<uint64_t> onsets;
        const double step = 60.0 / c.bpm * c.step_beats;
        for (int i = 0; i < 400; i++)
            if (!c.skip || i % c.skip)
                onsets.push_back(uint64_t(std::lround(i * step * 32000)) + 3200);
        const midi_tempo_guess g = midi_estimate_tempo(onsets);
        EXPECT_NEAR(g.bpm, c.want, 0.2) << c.bpm << " bpm";
        EXPECT_GT(g.coherence, 0.95) << c.bpm << " bpm";
    }
    EXPECT_EQ(midi_estimate_tempo({0, 100, 200}).bpm, 120);
    EXPECT_EQ(midi_tempo_us(120), 500000u);
}

} // namespace

namespace {

// The expression values of a one-note file whose envelope is rewritten
// within the note: (seconds, value).
std::vector<std::pair<double, int>> expression_after(uint16_t keyed, uint16_t rewritten)
{
    MidiTracks tracks("env");
    SpcNoteAction a = note_action(SpcNoteAction::START, 0, 60);
    a.envelope = keyed;
    a.velocity = SPC_midi_level(SPC_envelope_target(uint8_t(keyed >> 8), uint8_t(keyed)));
    tracks.add(a);
    SpcNoteAction e = note_action(SpcNoteAction::ENVELOPE, 16000, 60); // at 0.5 s
    e.envelope = rewritten;
    tracks.add(e);
    tracks.add(note_action(SpcNoteAction::END, 32000, 60));
    TempDir tmp("midi-env");
    const std::string path = tmp.path + "/e.mid";
    std::vector<std::pair<double, int>> out;
    if (!write_bytes(path, tracks.file(40000)))
        return out;
    const Midi m = read_midi(path);
    if (!m.controls.count(0))
        return out;
    for (const auto &c : m.controls.at(0))
        if (std::get<0>(c) == 11)
            out.push_back({std::get<2>(c), std::get<1>(c)});
    return out;
}

TEST(MidiTracks, ExpressionFollowsAnEnvelopeRewrittenWithinANote)
{
    // A direct GAIN lowered from the top to $20: a quarter as an amplitude.
    auto x = expression_after(0x007F, 0x0020);
    ASSERT_FALSE(x.empty());
    EXPECT_NEAR(x.front().first, 0.5, 0.011);
    EXPECT_EQ(x.front().second, SPC_midi_level(0x20 / 127.0));
    EXPECT_EQ(x.back().second, 127); // back at the note's end
    EXPECT_NEAR(x.back().first, 1.0, 0.001);
    // An ADSR held at the top (SL 7, SR 0), faded by a linear decreasing
    // GAIN at the fastest rate: silent 2 ms after the rewrite, at the
    // next 10 ms step.
    x = expression_after(0x8FE0, 0x009F);
    ASSERT_GE(x.size(), 2u);
    EXPECT_NEAR(x[0].first, 0.5, 0.001);
    EXPECT_NEAR(x[1].first, 0.51, 0.001);
    EXPECT_EQ(x[1].second, 0);
    // No rewrite, no expression.
    EXPECT_TRUE(expression_after(0x8FE0, 0x8FE0).empty() ||
                expression_after(0x8FE0, 0x8FE0).front().second == 127);
}

} // namespace

namespace {

TEST(PlayerSoundFont, NumbersItsPresetsAsTheRenderersMidiFile)
{
    TempDir tmp("sf2-player");
    const std::string spc = tmp.path + "/t.spc";
    ASSERT_TRUE(soundfont_fixture::tune().save(spc));
    ASSERT_EQ(render(spc, "--seconds 3 --midi " + shell_quote(tmp.path + "/t.mid") +
                              " --soundfont " + shell_quote(tmp.path + "/t.sf2"),
                     tmp.path)
                  .status,
              0);
    const sf2_reader::File rendered = sf2_reader::read(bytes_of(tmp.path + "/t.sf2"));
    ASSERT_TRUE(rendered.ok);

    // The player's way: its note log's presets from the event feed (no
    // events kept), the samples from the instruments table and RAM at the end.
    SpcConfig c = {44100, 16, 2, 0, 0};
    const int size = SPC_init(&c);
    SPC_events_enable(true);
    ASSERT_EQ(SPC_load(spc.c_str()), 1);
    SpcNoteTracker tracker;
    SpcBaseNotes base;
    tracker.reset(SPC_events_start_registers(), SpcBaseNotes::lookup, &base, SpcBaseNotes::unpitched);
    MidiTracks presets("");
    presets.set_presets_only(true);
    std::vector<uint8_t> buf(size_t(size), 0);
    std::vector<SpcEvent> events(4096);
    std::vector<SpcNoteAction> actions;
    for (int b = 0; b < 2000 && SPC_instruments_clock() < 3 * 32000; b++) {
        SPC_update(buf.data());
        for (size_t n; (n = SPC_events_drain(events.data(), events.size())) > 0;)
            for (size_t i = 0; i < n; i++)
                tracker.feed(events[i], actions);
        for (const SpcNoteAction &a : actions)
            presets.add(a);
        actions.clear();
    }
    std::vector<uint8_t> ram(0x10000);
    SPC_sample_ram_copy(ram.data());
    const std::string path = tmp.path + "/p.sf2";
    std::string why;
    ASSERT_TRUE(write_soundfont_file(path, "p",
                                     soundfont_voices_of(presets.programs(), SpcInstruments, ram.data()),
                                     &why))
        << why;
    SPC_events_enable(false);
    SPC_close();
    const sf2_reader::File player = sf2_reader::read(bytes_of(path));
    ASSERT_TRUE(player.ok);
    // The same presets under the same numbers, with the same samples.
    auto list = [](const sf2_reader::File &f) {
        std::map<std::pair<int, int>, std::string> names;
        for (const sf2_reader::Preset &p : f.presets)
            names[{p.bank, p.program}] = p.name;
        return names;
    };
    EXPECT_EQ(list(player), list(rendered));
    ASSERT_EQ(player.samples.size(), rendered.samples.size());
    for (size_t i = 0; i < player.samples.size(); i++) {
        EXPECT_EQ(player.samples[i].name, rendered.samples[i].name);
        EXPECT_EQ(player.samples[i].end - player.samples[i].start,
                  rendered.samples[i].end - rendered.samples[i].start);
        EXPECT_EQ(player.samples[i].root, rendered.samples[i].root);
    }
}

} // namespace

namespace {

TEST(EnvelopeConversion, AttackDecaySustainFromTheHardwaresRates)
{
    // Periods of the rate table (samples between steps).
    auto period = [](int r) {
        static const int p[32] = {0,   2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256,
                                  192, 160,  128,  96,   80,   64,  48,  40,  32,  24,  20,
                                  16,  12,   10,   8,    6,    5,   4,   3,   2,   1};
        return p[r];
    };
    struct Case {
        uint16_t shape;
        double attack_s;    // 64 steps of +32 (bent: 48 of +32, 64 of +8)
        double sustain_db;
    } cases[] = {
        {0x8F00 | 0xE0, 2 / 32000.0, 0},                                   // AR 15, SL 7, SR 0
        {0x8A00 | 0x60, 64 * period(21) / 32000.0, 20 * std::log10(4 / 8.0)}, // SL 3
        {0x8700 | 0x20, 64 * period(15) / 32000.0, 20 * std::log10(2 / 8.0)}, // DR 0, SL 1
        {0x00C0 | 20, 64 * period(20) / 32000.0, 0},                       // GAIN linear increase
        // GAIN bent increase: +32 while the previous candidate (E + 32,
        // computed every sample) is under $600, so up to 1504; then +8.
        {0x00E0 | 20, 115 * period(20) / 32000.0, 0},
        {0x007F, 1 / 32000.0, 0},                                          // direct
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(envelope_text(c.shape));
        const sf2_envelope e = sf2_envelope_for(c.shape, 8.0);
        EXPECT_NEAR(e.attack_s, c.attack_s, 2 / 32000.0 + c.attack_s * 0.02);
        EXPECT_NEAR(-e.sustain_cb / 10.0, c.sustain_db, 1.0);
        EXPECT_NEAR(e.release_s, 0.008, 1e-9);
    }
    // DR 0 (rate 16: a step every 64 samples of 1 + (E - 1) / 256 down)
    // takes 440 steps from the top to SL 0's boundary $100: 0.88 s to
    // -18 dB. The SoundFont reaches its sustain level about then.
    const sf2_envelope slow = sf2_envelope_for(0x8F00, 2.0); // AR 15, DR 0, SL 0, SR 0
    EXPECT_NEAR(-slow.sustain_cb / 10.0, 20 * std::log10(1 / 8.0), 1.0);
    EXPECT_NEAR(slow.sustain_cb / 10.0 / (100 / slow.decay_s), 440 * 64 / 32000.0, 0.2);
    // A sustain rate keeps falling: the fitted level lies below SL's.
    const sf2_envelope falling = sf2_envelope_for(0x8F00 | 0xE0 | 12, 4.0); // SL 7, SR 12
    EXPECT_GT(falling.sustain_cb, 30);
}

} // namespace
