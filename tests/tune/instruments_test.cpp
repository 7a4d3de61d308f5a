// The instruments a tune plays: the record the emulation keeps in both
// models, the sample reader and decoder against the hardware decoder, the
// base-note estimate, and the exported BRR, WAV and table files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "dsp/base_note.h"
#include "dsp/brr_sample.h"
#include "tune/instrument_export.h"
#include "spc/spc.h"
#include "spc/spc_instruments.h"
#include "instruments_fixture.h"
#include "notes_fixture.h"
#include "run_command.h"
#include "temp_dir.h"

using namespace instruments_fixture;

namespace {

struct wav_info {
    int rate = 0, channels = 0, bits = 0;
    std::vector<int16_t> frames;
    bool has_smpl = false;
    uint32_t unity_note = 0, pitch_fraction = 0, loops = 0, loop_start = 0, loop_end = 0;
};

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

// Reads the chunks a sampler reads: fmt, data and smpl.
wav_info parse_wav(const std::vector<uint8_t> &d)
{
    wav_info w;
    if (d.size() < 12 || memcmp(d.data(), "RIFF", 4) != 0 || memcmp(d.data() + 8, "WAVE", 4) != 0)
        return w;
    for (size_t i = 12; i + 8 <= d.size();) {
        const uint8_t *c = d.data() + i;
        const uint32_t n = le32(c + 4);
        if (i + 8 + n > d.size())
            break;
        if (memcmp(c, "fmt ", 4) == 0) {
            w.channels = le16(c + 10);
            w.rate = int(le32(c + 12));
            w.bits = le16(c + 22);
        } else if (memcmp(c, "data", 4) == 0) {
            for (uint32_t k = 0; k + 1 < n; k += 2)
                w.frames.push_back(int16_t(le16(c + 8 + k)));
        } else if (memcmp(c, "smpl", 4) == 0 && n >= 36) {
            w.has_smpl = true;
            w.unity_note = le32(c + 8 + 12);
            w.pitch_fraction = le32(c + 8 + 16);
            w.loops = le32(c + 8 + 28);
            if (w.loops && n >= 60) {
                w.loop_start = le32(c + 8 + 36 + 8);
                w.loop_end = le32(c + 8 + 36 + 12);
            }
        }
        i += 8 + n + (n & 1);
    }
    return w;
}

std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

SpcInstrument record(uint8_t srcn, uint16_t start, uint16_t loop)
{
    SpcInstrument r;
    memset(&r, 0, sizeof r);
    r.srcn = srcn;
    r.start = start;
    r.loop = loop;
    r.voices = 1;
    r.pitch_low = r.pitch_high = 0x1000;
    return r;
}

// Random blocks of every range and filter at addr; only the last one ends.
void put_random_blocks(uint16_t addr, int blocks, uint8_t end_header_bits, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int b = 0; b < blocks; b++) {
        uint8_t *p = IAPU.RAM + addr + b * 9;
        p[0] = uint8_t((b % 16) << 4 | (b / 16 % 4) << 2);
        for (int i = 1; i < 9; i++)
            p[i] = uint8_t(rng());
    }
    IAPU.RAM[addr + (blocks - 1) * 9] |= end_header_bits;
}

} // namespace

TEST(InstrumentExport, DecodedWavEqualsTheHardwareDecoder)
{
    ASSERT_TRUE(KelInitAPU());
    // Every range (13-15 invalid) with every filter, overflowing values too.
    for (unsigned seed = 1; seed <= 4; seed++) {
        const int blocks = 64;
        put_random_blocks(0x3000, blocks, 0x03, seed);
        const instrument_study s = study_instrument(record(1, 0x3000, 0x3000), IAPU.RAM);
        ASSERT_EQ(s.extent.blocks, uint32_t(blocks));
        EXPECT_EQ(s.bytes, std::vector<uint8_t>(IAPU.RAM + 0x3000, IAPU.RAM + 0x3000 + blocks * 9));
        std::vector<uint8_t> wav;
        std::string why;
        ASSERT_TRUE(instrument_wav_bytes(s, &wav, &why)) << why;
        const wav_info w = parse_wav(wav);
        EXPECT_EQ(w.rate, 32000);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.bits, 16);
        EXPECT_EQ(w.frames, hardware_decode(0x3000, blocks)) << "seed " << seed;
    }
}

