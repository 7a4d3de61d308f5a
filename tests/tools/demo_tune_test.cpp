// The demo tune played on the emulator in-process: what its driver does to
// the voices, the ports and the memory access map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "apu/apu.h"
#include "dsp/sound.h"
#include "marks_fixture.h"
#include "spc/spc.h"
#include "tools/demo/demo_image.h"
#include "apu/registers.h"
#include "tools/demo/samples.h"

namespace {

using namespace dspreg;

// 10 ms per batch; one step is 6 ticks of 20 ms, one bar 16 steps.
const int kBatchesPerBar = 192;

// Builds the demo image in memory and plays it on the emulator inside the test process. A test
// calls load() to start the tune from the beginning, run() to advance it in batches of 10 ms, and
// then reads the emulator's global state: voices, DSP registers, output ports and access map. That
// state outlives a fixture object, so a test that plays the tune has to call load() first.
class DemoTune : public ::testing::Test {
protected:
    DemoBuild build = build_demo();
    std::vector<uint8_t> file;
    std::vector<uint8_t> buf;

    void SetUp() override
    {
        ASSERT_TRUE(build.errors.empty()) << build.errors[0];
        file = spc_file_bytes(build.snapshot);
        clear_marks();
    }

    // Starts the tune afresh and may be called repeatedly within a test. SPC_init comes first
    // because its result sizes the buffer that run() passes on. The marks are cleared again after
    // loading, so that the access map shows only what playing does.
    void load(bool echo = true)
    {
        SpcConfig config;
        config.echo = echo ? 1 : 0;
        buf.resize(size_t(SPC_init(&config)));
        FILE *fp = fmemopen(file.data(), file.size(), "rb");
        ASSERT_NE(fp, nullptr);
        ASSERT_EQ(SPC_loadFP(fp), 1);
        fclose(fp);
        clear_marks();
        last_pc = 0xFFFFFFFF;
    }

    // Each batch reuses the same buffer, so the sound itself is dropped; the tests look at the
    // emulator's state between batches.
    void run(int batches)
    {
        for (int i = 0; i < batches; i++)
            SPC_update(buf.data());
    }

