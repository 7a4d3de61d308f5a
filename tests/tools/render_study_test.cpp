// auralens-render's study outputs on the demo tune: --mute and --solo,
// --stems adding up to the mix, and --map.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tune/png_file.h"
#include "spc_fixture.h"
#include "temp_dir.h"
#include "run_command.h"
#include "wav_bytes.h"

namespace {

// Defined before kDemo on purpose: globals in one file are initialised top to bottom, and kDemo is
// built from this string.
const std::string kBuild = AURALENS_BUILD_DIR;
const std::string kDemo = kBuild + "/auralens-demo.spc";

// The values are interleaved stereo, two per frame, so 15 s at 44100 Hz gives 15 * 44100 * 2 =
// 1323000 entries.
std::vector<int16_t> samples(const std::string &wav_path) { return wav_samples(read_file(wav_path)); }

// Fixture for tests that run the renderer as a separate process and judge it by its exit status,
// messages and files. gtest builds a new object for each test, so no test sees another's outputs.
class RenderStudy : public ::testing::Test {
protected:
    TempDir tmp{"study"};
    // Must stay below tmp: members are initialised in declaration order, and this one copies tmp's
    // path.
    std::string dir = tmp.path;
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests below can rely on
        // the tune being there.
        if (!file_exists(kDemo))
            GTEST_SKIP() << "no demo tune";
    }
    // The arguments are one command-line text that a shell splits, so redirections work inside it
    // and unusual words need shell_quote. Error text goes to a file in the test's folder, which
    // err() reads back.
    command_result render(const std::string &args)
    {
        return run_program("auralens-render", args, program_options().errors_to(dir + "/err"));
    }
    std::string err() { return read_file(dir + "/err"); }
    // Stem files are named after the input file without its extension, then the part: sub "echo"
    // and which "voice3" give echo/auralens-demo-voice3.wav under dir. Stems of another tune need
    // another prefix.
    std::string stem(const std::string &sub, const std::string &which)
    {
        return dir + "/" + sub + "/auralens-demo-" + which + ".wav";
    }
    // Summary minus the peak, which muting may change.
    static std::string state_of(const std::string &summary)
    {
        // Cuts from ", peak" up to " dBFS", so "2/256 pages, peak -9.1 dBFS, ports" becomes "2/256
        // pages dBFS, ports". If " dBFS" is absent, substr throws, so check the run's status
        // before calling this.
        const size_t p = summary.find(", peak"), q = summary.find(" dBFS");
        return summary.substr(0, p) + summary.substr(q);
    }
};

} // namespace

TEST_F(RenderStudy, BadVoiceListsAreUsageErrors)
{
    // Voices are the single digits 0 to 7 with one comma between them. "12" is therefore not
    // voices 1 and 2, and empty entries at the start, middle or end are refused. Quoting keeps ""
    // and "0 1" as one argument each.
    for (const char *list : {"8", "", "1,,2", "a", "1,", ",1", "12", "-1", "0 1"}) {
        command_result r = render(std::string("--mute ") + shell_quote(list) + " " + kDemo + " " +
                                  shell_quote(dir + "/x.wav"));
        EXPECT_EQ(r.status, 1) << "'" << list << "'";
        EXPECT_NE(err().find("invalid voice list"), std::string::npos) << err();
        // The list is refused before any output appears. As no run creates x.wav, the name can be
        // shared by every row.
        EXPECT_FALSE(file_exists(dir + "/x.wav"));
    }
    // Both options may be given together, and lists with the first and last voice, 0 and 7, are
    // accepted.
    EXPECT_EQ(render("--solo 0,7 --mute 3,4,5 --seconds 1 " + kDemo + " " + dir + "/y.wav").status,
              0);
}

TEST_F(RenderStudy, MutingChangesOnlyTheOutput)
{
    // Shared by both runs so that --mute is the one option that can change the result.
    const std::string base = "--seconds 12 --echo ";
    command_result all = render(base + "--mask " + dir + "/all.msk " + kDemo + " " + dir + "/all.wav");
    command_result some = render(base + "--mute 1,2,6 --mask " + dir + "/some.msk " + kDemo + " " +
                                 dir + "/some.wav");
    // Both statuses are checked first because state_of needs a real summary line.
    ASSERT_EQ(all.status, 0);
    ASSERT_EQ(some.status, 0);
    // Pages, ports and the final PC are those of the full mix.
    EXPECT_EQ(state_of(some.out), state_of(all.out));
    // Muted voices still have to run and read their samples; if muting stopped them, pages could
    // drop out of the mask.
    EXPECT_EQ(read_file(dir + "/some.msk"), read_file(dir + "/all.msk"));
    // Without this the test would also pass if --mute did nothing.
    EXPECT_NE(samples(dir + "/some.wav"), samples(dir + "/all.wav"));
}