TEST(InstrumentExport, LoopFramesFollowTheLoopAddress)
{
    ASSERT_TRUE(KelInitAPU());
    struct {
        int blocks;
        int loop_offset;     // bytes from the start
        uint8_t end_bits;    // header bits of the last block
        long frame;          // expected loop start, -1: no loop chunk
    } cases[] = {
        {10, 0, 0x03, 0},          // loops back to its start
        {10, 3 * 9, 0x03, 48},     // to its fourth block
        {10, 9 * 9, 0x03, 144},    // to its last block
        {10, 3 * 9, 0x01, -1},     // ends without the loop flag
        {10, 4, 0x03, -1},         // loop address inside a block
        {10, 20 * 9, 0x03, -1},    // loop address past the end block
    };
    for (const auto &c : cases) {
        put_random_blocks(0x4000, c.blocks, c.end_bits, 7);
        const instrument_study s =
            study_instrument(record(2, 0x4000, uint16_t(0x4000 + c.loop_offset)), IAPU.RAM);
        EXPECT_EQ(s.loop_frame, c.frame) << c.loop_offset;
        std::vector<uint8_t> wav;
        std::string why;
        ASSERT_TRUE(instrument_wav_bytes(s, &wav, &why)) << why;
        const wav_info w = parse_wav(wav);
        ASSERT_TRUE(w.has_smpl);
        ASSERT_EQ(w.frames.size(), size_t(c.blocks) * 16);
        if (c.frame < 0) {
            EXPECT_EQ(w.loops, 0u) << c.loop_offset;
        } else {
            EXPECT_EQ(w.loops, 1u);
            EXPECT_EQ(w.loop_start, uint32_t(c.frame));
            // The last frame of the loop, counted in.
            EXPECT_EQ(w.loop_end, uint32_t(c.blocks * 16 - 1));
        }
    }
}

TEST(BrrSample, ExtentStopsAtTheEndOrWithinSoundRam)
{
    std::vector<uint8_t> ram(0x10000, 0);
    // No end block anywhere: cut after the whole of RAM, not an endless walk.
    BrrSampleExtent e = KelBrrSampleExtent(ram.data(), 0x1234, 0x1234);
    EXPECT_FALSE(e.terminated);
    EXPECT_EQ(e.blocks, uint32_t(BRR_SAMPLE_MAX_BLOCKS));
    EXPECT_EQ(KelBrrSampleBytes(ram.data(), e).size(), size_t(BRR_SAMPLE_MAX_BLOCKS) * 9);
    // A sample that runs past $FFFF continues at $0000, as the DSP's address does.
    ram[0xFFF9] = 0x00;
    ram[0x0002] = 0x03;
    e = KelBrrSampleExtent(ram.data(), 0xFFF9, 0x0002);
    EXPECT_TRUE(e.terminated);
    EXPECT_TRUE(e.loops);
    EXPECT_EQ(e.blocks, 2u);
    EXPECT_EQ(e.loop_block, 1);
}

TEST(BrrSample, DirectoryEntryIsStartThenLoopLittleEndian)
{
    std::vector<uint8_t> ram(0x10000, 0);
    const uint8_t entry[4] = {0x34, 0x12, 0x78, 0x56};
    memcpy(&ram[0x0200 + 7 * 4], entry, 4);
    const BrrDirEntry d = KelBrrDirEntry(ram.data(), 0x02, 7);
    EXPECT_EQ(d.start, 0x1234);
    EXPECT_EQ(d.loop, 0x5678);
    // A directory in page $FF: entry $3F ends at $FFFF, later ones wrap
    // round to $0000.
    memcpy(&ram[0xFFFC], entry, 4);
    const uint8_t wrapped[4] = {0xCD, 0xAB, 0x01, 0xEF};
    memcpy(&ram[0x02FC], wrapped, 4);
    const BrrDirEntry edge = KelBrrDirEntry(ram.data(), 0xFF, 0x3F);
    EXPECT_EQ(edge.start, 0x1234);
    EXPECT_EQ(edge.loop, 0x5678);
    const BrrDirEntry last = KelBrrDirEntry(ram.data(), 0xFF, 0xFF);
    EXPECT_EQ(last.start, 0xABCD);
    EXPECT_EQ(last.loop, 0xEF01);
}

