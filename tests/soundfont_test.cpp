// auralens-render --soundfont with --midi on a fixture tune with known
// instruments and envelopes, read back with a reader of our own written
// from the file format and with FluidSynth's loader; MIDI plus SoundFont
// played by FluidSynth against the tune's own dry render, on the fixture
// and on the shared real tunes, beside the bare samples (no envelopes, no
// pan) for comparison.
#include "soundfont_fixture.h"
#include "temp_dir.h"
#include "tests/fluid_compare.h"
#include "tests/run_command.h"
#include "tests/sf2_reader.h"
#include "dsp/brr_sample.h"
#include "tune/instrument_export.h"
#include "tune/soundfont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <map>
#include <smf.h>
#include <string>
#include <vector>

namespace {

// Measures how closely the exported MIDI and SoundFont, played by FluidSynth, match the tune they
// came from. measure() has one run of the renderer write the voice stems, the MIDI file and the
// SoundFont, adds the stems into a dry reference, and compares it with two FluidSynth renders: one
// with the SoundFont as written, one with a copy whose envelopes bare() has flattened. The tests
// then put limits on the resulting figures. The files of a run have fixed names, so each run needs
// a folder of its own.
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

// Pairs note-ons with note-offs track by track and gathers controllers and program changes on the
// way. Notes are added when they are released, so they come out in order of their ends within a
// track, and a note still held at the end of its track is left out. If the file can't be loaded,
// loaded stays false.
Midi read_midi(const std::string &path)
{
    Midi m;
    smf_t *smf = smf_load(path.c_str());
    if (!smf)
        return m;
    m.loaded = true;
    // libsmf counts tracks and events from 1. Track numbers are stored as t - 2, so the second
    // track of the file is 0 and anything from the first one is filed under -1.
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
                // A note-on with velocity 0 is a note-off in MIDI, so it falls through to the
                // release case. A second note-on for a key that is still held replaces the first.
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
                // Channel 9, counted from 0, is the drum channel and gets bank 128, where
                // SoundFonts keep percussion. Other channels use the last controller 0 value seen
                // in this track, or 0 if there was none.
                m.programs[t - 2].push_back({ch == 9 ? 128 : bank[ch], b[1], e->time_seconds});
                break;
            default: break;
            }
        }
    }
    smf_delete(smf);
    return m;
}

// args goes into the shell line as it stands, so callers quote the paths inside it. The error
// stream ends up in dir/err, not in the result.
command_result render(const std::string &spc, const std::string &args, const std::string &dir)
{
    return run_command(kBuild + "/auralens-render " + args + " " + shell_quote(spc) + " " +
                       shell_quote(dir + "/out.wav") + " 2>" + shell_quote(dir + "/err"));
}

// The SoundFont with every envelope made flat: the bare samples.
std::vector<uint8_t> bare(std::vector<uint8_t> sf2)
{
    // Amounts are overwritten in place and no record is added or removed, so the chunk sizes and
    // the offsets in igen_at stay valid.
    const sf2_reader::File f = sf2_reader::read(sf2);
    for (size_t at : f.igen_at) {
        const int op = sf2_reader::u16(&sf2[at]);
        // Times are in timecents, 1200 to a factor of two: -12000 is 2^-10 s, about 1 ms. A
        // sustain of 0 means no drop from the peak, so the level holds until release.
        int amount;
        switch (op) {
        case 34: case 35: case 36: amount = -12000; break; // attack, hold, decay
        case 37: amount = 0; break;                          // sustain
        case 38: amount = -8359; break;                      // release, 8 ms
        default: continue;
        }
        // The amount is stored low byte first after the two operator bytes: -8359 is 0xDF59,
        // written as 59 DF.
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
    // fclose runs even after a short write, and its result counts because buffered data may fail
    // only then.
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
    // Stem files carry the tune's name without folder and extension: /tmp/x/t.spc gives t, and so
    // t-voice0.wav.
    const std::string name = spc.substr(spc.rfind('/') + 1, spc.rfind('.') - spc.rfind('/') - 1);
    for (int v = 0; v < 8; v++) {
        const fluid_compare::Stereo s = fluid_compare::read_wav(
            bytes_of(stems + "/" + name + "-voice" + std::to_string(v) + ".wav"));
        // The sum grows to the longest stem; a shorter one counts as silence from its end on.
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

TEST(SoundFontRender, FixtureSoundsLikeTheTune)
{
    TempDir tmp("sf2-like");
    const std::string spc = tmp.path + "/t.spc";
    ASSERT_TRUE(soundfont_fixture::tune().save(spc));
    // The fixture's script ends at tick 300 with ticks of 10 ms, so 3 seconds cover all of it.
    const Figures f = measure(spc, 3.0, tmp.path);
    printf("fixture: bands %.3f -> %.3f, loudness %.2f -> %.2f dB\n", f.before.bands, f.after.bands,
           f.before.loudness_db, f.after.loudness_db);
    EXPECT_GT(f.after.bands, 0.9);
    EXPECT_LT(f.after.loudness_db, 2.0);
    // Passing the fixed limits is not enough: the envelopes also have to bring both figures closer
    // than the bare samples do.
    EXPECT_GT(f.after.bands, f.before.bands);
    EXPECT_LT(f.after.loudness_db, f.before.loudness_db);
}

TEST(SoundFontRender, RealTunesSoundLikeThemselves)
{
    const char *tunes[] = {"alttp-title",      "amk-bowser2",     "boldowa-org-drv",
                           "dkc2-roller",      "radical-dreamers", "sfx-ultima-rov2",
                           "smp-forest",       "snesmod-pulsesrc"};
    // Only the first tune is looked for. If it is there the others are expected too, and a missing
    // one fails instead of skipping.
    if (!file_exists(kRenders + tunes[0] + ".spc"))
        GTEST_SKIP() << "no shared renders in " << kRenders;
    TempDir tmp("sf2-real");
    for (const char *t : tunes) {
        const std::string dir = tmp.path + "/" + t;
        ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
        const Figures f = measure(kRenders + t + ".spc", 30.0, dir);
        printf("%-18s bands %.3f -> %.3f, loudness %.2f -> %.2f dB\n", t, f.before.bands,
               f.after.bands, f.before.loudness_db, f.after.loudness_db);
        // Real tunes get a looser limit on the bands alone; loudness and the bare figures are only
        // printed.
        EXPECT_GT(f.after.bands, 0.5) << t;
    }
}

} // namespace