TEST_F(RenderStudy, StemsAddUpToTheMix)
{
    // One render per row. Bit v of muted stands for voice v, echo says whether an echo stem file
    // must exist, and sub names both the stems folder and the WAV beside it, so rows must not
    // share it.
    struct Case {
        const char *options, *sub;
        uint8_t muted;
        bool echo;
        int rate = 44100;
    };
    // The masks follow from the options: --mute 0,5 is 0x01 | 0x20 = 0x21, while --solo 3 mutes
    // all but bit 3, 0xFF - 0x08 = 0xF7. Rows without a fifth value use 44100.
    const Case cases[] = {
        {"", "plain", 0, false},
        {"--echo --interpolation", "echo", 0, true},
        {"--echo --mute 0,5", "muted", 0x21, true},
        {"--solo 3", "solo", 0xF7, false},
        {"--echo --rate 22050", "echo22k", 0, true, 22050},
        // The tune's own echo: the echo stem is always there.
        {"--accurate", "hw", 0, true},
        {"--accurate --mute 1,4", "hwmuted", 0x12, true},
        // The DSP's own partial mixes, and resampled at another rate.
        {"--accurate --rate 32000", "hw32k", 0, true, 32000},
        {"--accurate --rate 48000 --mute 2", "hw48k", 0x04, true, 48000},
    };
    for (const Case &c : cases) {
        command_result r = render(std::string("--seconds 15 ") + c.options + " --stems " + dir +
                                  "/" + c.sub + " " + kDemo + " " + dir + "/" + c.sub + ".wav");
        ASSERT_EQ(r.status, 0) << c.options << ": " << err();
        const std::vector<int16_t> mix = samples(dir + "/" + c.sub + ".wav");
        // Duration times rate times two channels: the 22050 row must give 15 * 22050 * 2 = 661500
        // values. The thresholds below are based on this size.
        ASSERT_EQ(mix.size(), size_t(15 * c.rate * 2));
        // Every stem's header says the output's rate.
        const std::string head = read_file(stem(c.sub, "voice0")).substr(0, WAV_HEADER_BYTES);
        // Makes sure the header is complete before wav_u32 reads a field out of it.
        ASSERT_EQ(head.size(), size_t(WAV_HEADER_BYTES));
        EXPECT_EQ(wav_u32(head, WAV_RATE_AT), uint32_t(c.rate)) << c.options;
        std::vector<std::vector<int16_t>> stems;
        for (int v = 0; v < 8; v++)
            stems.push_back(samples(stem(c.sub, "voice" + std::to_string(v))));
        // Compared as equal, not just checked when wanted: an echo stem that appears in a row
        // without echo is also a failure.
        EXPECT_EQ(file_exists(stem(c.sub, "echo")), c.echo) << c.options;
        if (c.echo)
            stems.push_back(samples(stem(c.sub, "echo")));
        // Counts the values really compared, since clipped ones are skipped below.
        size_t checked = 0;
        for (size_t s = 0; s < stems.size(); s++)
            ASSERT_EQ(stems[s].size(), mix.size()) << c.options << " stem " << s;
        for (size_t i = 0; i < mix.size(); i++) {
            // The mix is clamped to 16 bits but the sum of the stems is not. Stems of 20000 and
            // 15000 add up to 35000 where the mix holds 32767, so values at either limit cannot be
            // compared.
            if (mix[i] == 32767 || mix[i] == -32768)
                continue;
            // An int, because up to nine 16-bit stems are added and their sum can leave the 16-bit
            // range.
            int sum = 0;
            for (const auto &s : stems)
                sum += s[i];
            // Equality is exact, so stems that were each rounded on their own would not pass.
            // ASSERT stops at the first difference instead of reporting up to a million of them.
            ASSERT_EQ(sum, mix[i]) << c.options << " value " << i;
            checked++;
        }
        // More than 99 % of the mix must have been compared, so a render that clips heavily cannot
        // pass by being skipped.
        EXPECT_GT(checked, mix.size() * 99 / 100) << c.options;
        for (int v = 0; v < 8; v++) {
            size_t nonzero = 0;
            for (int16_t x : stems[size_t(v)])
                nonzero += x != 0;
            // With muted = 0x21, the shift finds a 1 for voices 0 and 5. A muted voice still gets
            // its stem, as long as the mix but all zero.
            if ((c.muted >> v) & 1) {
                EXPECT_EQ(nonzero, 0u) << c.options << " muted voice " << v;
            } else if (v != 0) { // voice 0 of the demo waits for later bars
                // Proves that the sum above was made of sounding voices and not of silence.
                EXPECT_GT(nonzero, 10000u) << c.options << " voice " << v;
            }
        }
    }
}