TEST(BaseNote, FoundFromTheSamplesPeriod)
{
    enum shape { SINE, SQUARE, SAW };
    struct {
        shape wave;
        double period;
        int cycles;   // cycles in the loop
        int lead_in;  // values before the loop
        unsigned doubts;
    } cases[] = {
        {SINE, 64, 4, 32, 0},     {SINE, 48, 1, 16, 0},      {SINE, 100, 4, 0, 0},
        {SINE, 37.5, 2, 16, 0},   {SQUARE, 32, 2, 16, 0},    {SAW, 80, 3, 32, 0},
        {SINE, 200, 2, 0, 0},     {SINE, 1000, 1, 0, 0},     {SINE, 16, 1, 0, BASE_NOTE_SHORT_LOOP},
        {SQUARE, 10, 2, 0, BASE_NOTE_SHORT_LOOP},
        {SINE, 8, 64, 16, BASE_NOTE_VERY_HIGH},
    };
    for (const auto &c : cases) {
        std::vector<int16_t> pcm;
        const int loop_len = int(std::lround(c.period * c.cycles));
        for (int i = 0; i < c.lead_in + loop_len; i++) {
            const double ph = std::fmod((i - c.lead_in + 10 * loop_len) / c.period, 1.0);
            double v = c.wave == SINE ? std::sin(2 * M_PI * ph) : c.wave == SQUARE ? (ph < 0.5 ? 1 : -1)
                                                                                  : 2 * ph - 1;
            pcm.push_back(int16_t(10000 * v));
        }
        const KelBaseNote b = KelEstimateBaseNote(pcm.data(), pcm.size(), c.lead_in);
        const double want = 69 + 12 * std::log2(32000.0 / c.period / 440.0);
        ASSERT_TRUE(b.found) << c.period;
        EXPECT_NEAR(b.note, want, 0.02) << "period " << c.period;
        EXPECT_NEAR(b.period, c.period, c.period * 0.002);
        EXPECT_EQ(b.doubts, c.doubts) << c.period;
    }
}

TEST(BaseNote, DoubtfulAndMissingEstimates)
{
    // A one-shot: measured on its body, and doubtful for having no loop.
    std::vector<int16_t> one_shot;
    for (int i = 0; i < 6000; i++)
        one_shot.push_back(int16_t(15000 * std::exp(-i / 2000.0) * std::sin(2 * M_PI * i / 40.0)));
    KelBaseNote b = KelEstimateBaseNote(one_shot.data(), one_shot.size(), -1);
    ASSERT_TRUE(b.found);
    EXPECT_NEAR(b.note, 69 + 12 * std::log2(800.0 / 440.0), 0.05);
    EXPECT_EQ(b.doubts, unsigned(BASE_NOTE_NO_LOOP));

    // White noise: no period.
    std::mt19937 rng(3);
    std::vector<int16_t> noise;
    for (int i = 0; i < 4096; i++)
        noise.push_back(int16_t(int(rng() % 20001) - 10000));
    b = KelEstimateBaseNote(noise.data(), noise.size(), 0);
    EXPECT_TRUE(b.doubts & BASE_NOTE_NOISY);

    std::vector<int16_t> silence(512, 0);
    b = KelEstimateBaseNote(silence.data(), silence.size(), 0);
    EXPECT_FALSE(b.found);
    EXPECT_EQ(b.doubts, unsigned(BASE_NOTE_SILENT));

    std::vector<int16_t> tiny = {100, -100, 100, -100};
    b = KelEstimateBaseNote(tiny.data(), tiny.size(), -1);
    EXPECT_FALSE(b.found);
    EXPECT_TRUE(b.doubts & BASE_NOTE_TOO_SHORT);
    EXPECT_FALSE(KelEstimateBaseNote(tiny.data(), 0, -1).found);
}