    // Pixel channel of address a's cell: 0 executed, 1 written, 2 read.
    static bool lit(uint16_t a, int channel)
    {
        return memsurface_data[memsurface_cell_offset(a) + uint32_t(channel)] != 0;
    }
};

// Compares byte for byte, so a generator changed without making the file again fails here, and so
// would one whose output varied from run to run.
TEST_F(DemoTune, FileOnDiskIsTheCurrentBuild)
{
    std::ifstream in(std::string(AURALENS_BUILD_DIR) + "/auralens-demo.spc", std::ios::binary);
    ASSERT_TRUE(in) << "auralens-demo.spc was not generated";
    const std::vector<uint8_t> disk((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    EXPECT_TRUE(disk == file) << "the generated file differs from what the generator makes now";
}

TEST_F(DemoTune, UsesEveryVoiceAndEnvelopeKind)
{
    load();
    std::set<int> modes[8];
    bool noise_sounded = false, lfo_under_lead = false;
    int lead_cut = 0;
    // 1920 batches, that is 10 bars or 19.2 s. Voices are looked at once per batch, so a state
    // that comes and goes within 10 ms can be missed.
    for (int b = 0; b < 20 * kBatchesPerBar / 2; b++) {
        // A release lasts about a batch, so it shows as a loud looping lead
        // that is silent one batch later; its own envelope falls far slower.
        const int lead_level = SoundData.voices[1].env_state != ENV_SILENT
                                   ? SoundData.voices[1].env_level
                                   : 0;
        run(1);
        if (lead_level > 20 && SoundData.voices[1].env_state == ENV_SILENT)
            lead_cut++;
        for (int v = 0; v < 8; v++) {
            const Channel &ch = SoundData.voices[v];
            if (ch.env_state != ENV_SILENT)
                modes[v].insert(ch.env_mode);
        }
        noise_sounded |= SoundData.voices[7].env_state != ENV_SILENT &&
                         SoundData.voices[7].source_kind == SOURCE_NOISE;
        lfo_under_lead |= SoundData.voices[0].env_state != ENV_SILENT &&
                          SoundData.voices[1].env_state != ENV_SILENT;
    }
    std::set<int> all;
    for (int v = 0; v < 8; v++) {
        EXPECT_FALSE(modes[v].empty()) << "voice " << v << " never sounded";
        all.insert(modes[v].begin(), modes[v].end());
    }
    EXPECT_GE(lead_cut, 5) << "lead notes end by key-off";
    for (int m : {MODE_ADSR, MODE_GAIN_DIRECT, MODE_INCREASE_LINEAR,
                  MODE_INCREASE_BENT, MODE_DECREASE_LINEAR, MODE_DECREASE_EXP})
        EXPECT_EQ(all.count(m), 1u) << "envelope mode " << m << " never used";
    EXPECT_TRUE(noise_sounded);
    EXPECT_TRUE(lfo_under_lead) << "the vibrato source must run while the lead plays";
    // Bit 1 of PMON lets the output of voice 0 bend the pitch of voice 1, which is why the two
    // must sound together. Bit 7 of NON gives voice 7 noise.
    EXPECT_EQ(APU.DSPRAM[PMON], 1 << 1);
    EXPECT_EQ(APU.DSPRAM[NON], 1 << 7);
}

TEST_F(DemoTune, KickIsOneShotAndInstrumentsLoop)
{
    const std::vector<DemoSample> samples = make_demo_samples();
    for (size_t s = 0; s < samples.size(); s++) {
        // A BRR block is 9 bytes, so this is the header of the last one. Bit 0 marks the end of
        // the sample and bit 1 a loop: 1 stops the voice there, 3 sends it back.
        const uint8_t last = samples[s].brr[samples[s].brr.size() - 9];
        EXPECT_EQ(last & 3, s == SRC_KICK ? 1 : 3) << samples[s].name;
    }
    load();
    // Bar 2 starts with a kick; by the next step it has ended on its own,
    // without a key-off, while the looping lead keeps sounding.
    run(2 * kBatchesPerBar + 4);
    EXPECT_NE(SoundData.voices[6].env_state, ENV_SILENT);
    run(40);
    EXPECT_EQ(SoundData.voices[6].env_state, ENV_SILENT);
    // Tells the two ways of falling silent apart: a key-off would have left the voice in release
    // mode.
    EXPECT_NE(SoundData.voices[6].env_mode, MODE_RELEASE);
    EXPECT_TRUE(APU.DSPRAM[ENDX] & (1 << 6));
    EXPECT_NE(SoundData.voices[1].env_state, ENV_SILENT);
    EXPECT_TRUE(APU.DSPRAM[ENDX] & (1 << 1)) << "a looping voice flags each wrap";
}

TEST_F(DemoTune, EchoIsLowPassAndClearOfTheProgram)
{
    load();
    run(1);
    const DemoLayout &l = build.layout;
    EXPECT_NE(APU.DSPRAM[EON], 0);
    EXPECT_NE(APU.DSPRAM[EFB], 0);
    EXPECT_NE(APU.DSPRAM[EVOLL], 0);
    EXPECT_NE(APU.DSPRAM[EVOLR], 0);
    // The top three bits of FLG are reset, mute and echo write disable, and all must be clear for
    // the echo to be heard.
    EXPECT_EQ(APU.DSPRAM[FLG] & 0xE0, 0) << "unmuted, echo writes on";
    // Starting at 127, the largest signed byte, lets the first tap take any value from 0 up; each
    // later tap may not exceed the one before it.
    int sum = 0, prev = 127;
    for (int t = 0; t < 8; t++) {
        const int c = int8_t(APU.DSPRAM[voice(t, FIR)]);
        EXPECT_GE(c, 0) << "tap " << t;
        EXPECT_LE(c, prev) << "tap " << t;
        prev = c;
        sum += c;
    }
    // Filter taps are fractions of 128, so this sum passes a constant level unchanged.
    EXPECT_EQ(sum, 128) << "unity gain at low frequencies";

    const uint32_t start = uint32_t(APU.DSPRAM[ESA]) << 8;
    // The delay register counts blocks of 2048 bytes: a value of 4 would take 8192 bytes from the
    // start page.
    const uint32_t end = start + uint32_t(APU.DSPRAM[EDL] & 15) * 2048;
    EXPECT_EQ(start, l.echo_start);
    EXPECT_EQ(end, l.echo_end);
    EXPECT_GT(end, start);
    EXPECT_LE(end, unsigned(ioreg::ROM_BASE));
    // A directory entry is 4 bytes, a start and a loop address. The larger end is used, so the
    // check holds whichever of the two regions lies last.
    const uint32_t used_end = std::max<uint32_t>(l.samples_end, l.directory + 4 * SRC_COUNT);
    EXPECT_GE(start, used_end) << "echo buffer overlaps code or data";
}

TEST_F(DemoTune, PortZeroShowsTheBarAndTheSongLoops)
{
    load();
    std::vector<int> bars;
    std::vector<int> at;
    // No port byte can equal -1, so the first batch is recorded even when the port shows 0.
    int last = -1;
    for (int b = 0; b < 21 * kBatchesPerBar; b++) {
        run(1);
        if (APU.OutPorts[0] != last) {
            last = APU.OutPorts[0];
            bars.push_back(last);
            at.push_back(b);
        }
    }
    const int rows = int(make_demo_song().rows.size());
    const int loop = make_demo_song().loop_row;
    std::vector<int> want;
    for (int r = 0; r < rows; r++)
        want.push_back(r);
    // Once the rows have all been listed, the expected bars go on from the loop row for as many as
    // were recorded. A song that stopped early or went back to row 0 would not match.
    for (int r = loop; want.size() < bars.size(); r++)
        want.push_back(r);
    EXPECT_EQ(bars, want);
    ASSERT_GE(at.size(), 3u);
    // Starts at 2 to leave out the interval that begins with the first batch after loading.
    for (size_t i = 2; i < at.size(); i++)
        EXPECT_NEAR(at[i] - at[i - 1], kBatchesPerBar, 1) << "bar " << i;
    EXPECT_GE((rows - loop) * kBatchesPerBar, 3000) << "the loop lasts at least 30 s";
}

TEST_F(DemoTune, PortZeroTransposesBySignedSemitones)
{
    // Bar 2 opens the melody on A5 (pitch index 69); the driver reads port 0
    // at every bar, so a byte put there at load time applies from the start.
    const std::vector<uint16_t> table = pitch_table();
    struct Case {
        int8_t semitones;
        int index;
    };
    // The index is 69 plus the semitones, held within 0 to 127: -12 gives 57, while 127 would give
    // 196 and stops at 127, and -128 would give -59 and stops at 0.
    for (const Case c : {Case{0, 69}, Case{3, 72}, Case{-2, 67}, Case{-12, 57}, Case{127, 127},
                         Case{-128, 0}}) {
        load();
        // Has to follow load(), which fills the RAM from the file and would overwrite the byte.
        IAPU.RAM[ioreg::CPUIO0] = uint8_t(c.semitones);
        run(2 * kBatchesPerBar + 8);
        // The voice's pitch is expected at eight times the register value: index 57 holds 1802,
        // which gives 14416.
        EXPECT_EQ(SoundData.voices[1].pitch_hz, uint32_t(table[size_t(c.index)]) * 8)
            << int(c.semitones) << " semitones";
        // The port still reports bar 2: what the driver writes to it is kept apart from the input
        // byte at the same address.
        EXPECT_EQ(APU.OutPorts[0], 2);
    }
}

TEST_F(DemoTune, AccessMapShowsDistinctRegions)
{
    load();
    run(6 * kBatchesPerBar);
    const DemoLayout &l = build.layout;
    auto any = [&](uint32_t from, uint32_t to, int channel) {
        // The counter is wider than an address so that a range can end at $10000; a 16-bit one
        // would wrap to 0 and go on forever.
        for (uint32_t a = from; a < to; a++)
            if (lit(uint16_t(a), channel))
                return true;
        return false;
    };
    EXPECT_TRUE(any(l.code_start, l.code_end, 0)) << "code executed";
    EXPECT_TRUE(any(l.sequence_start, l.sequence_end, 2)) << "sequence read";
    EXPECT_TRUE(any(l.tables_start, l.tables_end, 2)) << "tables read";
    EXPECT_TRUE(any(0x0000, 0x00E0, 1)) << "variables written";
    // Requires the first byte of each sample to be fetched, so the six bars played must use them
    // all.
    for (size_t s = 0; s < l.sample_starts.size(); s++)
        EXPECT_TRUE(lit(l.sample_starts[s], 2)) << "sample " << s << " fetched";
    // Nothing outside the program, its stack and its data is executed.
    EXPECT_FALSE(any(l.code_end + 5, 0x10000, 0));
    EXPECT_FALSE(any(0x0000, l.code_start, 0));
}

} // namespace