TEST_F(RenderStudy, AStemIsTheVoiceSoloedWithinOneStep)
{
    // No --echo here, so the solo renders below contain the voice without any echo added.
    ASSERT_EQ(render("--seconds 10 --stems " + dir + "/s " + kDemo + " " + dir + "/m.wav").status, 0);
    for (int v : {2, 6}) {
        const std::string solo = dir + "/solo" + std::to_string(v) + ".wav";
        ASSERT_EQ(render("--seconds 10 --solo " + std::to_string(v) + " " + kDemo + " " + solo).status,
                  0);
        // Same length of time and same options apart from the solo, so the two files can be
        // compared value by value.
        const std::vector<int16_t> a = samples(solo), b = samples(stem("s", "voice" + std::to_string(v)));
        ASSERT_EQ(a.size(), b.size());
        // The largest difference at any position. The subtraction is done in int, so two 16-bit
        // extremes cannot overflow it.
        int worst = 0;
        for (size_t i = 0; i < a.size(); i++)
            worst = std::max(worst, std::abs(a[i] - b[i]));
        // One unit of the 16-bit scale is allowed here; that the stems add up without any error is
        // checked in StemsAddUpToTheMix.
        EXPECT_LE(worst, 1) << "voice " << v;
    }
}

TEST_F(RenderStudy, MapPictureOfTheWholeRender)
{
    // Map and mask come from the same run, so both describe the same memory accesses.
    const std::string png = dir + "/map.png", mask = dir + "/m.msk";
    ASSERT_EQ(render("--seconds 20 --map " + png + " --mask " + mask + " " + kDemo + " " + dir +
                     "/m.wav").status,
              0)
        << err();
    std::vector<uint8_t> bytes;
    for (char ch : read_file(png))
        bytes.push_back(uint8_t(ch));
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(png_decode_rgb(bytes, w, h, rgb));
    // 515 is a strip of 3 columns plus 256 addresses at 2 pixels each; 512 is 256 pages at 2 rows
    // each. Address a of page p thus starts at x = 3 + 2a, y = 2p: $10A3 is at x = 329, y = 32.
    ASSERT_EQ(w, 515);
    ASSERT_EQ(h, 512);
    // Returns the pixel as 0xRRGGBB, from three bytes per pixel stored row by row. It does not
    // check its range, so x must be below w and y below h.
    auto px = [&](int x, int y) {
        const uint8_t *p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    // The strip says what the mask file says.
    const std::string m = read_file(mask);
    // 32 bytes hold one bit for each of the 256 pages.
    ASSERT_EQ(m.size(), 32u);
    int red = 0, green = 0, blue = 0, orange = 0;
    for (int p = 0; p < 256; p++) {
        // The highest bit comes first: page $10 is byte 16 >> 3 = 2 and bit 7 - 0 = 7, so the
        // value 0x80.
        const bool used = (uint8_t(m[size_t(p >> 3)]) >> (7 - (p & 7))) & 1;
        // This pixel and the one below it are opposite corners of the page's 2 by 2 block in the
        // strip, which shows that the block spans both rows and columns.
        EXPECT_EQ(px(0, 2 * p), used ? 0xFFFFFF : 0) << "page " << p;
        EXPECT_EQ(px(1, 2 * p + 1), used ? 0xFFFFFF : 0) << "page " << p;
        bool page_touched = false;
        for (int a = 0; a < 256; a++) {
            // A cell has two rows with separate meanings: the top one mixes red, green and blue,
            // the bottom one is tested for orange.
            const int top = px(3 + 2 * a, 2 * p), bottom = px(3 + 2 * a, 2 * p + 1);
            // Channels are counted separately, so a cell with two kinds of access adds to two
            // counters.
            red += (top & 0xFF0000) != 0;
            green += (top & 0x00FF00) != 0;
            blue += (top & 0x0000FF) != 0;
            orange += bottom == 0xFF8000;
            // Only the four kinds' full values occur.
            for (int sh : {0, 8, 16}) {
                const int ch = (top >> sh) & 0xFF;
                EXPECT_TRUE(ch == 0 || ch == 255) << std::hex << top;
            }
            // The mask 0xFF00FF leaves green out: a page whose cells show green alone is not
            // expected in the mask file.
            page_touched |= (top & 0xFF00FF) != 0 || bottom == 0xFF8000;
        }
        // A page with any read, fetch or execution is a used page.
        EXPECT_EQ(page_touched, used) << "page " << p;
    }
    // Lower limits for each colour; an all-black map with an empty mask would satisfy every
    // comparison above.
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 10);
    EXPECT_GT(blue, 1000);
    EXPECT_GT(orange, 1000); // the demo's samples
}