// The work of an estimate is bounded whatever the loop's length: a loop
// longer than needed is measured on its first part, and a tone stops at
// its period's dip. Noise, which has no dip, costs the most.
TEST(BaseNote, WorkIsBoundedForLongLoops)
{
    std::mt19937 rng(5);
    uint64_t tone_work = 0;
    for (int len : {20000, 60000, 116000}) {
        std::vector<int16_t> tone, noise;
        for (int i = 0; i < len; i++) {
            tone.push_back(int16_t(10000 * std::sin(2 * M_PI * i / 100.0)));
            noise.push_back(int16_t(int(rng() % 20001) - 10000));
        }
        const KelBaseNote t = KelEstimateBaseNote(tone.data(), tone.size(), 0);
        ASSERT_TRUE(t.found) << len;
        EXPECT_NEAR(t.period, 100, 0.01) << len;
        EXPECT_LE(t.work, BASE_NOTE_WORK_MAX / 10) << len; // some 100 lags of 2048
        if (tone_work) {
            EXPECT_EQ(t.work, tone_work) << "the same work for any longer loop";
        }
        tone_work = t.work;
        const KelBaseNote n = KelEstimateBaseNote(noise.data(), noise.size(), 0);
        EXPECT_TRUE(n.doubts & BASE_NOTE_NOISY) << len;
        EXPECT_GT(n.work, BASE_NOTE_WORK_MAX / 2) << len;
        EXPECT_LE(n.work, BASE_NOTE_WORK_MAX) << len;
        // A one-shot of the same length: its first quarter second.
        const KelBaseNote o = KelEstimateBaseNote(noise.data(), noise.size(), -1);
        EXPECT_LE(o.work, BASE_NOTE_WORK_MAX) << len;
    }
}

