// The end of a tune: its play time at full level, then a linear fade to
// silence, with the fade from the header, the extended chunk or the
// command line, or none. The renderer's output is checked sample for
// sample against the same render without a fade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tune/fade.h"
#include "spc_fixture.h"
#include "temp_dir.h"
#include "run_command.h"
#include "wav_bytes.h"

namespace {

std::vector<int16_t> wav_values(const std::string &path) { return wav_samples(read_file(path)); }

// Builds a tag that holds nothing but fade fields. The header's fade is in milliseconds, the
// extended one in ticks of 1/64000 s, and xid6 says whether the extended one counts as present.
id666_full tag_with(int header_fade_ms, bool xid6, uint32_t xid6_fade_ticks)
{
    id666_full t = {};
    t.fade_ms = header_fade_ms;
    t.has_fade = xid6;
    t.fade_ticks = xid6_fade_ticks;
    return t;
}

} // namespace

TEST(FadeChoice, TagOptionAndNoFade)
{
    // FADE_FROM_TAG stands for no --fade given and has to differ from 0, since an option of 0
    // turns off a 10000 ms tag fade. Ticks become milliseconds by dividing by 64: 96000 gives
    // 1500, and 95 gives 1.48, which must come out as 1.
    struct Case {
        const char *name;
        id666_full tag;
        int64_t option_ms;
        bool no_fade;
        int64_t ms;
    } cases[] = {
        {"no fade anywhere", tag_with(0, false, 0), FADE_FROM_TAG, false, 0},
        {"header fade", tag_with(10000, false, 0), FADE_FROM_TAG, false, 10000},
        {"extended fade, in 1/64000 s", tag_with(0, true, 64000 * 3 / 2), FADE_FROM_TAG, false, 1500},
        {"extended fade rounds to the ms", tag_with(0, true, 95), FADE_FROM_TAG, false, 1},
        {"the header's wins over the extended", tag_with(4000, true, 64000), FADE_FROM_TAG, false,
         4000},
        {"--fade overrides the tag", tag_with(10000, true, 64000), 2500, false, 2500},
        {"--fade 0 means none", tag_with(10000, false, 0), 0, false, 0},
        {"--fade without a tag fade", tag_with(0, false, 0), 700, false, 700},
        {"--no_fade beats the tag", tag_with(10000, true, 64000), FADE_FROM_TAG, true, 0},
        {"--no_fade beats --fade", tag_with(0, false, 0), 3000, true, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(choose_fade_ms(&c.tag, c.option_ms, c.no_fade), c.ms) << c.name;
    // A null tag is accepted and counts as no fade.
    EXPECT_EQ(tag_fade_ms(nullptr), 0);
}

TEST(FadeCurve, LinearFromThePlayTimeToSilence)
{
    // Two seconds at 44100 Hz put the start at frame 88200, and 1000 ms add 44100 frames. The gain
    // is a whole number out of f.frames, not a fraction: the first frame of the fade still has
    // full gain, the last one, 132299, has 1, and from the end on it stays 0.
    const tune_fade f = make_tune_fade(2, 1000, 44100);
    EXPECT_EQ(f.start, 88200);
    EXPECT_EQ(f.frames, 44100);
    EXPECT_EQ(tune_fade_end(f), 132300);
    EXPECT_EQ(tune_fade_gain(f, 0), f.frames);
    EXPECT_EQ(tune_fade_gain(f, 88199), f.frames);
    EXPECT_EQ(tune_fade_gain(f, 88200), f.frames);
    EXPECT_EQ(tune_fade_gain(f, 88200 + 22050), 22050);
    EXPECT_EQ(tune_fade_gain(f, 132299), 1);
    EXPECT_EQ(tune_fade_gain(f, 132300), 0);
    EXPECT_EQ(tune_fade_gain(f, 1 << 30), 0);

    // A batch across the start: before it untouched, then scaled toward 0.
    std::vector<int16_t> lr(2 * 441);
    for (size_t i = 0; i < lr.size(); i++)
        lr[i] = int16_t(i % 2 ? -30000 : 30000);
    // The batch has 100 frames before the start and 341 in the fade. Its last frame is 340 frames
    // in, so the gain is 43760 and 30000 becomes 29768, cut toward zero; the right channel mirrors
    // it with -29768.
    const int64_t first = 88200 - 100;
    fade_frames(lr.data(), 441, first, f);
    for (int i = 0; i < 441; i++) {
        const int64_t g = tune_fade_gain(f, first + i);
        EXPECT_EQ(lr[2 * i], int16_t(30000 * g / f.frames)) << i;
        EXPECT_EQ(lr[2 * i + 1], int16_t(-30000 * g / f.frames)) << i;
    }
    // A binary tag's fade of weeks is cut to a day, so nothing overflows.
    const tune_fade weeks = make_tune_fade(int64_t(1) << 32, INT32_MAX, 192000);
    EXPECT_EQ(weeks.frames, int64_t(24) * 3600 * 192000);
    // Nine stems of one stereo frame each. A day at 192000 Hz is more than 16 billion frames, so
    // the gain and its product with a sample both need 64 bits.
    std::vector<int16_t> loud(9 * 2, -32768);
    fade_stems(loud.data(), 9, 2, weeks.start + 1, weeks);
    EXPECT_EQ(loud[0], -32767); // (-32768 * (frames - 1)) / frames, toward zero
    // No play time: no fade, and nothing is touched.
    const tune_fade none = make_tune_fade(0, 5000, 44100);
    EXPECT_EQ(none.frames, 0);
    // The copy starts from the batch already faded above; what matters is that a fade of 0 frames
    // leaves it as it is, with no division by that 0.
    std::vector<int16_t> keep(lr);
    fade_frames(keep.data(), 441, 0, none);
    EXPECT_EQ(keep, lr);
}

// Scaling each stem alone would lose fractions that the scaled sum keeps: two stems of 1 at half
// gain both become 0, while their output of 2 becomes 1. The sums must match exactly, so
// fade_stems has to make up for such losses.
TEST(FadeCurve, StemsStillAddUpToTheFadedOutput)
{
    const tune_fade f = make_tune_fade(1, 500, 44100);
    const int values = 2 * 441;
    std::vector<int16_t> stems(9 * values), out(values);
    // A fixed seed gives the same samples on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < values; i++) {
        int sum = 0;
        for (int s = 0; s < 9; s++) {
            seed = seed * 1103515245u + 12345u;
            const int16_t v = int16_t(int(seed >> 16 & 0x1FFF) - 0x1000);
            // Stems lie one after another, each with its interleaved left and right values.
            // fade_stems therefore takes the values per stem, while fade_frames takes frames, half
            // as many.
            stems[s * values + i] = v;
            sum += v;
        }
        out[i] = int16_t(sum);
    }
    // One batch crosses the start of the fade, the other begins at half gain. Both fades work in
    // place, so each round needs fresh copies.
    for (int64_t first : {int64_t(44100 - 200), int64_t(44100 + 11025)}) {
        std::vector<int16_t> s = stems, o = out;
        fade_stems(s.data(), 9, values, first, f);
        fade_frames(o.data(), values / 2, first, f);
        for (int i = 0; i < values; i++) {
            int sum = 0;
            for (int k = 0; k < 9; k++)
                sum += s[k * values + i];
            ASSERT_EQ(sum, o[i]) << first << " " << i;
        }
    }
}

// The renderer, on the demo tune (90 s, a 5 s fade in its header) cut
// short with --extra_time, and on a one-voice tune with an extended fade.
class FadeRender : public ::testing::Test {
protected:
    TempDir tmp{"fade"};
    std::string demo = std::string(AURALENS_BUILD_DIR) + "/auralens-demo.spc";
    // args goes to the command line unquoted so that it can hold several options; out is a file
    // name inside the temporary folder.
    command_result render(const std::string &args, const std::string &in, const std::string &out)
    {
        return run_program("auralens-render",
                           args + " " + shell_quote(in) + " " + shell_quote(tmp.path + "/" + out));
    }
};

TEST_F(FadeRender, CasesMatchTheUnfadedRenderScaled)
{
    // The extended chunk's fade: 0.5 s, with no fade in the header.
    fixture::Spc sq = fixture::square_tune();
    sq.tag("Square Test", "Fixtures", "tests", "keys on voice 0", "2");
    const uint32_t ticks = 32000;
    // The size of 8 covers the entry's four-byte head and its four data bytes. The ticks are
    // stored low byte first with the upper two bytes fixed at 0, so a value above 65535 would not
    // fit here.
    const uint8_t chunk[] = {'x', 'i', 'd', '6', 8, 0, 0, 0, 0x33, 4, 4, 0,
                             uint8_t(ticks), uint8_t(ticks >> 8), 0, 0};
    sq.bytes.insert(sq.bytes.end(), chunk, chunk + sizeof chunk);
    const std::string square = tmp.path + "/square.spc";
    // The size is passed so that the chunk appended to the snapshot is saved too.
    ASSERT_TRUE(sq.save(square, sq.bytes.size()));

    struct Case {
        const char *name;
        std::string tune, args;
        // play must be whole seconds, because it is cast to an integer for make_tune_fade. For the
        // demo it is 90 - 87 = 3.
        double play, fade; // seconds
    } cases[] = {
        {"header fade", demo, "--extra_time -87", 3, 5},
        {"header fade, hardware timing", demo, "--extra_time -87 --accurate", 3, 5},
        {"extended fade", square, "", 2, 0.5},
        {"--fade overrides the header", demo, "--extra_time -87 --fade 1.5", 3, 1.5},
        {"--fade overrides the extended", square, "--fade 0.25", 2, 0.25},
        {"--no_fade", demo, "--extra_time -87 --no_fade", 3, 0},
        {"muted voices fade the same", demo, "--extra_time -87 --mute 0,2 --echo", 3, 5},
        {"soloed voice fades the same", demo, "--extra_time -87 --solo 1", 3, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = render(c.args, c.tune, "faded.wav");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<int16_t> faded = wav_values(tmp.path + "/faded.wav");
        // Ends at play time + fade.
        const size_t frames = size_t((c.play + c.fade) * 44100 + 0.5);
        ASSERT_EQ(faded.size(), 2 * frames);
        // The same render at full level all through: the fade is that,
        // scaled down linearly from the play time on.
        char len[32];
        // Two decimals are needed: the 0.25 s fade makes a render of 2.25 s.
        snprintf(len, sizeof len, "%.2f", c.play + c.fade);
        // --no_fade is added after the case's own options and must win even over a --fade among
        // them, or the reference would be faded as well.
        ASSERT_EQ(render(c.args + " --no_fade --seconds " + len, c.tune, "full.wav").status, 0);
        const std::vector<int16_t> full = wav_values(tmp.path + "/full.wav");
        ASSERT_EQ(full.size(), faded.size());
        const tune_fade f = make_tune_fade(int64_t(c.play), int64_t(c.fade * 1000 + 0.5), 44100);
        int64_t loud_after_start = 0;
        for (size_t i = 0; i < faded.size(); i++) {
            // i / 2 turns a value's index into its frame, so left and right share one gain.
            // Without a fade, 1 / 1 demands identical samples and avoids dividing by 0.
            const int64_t g = f.frames ? tune_fade_gain(f, int64_t(i / 2)) : 1;
            const int64_t n = f.frames ? f.frames : 1;
            ASSERT_EQ(faded[i], int16_t(full[i] * g / n)) << i;
            if (int64_t(i / 2) >= f.start && full[i] != 0)
                loud_after_start++;
        }
        // A tune that was silent after its play time would pass the comparison without showing any
        // fade.
        if (c.fade > 0) {
            EXPECT_GT(loud_after_start, 0) << "the fade had something to fade";
            EXPECT_EQ(faded[faded.size() - 2], 0); // silent at the very end
        }
    }
}

TEST_F(FadeRender, StemsFadeWithTheOutput)
{
    const std::string stems = tmp.path + "/stems";
    // The demo's 90 s less 88 leave 2 s of play, and the fade adds 1 s, hence the 3 s expected
    // below.
    const command_result r =
        render("--extra_time -88 --fade 1 --echo --stems " + shell_quote(stems), demo, "o.wav");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<int16_t> out = wav_values(tmp.path + "/o.wav");
    ASSERT_EQ(out.size(), size_t(2 * 3 * 44100));
    std::vector<std::vector<int16_t>> s;
    for (int v = 0; v < 8; v++)
        s.push_back(wav_values(stems + "/auralens-demo-voice" + std::to_string(v) + ".wav"));
    // Echo is the ninth part of the sum; the eight voices alone would not add up to the output.
    s.push_back(wav_values(stems + "/auralens-demo-echo.wav"));
    for (const auto &stem : s)
        ASSERT_EQ(stem.size(), out.size());
    size_t checked = 0;
    for (size_t i = 0; i < out.size(); i++) {
        int sum = 0;
        for (const auto &stem : s)
            sum += stem[i];
        if (out[i] == 32767 || out[i] == -32768)
            continue; // clipped
        ASSERT_EQ(sum, out[i]) << i;
        checked++;
    }
    // Skipping clipped values must not leave the comparison with little to compare.
    EXPECT_GT(checked, out.size() / 2);
    // The last frame has a gain of 1 in 44100, which takes any 16-bit value to 0.
    EXPECT_EQ(out[out.size() - 1], 0);
}
