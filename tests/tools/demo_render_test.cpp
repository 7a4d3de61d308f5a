// The generated demo file as a user gets it: its bytes and tag, and what
// auralens-render makes of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tune/id666.h"
#include "tools/demo/demo_image.h"
#include "temp_dir_fixture.h"
#include "run_command.h"

namespace {

// Runs the auralens-render program on the generated demo file and measures what comes out. The
// DemoRender fixture builds the command line, keeps the output in a temporary folder and hands
// back the summary line, the parsed samples or the page mask. The tests then judge loudness,
// clipping, length and the pages marked, taking expected addresses from a demo image built
// in-process. The DemoFile test needs no renderer and reads the file's header and tag directly.
const std::string kBuild = AURALENS_BUILD_DIR;
const std::string kDemo = kBuild + "/auralens-demo.spc";
const std::string kRender = kBuild + "/auralens-render";

// Reads the raw bytes up to the end of the file. A file that cannot be opened gives an empty
// vector and no error, so callers check the size or the contents before indexing.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

struct Wav {
    std::vector<int16_t> samples; // interleaved left, right
};

// Walks the RIFF chunks to the first "data" chunk and appends its samples to w, which is not
// cleared, so callers pass a fresh Wav. Other chunks, the format one included, are stepped over
// unread: 16-bit little-endian stereo is taken for granted. Returns false when the header is wrong
// or no data chunk is found.
bool parse_wav(const std::vector<uint8_t> &f, Wav &w)
{
    if (f.size() < 12 || memcmp(f.data(), "RIFF", 4) != 0 || memcmp(&f[8], "WAVE", 4) != 0)
        return false;
    size_t at = 12;
    while (at + 8 <= f.size()) {
        // The top byte is widened to unsigned before its shift, since a value of $80 or more moved
        // up by 24 would not fit in an int.
        const uint32_t size =
            f[at + 4] | f[at + 5] << 8 | f[at + 6] << 16 | uint32_t(f[at + 7]) << 24;
        if (memcmp(&f[at], "data", 4) == 0) {
            // The chunk's own size is capped at the bytes really present, so a cut-off file or an
            // oversized length field cannot lead the loop past the end. Halving drops an odd last
            // byte.
            const size_t n = std::min<size_t>(size, f.size() - at - 8) / 2;
            for (size_t i = 0; i < n; i++)
                w.samples.push_back(int16_t(f[at + 8 + 2 * i] | f[at + 9 + 2 * i] << 8));
            return true;
        }
        // Skips the 8-byte chunk header, the contents and the pad byte that follows an odd length:
        // 16 bytes of contents advance by 24, 5 bytes by 14.
        at += 8 + size + (size & 1);
    }
    return false;
}

// Root mean square of one channel as a fraction of full scale: samples that all measure 16384 in
// size give 0.5. A channel without samples gives 0, which fails the loudness checks and avoids a
// division by zero.
double rms(const Wav &w, int channel)
{
    double s = 0;
    size_t n = 0;
    for (size_t i = size_t(channel); i < w.samples.size(); i += 2, n++)
        s += double(w.samples[i]) * w.samples[i];
    return n ? std::sqrt(s / double(n)) / 32768.0 : 0;
}

// Longest run of consecutive samples of one channel stuck at full scale.
int longest_clip(const Wav &w, int channel)
{
    int best = 0, run = 0;
    for (size_t i = size_t(channel); i < w.samples.size(); i += 2) {
        const int16_t v = w.samples[i];
        // Both rails count towards the same run, and a sample between them resets it: 32767,
        // 32767, 5, -32768 gives a longest run of 2.
        run = (v >= 32767 || v <= -32768) ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Whether the mask marks the page holding the address (page 0 in the top
// bit of the first byte).
bool page_used(const std::vector<uint8_t> &mask, uint32_t address)
{
    const uint32_t page = address >> 8;
    // Eight pages share a byte, highest bit first. Address $1234 is page 18, so byte 2, shifted
    // down by 5. The mask must hold all 32 bytes, which callers assert beforehand.
    return (mask[page >> 3] >> (7 - (page & 7))) & 1;
}

class DemoRender : public TempDirTest {
protected:
    void SetUp() override
    {
        // A missing renderer skips the test, while a missing demo file fails it. Both checks come
        // before the base class's SetUp, so nothing is set up for a test that will not run.
        if (!file_exists(kRender))
            GTEST_SKIP() << "auralens-render is not built yet (" << kRender << ")";
        ASSERT_TRUE(file_exists(kDemo)) << "the demo file was not generated: " << kDemo;
        TempDirTest::SetUp();
    }

    // Renders the demo with --mask and returns the mask, kept as dir/name.msk.
    std::vector<uint8_t> render_mask(const std::string &options, const std::string &name)
    {
        Wav w;
        const std::string mask_path = dir + "/" + name + ".msk";
        render(options + " --mask '" + mask_path + "'", kDemo, name, w);
        return read_file(mask_path);
    }

    // Renders and returns the summary line; the WAV goes to dir/name.wav.
    std::string render(const std::string &options, const std::string &spc, const std::string &name,
                       Wav &wav)
    {
        const std::string out = dir + "/" + name + ".wav";
        const command_result r =
            run_program("auralens-render", options + " '" + spc + "' '" + out + "'");
        // This method returns a value, so it cannot use the ASSERT macros, which return nothing.
        // After a failure the caller goes on with whatever was parsed, perhaps no samples, and has
        // to check the count before indexing.
        EXPECT_EQ(r.status, 0) << options << ": " << r.err;
        EXPECT_TRUE(parse_wav(read_file(out), wav)) << "no WAV data in " << out;
        return r.out;
    }
};

TEST(DemoFile, HasTheRightSizeHeaderAndTag)
{
    ASSERT_TRUE(file_exists(kDemo)) << "the demo file was not generated: " << kDemo;
    const std::vector<uint8_t> f = read_file(kDemo);
    // $100 bytes of header, $10000 of RAM and $100 for the DSP registers and the rest make $10200,
    // or 66048. As an assertion it also guards the fixed offsets read below.
    ASSERT_EQ(f.size(), 66048u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 33), "SNES-SPC700 Sound File Data v0.30");
    EXPECT_EQ(f[0x21], 26);
    EXPECT_EQ(f[0x22], 26);
    EXPECT_EQ(f[0x23], 26);
    EXPECT_EQ(f[0x24], 30);
    const DemoBuild b = build_demo();
    EXPECT_EQ(f[0x25] | f[0x26] << 8, b.layout.code_start) << "starts at the driver";

    FILE *fp = fopen(kDemo.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    id666_tag tag;
    EXPECT_EQ(read_id666(fp, &tag), 1);
    fclose(fp);
    EXPECT_STREQ(tag.title, "Auralens Demo");
    EXPECT_STREQ(tag.game, "Auralens");
    EXPECT_STREQ(tag.dumper, "auralens");
    EXPECT_NE(std::string(tag.comment).find("port tool"), std::string::npos) << tag.comment;
    EXPECT_STREQ(tag.play_length, "90");
}

TEST_F(DemoRender, TwentySecondsSoundInBothChannelsWithoutClipping)
{
    for (const char *options : {"--seconds 20", "--seconds 20 --echo --interpolation"}) {
        Wav w;
        const std::string summary = render(options, kDemo, "twenty", w);
        // 20 s at 44100 frames of two samples is 1764000 values. Stopping here on a mismatch keeps
        // the copy of the first second below within the vector.
        ASSERT_EQ(w.samples.size(), 20u * 44100 * 2) << options;
        EXPECT_EQ(summary.rfind("Auralens Demo by Auralens: 20.0 s", 0), 0u) << summary;
        // 20 s in, the song is in bar 10 (2 intro bars, then the loop).
        EXPECT_NE(summary.find("out 0A"), std::string::npos) << summary;
        for (int ch = 0; ch < 2; ch++) {
            EXPECT_GT(rms(w, ch), 0.03) << options << ", channel " << ch;
            EXPECT_LE(longest_clip(w, ch), 3) << options << ", channel " << ch;
        }
        // Sound from the first second on, not just somewhere in the file.
        Wav first;
        first.samples.assign(w.samples.begin(), w.samples.begin() + 44100 * 2);
        EXPECT_GT(rms(first, 0), 0.005) << options;
    }
}

TEST_F(DemoRender, EchoOptionChangesTheOutput)
{
    Wav dry, wet;
    render("--seconds 10", kDemo, "dry", dry);
    render("--seconds 10 --echo", kDemo, "wet", wet);
    ASSERT_EQ(dry.samples.size(), wet.samples.size());
    Wav diff;
    // The difference of two 16-bit samples can reach 65535 either way. Halving brings it back into
    // range, so the limit of 0.005 below stands for 0.01 in the real difference.
    for (size_t i = 0; i < dry.samples.size(); i++)
        diff.samples.push_back(int16_t((wet.samples[i] - dry.samples[i]) / 2));
    // The echo adds a clearly audible part, not a rounding difference.
    EXPECT_GT(rms(diff, 0), 0.005);
    EXPECT_GT(rms(diff, 1), 0.005);
}

TEST_F(DemoRender, InputPortZeroChangesTheOutput)
{
    std::vector<uint8_t> f = read_file(kDemo);
    ASSERT_EQ(f.size(), 66048u);
    Wav plain;
    render("--seconds 10", kDemo, "plain", plain);
    // The port byte is a signed count of semitones: $05 is 5 up and $F9 is 7 down.
    for (const uint8_t semitones : {uint8_t(0x05), uint8_t(0xF9)}) {
        // The RAM image starts at $100 in the file, so this sets address $F4, input port 0, as it
        // will stand when the file is loaded.
        f[0x100 + 0xF4] = semitones;
        const std::string copy = dir + "/shifted.spc";
        ASSERT_TRUE(write_file(copy, f));
        Wav shifted;
        const std::string summary = render("--seconds 10", copy, "shifted", shifted);
        char in[32];
        snprintf(in, sizeof in, "ports in %02X", semitones);
        EXPECT_NE(summary.find(in), std::string::npos) << summary;
        ASSERT_EQ(plain.samples.size(), shifted.samples.size());
        size_t differ = 0;
        for (size_t i = 0; i < plain.samples.size(); i++)
            differ += plain.samples[i] != shifted.samples[i];
        // More than half of the 882000 values must change, so a brief difference is not enough.
        EXPECT_GT(differ, plain.samples.size() / 2) << "port byte " << int(semitones);
    }
}

TEST_F(DemoRender, MaskHasTheCodeSequenceAndSamplePages)
{
    const std::vector<uint8_t> mask = render_mask("--seconds 20", "demo");
    ASSERT_EQ(mask.size(), 32u);
    auto used = [&](uint32_t address) { return page_used(mask, address); };
    const DemoLayout l = build_demo().layout;
    struct Region {
        const char *what;
        uint32_t from, to;
    };
    // The directory entry spans one byte, so only the page where the table starts is checked.
    for (const Region &r : {Region{"code", l.code_start, l.code_end},
                            Region{"tables", l.tables_start, l.tables_end},
                            Region{"sequence", l.sequence_start, l.sequence_end},
                            Region{"directory", l.directory, l.directory + 1u},
                            Region{"samples", l.samples_start, l.samples_end}}) {
        // Starting at the page boundary makes sure the last page is visited. A region from $0450
        // to $0510 is checked at $0400 and $0500; stepping from $0450 would go straight to $0550
        // and miss page 5.
        for (uint32_t a = r.from & 0xFF00; a < r.to; a += 0x100)
            EXPECT_TRUE(used(a)) << r.what << " page $" << std::hex << (a >> 8);
    }
    // Nothing reads the echo region: it is clear of everything the tune uses.
    EXPECT_FALSE(used(l.echo_start));
}

TEST_F(DemoRender, AccurateModePlaysTheSameEveryTime)
{
    Wav first, second;
    const std::string a = render("--seconds 20 --accurate", kDemo, "acc1", first);
    const std::string b = render("--seconds 20 --accurate", kDemo, "acc2", second);
    EXPECT_EQ(read_file(dir + "/acc1.wav"), read_file(dir + "/acc2.wav"));
    // The two runs write to different file names, so equal summaries also mean that the line does
    // not depend on the output name.
    EXPECT_EQ(a, b);
    ASSERT_EQ(first.samples.size(), 20u * 44100 * 2);
    // The driver keeps the song's tempo on the hardware timers: bar 10 at 20 s.
    EXPECT_NE(a.find("out 0A"), std::string::npos) << a;
    for (int ch = 0; ch < 2; ch++) {
        EXPECT_GT(rms(first, ch), 0.03) << "channel " << ch;
        EXPECT_LT(rms(first, ch), 0.5) << "channel " << ch;
        EXPECT_LE(longest_clip(first, ch), 3) << "channel " << ch;
    }
    Wav opening;
    opening.samples.assign(first.samples.begin(), first.samples.begin() + 44100 * 2);
    EXPECT_GT(rms(opening, 0), 0.005);
}

TEST_F(DemoRender, AccurateModeShowsTheEchoRegionOnTheMap)
{
    const std::vector<uint8_t> mask = render_mask("--seconds 5 --accurate", "acc");
    ASSERT_EQ(mask.size(), 32u);
    auto used = [&](uint32_t address) { return page_used(mask, address); };
    const DemoLayout l = build_demo().layout;
    // The DSP reads its echo buffer from RAM, all of it.
    for (uint32_t a = l.echo_start; a < l.echo_end; a += 0x100)
        EXPECT_TRUE(used(a)) << "echo page $" << std::hex << (a >> 8);
    for (uint32_t a = l.code_start & 0xFF00; a < l.code_end; a += 0x100)
        EXPECT_TRUE(used(a)) << "code page $" << std::hex << (a >> 8);
}

} // namespace