TEST(BaseNote, NoteNamesAndSoundingNotes)
{
    struct {
        double note;
        const char *text;
    } cases[] = {
        {69, "A4+0"}, {60.12, "C4+12"}, {61.4, "C#4+40"}, {71.6, "C5-40"}, {0, "C-1+0"},
        {127, "G9+0"}, {-3, "?"}, {200, "?"},
    };
    char buf[16];
    for (const auto &c : cases) {
        KelNoteText(c.note, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.note;
    }
    EXPECT_DOUBLE_EQ(KelSoundingNote(60, 0x1000), 60);
    EXPECT_DOUBLE_EQ(KelSoundingNote(60, 0x2000), 72);
    EXPECT_DOUBLE_EQ(KelSoundingNote(60, 0x0800), 48);
}

namespace {

struct loaded_tune {
    TempDir dir{"instr"};
    std::string path;
    explicit loaded_tune(const fixture::Spc &s) : path(dir.path + "/tune.spc") { s.save(path); }
    // Two seconds rendered in model (" --accurate" or ""), the instruments
    // written to the folder out; output and errors in the result.
    command_result render_instruments(const char *model, const std::string &out) const
    {
        return run_program("auralens-render",
                           std::string("--seconds 2") + model + " --instruments " +
                               shell_quote(out) + " " + shell_quote(path) + " " +
                               shell_quote(dir.path + "/x.wav"),
                           program_options().errors_in_out());
    }
};

// Loads the file in the given model and runs it for some batches.
void run_tune(const std::string &path, bool accurate, int batches)
{
    SpcConfig c;
    c.accurate = accurate;
    const int size = SPC_init(&c);
    ASSERT_EQ(SPC_load(path.c_str()), 1);
    std::vector<uint8_t> buf(size_t(size), 0);
    for (int b = 0; b < batches; b++)
        SPC_update(buf.data());
}

} // namespace

TEST(InstrumentTracker, RecordsTheSourcesPlayedInBothModels)
{
    loaded_tune t(two_instrument_tune());
    for (bool accurate : {false, true}) {
        SCOPED_TRACE(accurate ? "hardware model" : "default model");
        run_tune(t.path, accurate, 50);
        ASSERT_EQ(SpcInstruments.count, 2);
        const SpcInstrument &a = SpcInstruments.list[0], &b = SpcInstruments.list[1];
        EXPECT_EQ(a.srcn, LOOPED_SRC);
        EXPECT_EQ(a.start, LOOPED_START);
        EXPECT_EQ(a.loop, LOOPED_START + 18);
        EXPECT_EQ(a.voices, 0x01);
        EXPECT_EQ(b.srcn, ONE_SHOT_SRC);
        EXPECT_EQ(b.start, ONE_SHOT_START);
        EXPECT_EQ(b.voices, 0x02);
        for (const SpcInstrument *r : {&a, &b}) {
            EXPECT_LT(r->first_heard, 2u * 320);
            EXPECT_EQ(r->pitch_low, 0x1000);
            EXPECT_EQ(r->pitch_high, 0x1000);
            ASSERT_EQ(r->envelope_count, 1);
            EXPECT_EQ(r->envelopes[0], 0x8FE0);
            EXPECT_EQ(r->noise_voices, 0);
        }
        // One key-on each, in the first batches; no key-off.
        for (int v = 0; v < 2; v++) {
            const SpcVoiceKeys &k = SpcVoiceKeyEvents[v];
            EXPECT_EQ(k.on_next, 1);
            EXPECT_LT(k.on[0], 2u * 320);
            EXPECT_EQ(k.off_next, 0);
            EXPECT_EQ(k.instrument, v);
        }
        EXPECT_EQ(SpcVoiceKeyEvents[2].instrument, -1);
        // The hardware run goes ahead of its output by the resampler's lead.
        if (accurate) {
            EXPECT_GE(SPC_instruments_clock(), 50u * 320);
            EXPECT_LT(SPC_instruments_clock(), 51u * 320 + 1000);
        } else {
            EXPECT_EQ(SPC_instruments_clock(), 50u * 320);
        }
    }
    // A new load forgets the last tune's.
    const uint32_t loads = SpcInstruments.loads;
    run_tune(t.path, false, 0);
    EXPECT_EQ(SpcInstruments.loads, loads + 1);
    EXPECT_EQ(SpcInstruments.count, 0);
    EXPECT_EQ(SPC_instruments_clock(), 0u);
}

// A key-on every six instructions cycling over 256 sources, the table
// full: each key-on finds its instrument in a few looks, not a search of
// the table, and the record is still exact.
TEST(InstrumentTracker, KeyOnFloodOverAFullTableCostsAFewLooksEach)
{
    fixture::Spc s = notes_fixture::long_loops_tune();
    s.code(0x060D, {0x3D, 0x2F, 0xF2}); // INC X / BRA next: no wait between key-ons
    loaded_tune t(s);
    for (bool accurate : {false, true}) {
        SCOPED_TRACE(accurate ? "hardware model" : "default model");
        // The hardware DSP takes a key-on at its regular poll, so it sees
        // only some of the sources the program cycles through.
        run_tune(t.path, accurate, accurate ? 8 : 1);
        if (!accurate)
            ASSERT_EQ(SpcInstruments.count, SPC_INSTRUMENTS_MAX);
        else
            ASSERT_GT(SpcInstruments.count, 32);
        const uint64_t before = spc_instrument_probes;
        std::vector<uint8_t> buf(1764);
        for (int b = 0; b < 4; b++)
            SPC_update(buf.data());
        // At most one key-on per loop of six instructions.
        const uint64_t key_ons_at_most = 4 * 20480 / 6;
        EXPECT_LE(spc_instrument_probes - before, 3 * key_ons_at_most);
        EXPECT_FALSE(SpcInstruments.full);
        for (int i = 0; i < SpcInstruments.count; i++) {
            const SpcInstrument &in = SpcInstruments.list[i];
            EXPECT_EQ(in.start, 0x1000 + 9 * in.srcn) << i;
            EXPECT_EQ(in.voices, 0x01) << i;
        }
    }
}

TEST(InstrumentTracker, SourceChangedWhileSoundingCountsAndKeyOffIsMarked)
{
    fixture::Spc s = two_instrument_tune();
    // Voice 0 keyed on with source 3, then switched to source 7, and keyed
    // off some 60 ms later.
    s.code(0x0400, {
        0x8F, 0x4C, 0xF2, 0x8F, 0x01, 0xF3, // KON voice 0
        0xCD, 0x00, 0x1D, 0xD0, 0xFD,       // MOV X,#0; DEC X; BNE (a short wait)
        0x8F, 0x04, 0xF2, 0x8F, 0x07, 0xF3, // SRCN of voice 0 = 7
        0x8D, 0x28,                         // MOV Y,#40
        0xCD, 0x00, 0x1D, 0xD0, 0xFD,       //   256 x DEC X
        0xDC, 0xD0, 0xF8,                   // DEC Y; BNE
        0x8F, 0x5C, 0xF2, 0x8F, 0x01, 0xF3, // KOFF voice 0
        0x2F, 0xFE,
    });
    loaded_tune t(s);
    for (bool accurate : {false, true}) {
        SCOPED_TRACE(accurate ? "hardware model" : "default model");
        run_tune(t.path, accurate, 20);
        ASSERT_EQ(SpcInstruments.count, 2);
        EXPECT_EQ(SpcInstruments.list[0].srcn, LOOPED_SRC);
        EXPECT_EQ(SpcInstruments.list[1].srcn, ONE_SHOT_SRC);
        EXPECT_EQ(SpcInstruments.list[1].voices, 0x01);
        EXPECT_EQ(SpcVoiceKeyEvents[0].on_next, 1);
        EXPECT_EQ(SpcVoiceKeyEvents[0].off_next, 1);
        EXPECT_GE(SpcVoiceKeyEvents[0].off[0], SpcVoiceKeyEvents[0].on[0]);
    }
}

TEST(InstrumentRender, FixtureTuneExportsExactlyItsInstruments)
{
    loaded_tune t(two_instrument_tune());
    ASSERT_TRUE(KelInitAPU());
    const std::vector<uint8_t> a = looped_brr(), b = one_shot_brr();
    memcpy(IAPU.RAM + LOOPED_START, a.data(), a.size());
    memcpy(IAPU.RAM + ONE_SHOT_START, b.data(), b.size());
    const std::vector<int16_t> hw_a = hardware_decode(LOOPED_START, a.size() / 9);
    const std::vector<int16_t> hw_b = hardware_decode(ONE_SHOT_START, b.size() / 9);
    for (const char *model : {"", " --accurate"}) {
        SCOPED_TRACE(*model ? "hardware model" : "default model");
        const std::string out = t.dir.path + "/out" + (*model ? "-hw" : "");
        const command_result r = t.render_instruments(model, out);
        ASSERT_EQ(r.status, 0) << r.out;
        std::set<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(out))
            names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"tune-instruments.tsv", "tune-src03.brr",
                                                "tune-src03.wav", "tune-src07.brr",
                                                "tune-src07.wav"}));
        EXPECT_EQ(read_bytes(out + "/tune-src03.brr"), a);
        EXPECT_EQ(read_bytes(out + "/tune-src07.brr"), b);
        const wav_info wa = parse_wav(read_bytes(out + "/tune-src03.wav"));
        const wav_info wb = parse_wav(read_bytes(out + "/tune-src07.wav"));
        EXPECT_EQ(wa.frames, hw_a);
        EXPECT_EQ(wb.frames, hw_b);
        EXPECT_EQ(wa.loops, 1u);
        EXPECT_EQ(wa.loop_start, 32u);
        EXPECT_EQ(wa.loop_end, uint32_t(hw_a.size() - 1));
        EXPECT_EQ(wb.loops, 0u);
        // 500 Hz is B4 (71) +21 cents; 800 Hz is G5 (79) +35.
        EXPECT_EQ(wa.unity_note, 71u);
        EXPECT_NEAR(wa.pitch_fraction / 4294967296.0 * 100, 21.3, 1);
        EXPECT_EQ(wb.unity_note, 79u);
        EXPECT_NEAR(wb.pitch_fraction / 4294967296.0 * 100, 35.1, 3);

        const std::vector<uint8_t> table = read_bytes(out + "/tune-instruments.tsv");
        std::istringstream tsv(std::string(table.begin(), table.end()));
        std::string header, first, second, extra;
        std::getline(tsv, header);
        std::getline(tsv, first);
        std::getline(tsv, second);
        EXPECT_FALSE(std::getline(tsv, extra));
        EXPECT_EQ(header.rfind("source\tstart\tloop\tend\tbytes\tloops\tvoices\tfirst heard (s)\t", 0), 0u);
        EXPECT_EQ(first.rfind("$03\t$1000\t$1012\t$" , 0), 0u) << first;
        EXPECT_NE(first.find("\tyes\t0\t0.00\tADSR 8F E0\t$1000\t$1000\tB4\t+21\t"), std::string::npos)
            << first;
        EXPECT_EQ(second.rfind("$07\t$2000\t$2000\t$", 0), 0u) << second;
        EXPECT_NE(second.find("\tno\t1\t0.00\tADSR 8F E0\t$1000\t$1000\tG5\t+3"), std::string::npos)
            << second;
        EXPECT_NE(second.find("no loop"), std::string::npos) << second;
    }
}