TEST_F(RenderStudy, FailedStudyOutputsLeaveNothing)
{
    // The stems folder cannot be made: nothing is written at all.
    command_result r = render("--seconds 1 --stems /proc/no/such " + kDemo + " " + dir + "/a.wav");
    // Status 3 stands for an output that cannot be made, as opposed to 1 for wrong usage.
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(file_exists(dir + "/a.wav"));
    // The map cannot be written: neither the WAV nor the stems stay.
    r = render("--seconds 1 --stems " + dir + "/s --map " + dir + "/missing/m.png " + kDemo + " " +
               dir + "/b.wav");
    // Here the stems folder can be made, so the run gets further than the first one before the
    // missing parent folder of the picture stops it.
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(err().find("missing/m.png"), std::string::npos) << err();
    EXPECT_FALSE(file_exists(dir + "/b.wav"));
    EXPECT_FALSE(file_exists(stem("s", "voice0")));
    // The test allows the folder itself to remain, but nothing in it. -A also lists names that
    // begin with a dot, so hidden leftovers count.
    const std::string listing = run_command("ls -A " + shell_quote(dir + "/s")).out;
    EXPECT_EQ(listing, "") << listing;
}

TEST_F(RenderStudy, AFailureAfterTheStemsTakesThemAway)
{
    // Each fails only at the end, once the stems are complete: the mask, the
    // output file, or standard output cannot take the last bytes.
    struct Case {
        // options may contain one '@', replaced by the test's folder; named is the text the error
        // message must contain.
        const char *sub, *options, *output, *named;
    };
    // Every write to /dev/full fails with "no space left", though opening it works. In the last
    // row "-" selects standard output and the shell redirects that to the same device.
    const Case cases[] = {
        {"mask", "--seconds 1 --mask /dev/full", "out.wav", "'/dev/full'"},
        {"wav", "--seconds 0.01", "/dev/full", "'/dev/full'"},
        {"stdout", "--seconds 0.01 --mask @/out.msk", "- >/dev/full", "'-'"},
    };
    for (const Case &c : cases) {
        std::string options = c.options;
        const size_t at = options.find('@');
        if (at != std::string::npos)
            options.replace(at, 1, dir);
        std::string output = c.output;
        // A plain name is put into the test's folder; a device path, or "-" with its redirection,
        // is passed on unchanged.
        if (output[0] != '/' && output[0] != '-')
            output = dir + "/" + output;
        const std::string stems = dir + "/" + c.sub;
        // Removes what an earlier row may have left, so the check below speaks for this row. A
        // missing file is no problem, as the result is ignored.
        unlink((dir + "/out.wav").c_str());
        command_result r =
            render(options + " --map " + dir + "/m.png --stems " + stems + " " + kDemo + " " + output);
        EXPECT_EQ(r.status, 3) << c.sub;
        EXPECT_NE(err().find(c.named), std::string::npos) << c.sub << ": " << err();
        // The stems folder must be empty again although the stems had been written by the time of
        // the failure.
        EXPECT_EQ(run_command("ls -A " + shell_quote(stems)).out, "") << c.sub;
        EXPECT_FALSE(file_exists(dir + "/out.wav")) << c.sub;
        // Shows in the last row that a mask with a good path of its own is taken back as well when
        // another output fails.
        EXPECT_FALSE(file_exists(dir + "/out.msk")) << c.sub;
        EXPECT_FALSE(file_exists(dir + "/m.png")) << c.sub;
    }
}