TEST(InstrumentRender, UnwritableFolderIsReportedAndNothingIsLeft)
{
    loaded_tune t(two_instrument_tune());
    // A plain file where the folder should be.
    const std::string blocker = t.dir.path + "/taken";
    std::ofstream(blocker) << "x";
    const std::string wav = t.dir.path + "/x.wav";
    const command_result r =
        run_program("auralens-render",
                    "--seconds 1 --instruments " + shell_quote(blocker) + " " +
                        shell_quote(t.path) + " " + shell_quote(wav),
                    program_options().errors_in_out());
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("cannot write '" + blocker + "'"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(wav));
}

TEST(InstrumentRender, ALaterSourceIsHeardLater)
{
    fixture::Spc s = two_instrument_tune();
    // Voice 0 at once, voice 1 after a wait of 65536 loop rounds, at pitch $0800.
    s.code(0x0400, {
        0x8F, 0x4C, 0xF2, 0x8F, 0x01, 0xF3, // KON voice 0
        0x8D, 0x00,                         // MOV Y,#0 (256 rounds)
        0xCD, 0x00, 0x1D, 0xD0, 0xFD,       //   256 x DEC X
        0xDC, 0xD0, 0xF8,                   // DEC Y; BNE
        0x8F, 0x13, 0xF2, 0x8F, 0x08, 0xF3, // P(H) of voice 1 = $08
        0x8F, 0x4C, 0xF2, 0x8F, 0x02, 0xF3, // KON voice 1
        0x2F, 0xFE,
    });
    loaded_tune t(s);
    for (const char *model : {"", " --accurate"}) {
        SCOPED_TRACE(*model ? "hardware model" : "default model");
        const std::string out = t.dir.path + "/late" + (*model ? "-hw" : "");
        const command_result r = t.render_instruments(model, out);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<uint8_t> bytes = read_bytes(out + "/tune-instruments.tsv");
        std::istringstream tsv(std::string(bytes.begin(), bytes.end()));
        std::string line;
        std::vector<std::vector<std::string>> rows;
        while (std::getline(tsv, line)) {
            std::vector<std::string> f;
            std::istringstream l(line);
            std::string field;
            while (std::getline(l, field, '\t'))
                f.push_back(field);
            rows.push_back(f);
        }
        ASSERT_EQ(rows.size(), 3u);
        ASSERT_GE(rows[2].size(), 11u);
        EXPECT_EQ(rows[1][7], "0.00");
        const double heard = std::stod(rows[2][7]);
        EXPECT_GT(heard, 0.02) << rows[2][7];
        EXPECT_LT(heard, 1.0) << rows[2][7];
        // Voice 1's pitch as set before its key-on.
        EXPECT_EQ(rows[2][9], "$0800");
        EXPECT_EQ(rows[2][10], "$0800");
    }
}