// In the --accurate run, muting must again leave the program's course alone. Muting voices 1 to 7
// and soloing voice 0 are two ways to ask for the same thing, so their outputs must match.
TEST_F(RenderStudy, MuteAndSoloInTheHardwareRun)
{
    const std::string base = "--accurate --seconds 8 --mask ";
    command_result all = render(base + dir + "/a.msk " + kDemo + " " + dir + "/a.wav");
    command_result muted = render(base + dir + "/m.msk --mute 1,2,3,4,5,6,7 " + kDemo + " " + dir +
                                  "/m.wav");
    command_result solo = render(base + dir + "/s.msk --solo 0 " + kDemo + " " + dir + "/s.wav");
    ASSERT_EQ(all.status, 0) << err();
    ASSERT_EQ(muted.status, 0);
    ASSERT_EQ(solo.status, 0);
    // Same ports, final PC and page count with seven voices muted.
    EXPECT_EQ(state_of(muted.out), state_of(all.out));
    EXPECT_EQ(read_file(dir + "/m.msk"), read_file(dir + "/a.msk"));
    EXPECT_NE(samples(dir + "/m.wav"), samples(dir + "/a.wav"));
    // Compares the two option forms with each other; the line above already shows that muting had
    // an effect.
    EXPECT_EQ(samples(dir + "/s.wav"), samples(dir + "/m.wav"));
}

namespace {

// Voices keyed on together, each a looping 16-sample sine at its own pitch
// and volumes (one negative); no echo return and no clipping anywhere.
fixture::Spc voices_tune(uint8_t kon)
{
    fixture::Spc spc;
    spc.pc(0x0400);
    // Sample directory entry 0: start address and loop address, low byte first, both $1000. The
    // block therefore repeats from its own beginning.
    spc.ram(0x0200) = 0x00; spc.ram(0x0201) = 0x10;
    spc.ram(0x0202) = 0x00; spc.ram(0x0203) = 0x10;
    static const int wave[16] = {0, 3, 5, 6, 7, 6, 5, 3, 0, -3, -5, -6, -7, -6, -5, -3};
    // The two filter bits are 0, so each 4-bit value is decoded without the ones before it, and
    // the loop point brings no jump from old samples.
    spc.ram(0x1000) = 0xC3; // range 12, end + loop
    for (int k = 0; k < 16; k++) {
        // Two values share a byte, the even one in the high half. k = 10 and 11 hold -5 and -6,
        // which become 0xB and 0xA, so $1006 gets 0xBA. The even step assigns the byte and the odd
        // one adds to it, so the order matters.
        const uint16_t at = uint16_t(0x1001 + k / 2);
        const uint8_t nib = uint8_t(wave[k] & 0x0F);
        spc.ram(at) = uint8_t((k & 1) ? (spc.ram(at) | nib) : (nib << 4));
    }
    // The mix clamps after each voice; these never reach that, even with
    // every voice at its peak.
    static const uint8_t voll[8] = {0x10, 0x14, 0x0C, 0x18, 0x18, 0x08, 0xE8, 0x14};
    // Volumes are signed bytes: 0xE8 is -24 for voice 6 on the left, and 0xF0 is -16 for voice 4
    // on the right. A negative volume inverts the wave.
    static const uint8_t volr[8] = {0x0C, 0x18, 0x14, 0x10, 0xF0, 0x14, 0x10, 0x14};
    // Pitch 0x1000 plays at the DSP's own 32000 Hz, so the 16-sample wave sounds at 2000 Hz;
    // 0x0800 halves that to 1000 Hz. Values other than 0x1000 make the DSP interpolate between
    // samples.
    static const uint16_t pitch[8] = {0x1000, 0x0C00, 0x0A37, 0x1555, 0x0800, 0x0E2B, 0x0977, 0x1200};
    for (int v = 0; v < 8; v++) {
        // Each voice has its own block of registers, 0x10 apart: voice 6 starts at 0x60.
        const uint8_t r = uint8_t(v * 0x10);
        spc.dsp(r + 0) = voll[v];
        spc.dsp(r + 1) = volr[v];
        spc.dsp(r + 2) = uint8_t(pitch[v]);
        spc.dsp(r + 3) = uint8_t(pitch[v] >> 8);
        spc.dsp(r + 5) = 0x8F; // ADSR: fastest attack, full sustain
        // Sustain level 7 with sustain rate 0: the envelope stays up, so the voices do not fade
        // during the render.
        spc.dsp(r + 6) = 0xE0;
    }
    // Main volume left and right, unequal so that swapped channels would show.
    spc.dsp(0x0C) = 0x50; spc.dsp(0x1C) = 0x48;
    // Directory page: 0x02 places the sample directory at $0200, where the entry above was
    // written.
    spc.dsp(0x5D) = 0x02;
    // Keeps echo writes to RAM off, with the reset and mute bits clear.
    spc.dsp(0x6C) = 0x20;
    // The program itself keys the voices on, selecting the register through $F2 and writing its
    // value through $F3. The branch then jumps to itself, so nothing changes after that.
    spc.code(0x0400, {
        0x8F, 0x4C, 0xF2, // MOV $F2,#KON
        0x8F, kon, 0xF3,  // MOV $F3,#kon
        0x2F, 0xFE,       // BRA -2
    });
    return spc;
}

} // namespace

TEST_F(RenderStudy, HardwareStemsAreTheVoicesSoloed)
{
    // One voice: its stem is the output itself. Several: each stem is that
    // voice alone within one step (two roundings after resampling).
    struct Case {
        // Bit v keys on voice v; tolerance is the largest difference allowed between a stem and
        // the solo render.
        uint8_t kon;
        int tolerance;
    };
    // 0x10 is voice 4 alone, 0x52 is voices 1, 4 and 6, and 0xFF is all eight. With a single voice
    // nothing is shared out, so no difference is allowed.
    for (const Case &c : {Case{0x10, 0}, Case{0x52, 3}, Case{0xFF, 3}}) {
        // The tune is saved again under the same name for each row, which keeps the stem prefix
        // "voices-"; the folders differ, as k16, k82 and k255.
        const std::string tune = dir + "/voices.spc", sub = "k" + std::to_string(c.kon);
        ASSERT_TRUE(voices_tune(c.kon).save(tune));
        const std::string base = "--accurate --seconds 3 ";
        ASSERT_EQ(render(base + "--stems " + dir + "/" + sub + " " + tune + " " + dir + "/mix.wav")
                      .status,
                  0)
            << err();
        ASSERT_EQ(render(base + tune + " " + dir + "/plain.wav").status, 0);
        // Keeping the voices apart leaves the output as it is.
        EXPECT_EQ(read_file(dir + "/mix.wav"), read_file(dir + "/plain.wav"));
        const std::vector<int16_t> mix = samples(dir + "/mix.wav");
        // The fixture's stem() has the demo's name built in, so this tune needs its own path.
        auto stem_of = [&](const std::string &which) {
            return samples(dir + "/" + sub + "/voices-" + which + ".wav");
        };
        // Without an echo return the rest is silence.
        for (int16_t x : stem_of("echo"))
            ASSERT_EQ(x, 0) << int(c.kon);
        for (int v = 0; v < 8; v++) {
            const std::vector<int16_t> st = stem_of("voice" + std::to_string(v));
            ASSERT_EQ(st.size(), mix.size());
            if (!((c.kon >> v) & 1)) {
                // A voice that was not keyed on still has a stem of full length, all zero. There
                // is nothing to compare it with, so its solo render is skipped.
                EXPECT_EQ(st, std::vector<int16_t>(mix.size(), 0)) << int(c.kon) << " voice " << v;
                continue;
            }
            // One file name for every voice: each solo render replaces the last and is read before
            // the next one starts.
            const std::string solo = dir + "/solo.wav";
            ASSERT_EQ(render(base + "--solo " + std::to_string(v) + " " + tune + " " + solo).status, 0);
            const std::vector<int16_t> alone = samples(solo);
            ASSERT_EQ(alone.size(), st.size());
            int worst = 0;
            size_t loud = 0;
            for (size_t i = 0; i < st.size(); i++) {
                worst = std::max(worst, std::abs(st[i] - alone[i]));
                // Counts clearly audible values, so that two silent files cannot pass as equal.
                loud += std::abs(alone[i]) > 300;
            }
            EXPECT_LE(worst, c.tolerance) << int(c.kon) << " voice " << v;
            EXPECT_GT(loud, mix.size() / 4) << int(c.kon) << " voice " << v;
            if (c.kon == 0x10) {
                // The only sounding voice is the whole output, so here the stem must equal the mix
                // exactly.
                EXPECT_EQ(st, mix);
            }
        }
    }
}
