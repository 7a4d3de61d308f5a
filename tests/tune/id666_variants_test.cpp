// Tag headers as real files carry them: which layout each is read in, and
// what the player and the renderer make of the fields. Each row is a header
// shape met in the wild (dates with dots or dashes, zero-filled numbers,
// blank texts, binary dates as day, month and year).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tune/id666_full.h"
#include "player/player.h"
#include "player/playlist.h"
#include "spc_fixture.h"
#include "temp_dir.h"
#include "run_command.h"

namespace {

// Raw bytes and the header offset they are copied to. No closing zero is added.
struct Field {
    size_t at;
    std::string bytes;
};

struct Variant {
    const char *name;
    std::vector<Field> fields; // over a header of NULs (presence byte 26)
    int layout;
    int seconds;
    int fade_ms;
    const char *date, *title, *artist;
};

// Keeps zero bytes, at which a string made from a plain literal would end.
std::string b(std::initializer_list<uint8_t> v)
{
    return std::string(v.begin(), v.end());
}

// Binary numbers have their low byte first: 02 01 00 is 258 s, 7C 47 is 18300 ms, and the date 16
// 09 D7 07 is day 22, month 9, year 2007. With digits in the number fields the same date bytes
// leave the tag as text and the date empty. The summary test below picks row 4 by its index, so
// new rows belong after it.
const Variant variants[] = {
    {"text, date with dots",
     {{0x2E, "Song"}, {0x9E, "20.9.2000"}, {0xA9, "46"}, {0xAC, "10000"}, {0xB1, "Composer"}},
     TAG_TEXT, 46, 10000, "20.9.2000", "Song", "Composer"},
    {"text, date with dashes",
     {{0x2E, "Song"}, {0x9E, "2000-09-20"}, {0xA9, "180"}, {0xAC, "5000"}},
     TAG_TEXT, 180, 5000, "2000-09-20", "Song", ""},
    {"text, date with slashes and a leading zero in the length",
     {{0x2E, "Bowser"}, {0x9E, "10/08/2021"}, {0xA9, "076"}, {0xAC, "10000"}},
     TAG_TEXT, 76, 10000, "10/08/2021", "Bowser", ""},
    {"text, date in words",
     {{0x9E, "Sep 2000"}, {0xA9, "90"}}, TAG_TEXT, 90, 0, "Sep 2000", "", ""},
    {"text, numbers zero-filled and texts of spaces",
     {{0x2E, std::string(32, ' ')}, {0x4E, std::string(32, ' ')}, {0xA9, "000"},
      {0xAC, "00000"}, {0xB1, std::string(32, ' ')}},
     TAG_TEXT, 0, 0, "", "", ""},
    {"text, length without fade digits",
     {{0x2E, "Title"}, {0xA9, "16"}, {0xAC, "0"}}, TAG_TEXT, 16, 0, "", "Title", ""},
    {"text, numbers padded with spaces",
     {{0xA9, " 90"}, {0xAC, "8000 "}}, TAG_TEXT, 90, 8000, "", "", ""},
    {"text, odd bytes in the date but digits in the numbers",
     {{0x9E, b({0x16, 0x09, 0xD7, 0x07})}, {0xA9, "120"}, {0xAC, "3000"}},
     TAG_TEXT, 120, 3000, "", "", ""},
    {"binary, date as day, month and 16-bit year",
     {{0x2E, "Forest"}, {0x9E, b({0x16, 0x09, 0xD7, 0x07})}, {0xA9, b({0x02, 0x01, 0x00})},
      {0xAC, b({0x7C, 0x47, 0x00, 0x00})}, {0xB0, "Yoshiaki Sato"}},
     TAG_BINARY, 258, 18300, "2007-09-22", "Forest", "Yoshiaki Sato"},
    {"binary, no date, no fade, artist at $B0",
     {{0x2E, "One Summer Day"}, {0xA9, b({0x9B, 0x00, 0x00})}, {0xB0, "Yasunori Mitsuda"}},
     TAG_BINARY, 155, 0, "", "One Summer Day", "Yasunori Mitsuda"},
    {"binary, date as a yyyymmdd number",
     {{0x9E, b({0x98, 0x30, 0x31, 0x01})}, {0xA9, b({0x2C, 0x01, 0x00})},
      {0xAC, b({0x10, 0x27, 0x00, 0x00})}},
     TAG_BINARY, 300, 10000, "2000-09-20", "", ""},
    {"binary, nothing but the artist at $B0",
     {{0xB0, "Artist"}}, TAG_BINARY, 0, 0, "", "", "Artist"},
    {"binary, numbers of zeros and a binary date",
     {{0x9E, b({0x18, 0x0C, 0xEA, 0x07})}}, TAG_BINARY, 0, 0, "2026-12-24", "", ""},
    {"nothing at all", {}, TAG_TEXT, 0, 0, "", "", ""},
};

// The presence byte is set for every row, which is why the row with no fields at all still counts
// as text and not as no tag. Fields are copied without a bounds check and must lie within the
// snapshot.
fixture::Spc header(const Variant &v)
{
    fixture::Spc s;
    s.bytes[spcfile::HAS_TAG_OFFSET] = spcfile::HAS_TAG;
    for (const Field &f : v.fields)
        memcpy(&s.bytes[f.at], f.bytes.data(), f.bytes.size());
    return s;
}

} // namespace

TEST(TagVariants, RealWorldHeaders)
{
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        const fixture::Spc s = header(v);
        // Not cleared beforehand, so the decoder itself has to set every field compared below.
        id666_full info;
        id666_decode_header(s.bytes.data(), &info);
        EXPECT_EQ(info.layout, v.layout);
        EXPECT_EQ(info.play_seconds, v.seconds);
        EXPECT_EQ(info.fade_ms, v.fade_ms);
        EXPECT_STREQ(info.date, v.date);
        EXPECT_STREQ(info.title, v.title);
        EXPECT_STREQ(info.artist, v.artist);
        EXPECT_EQ(id666_full_play_seconds(&info), v.seconds);
    }
}

TEST(TagVariants, BlankTextsCountAsEmpty)
{
    // The last one is 32 spaces, the full width of a title field.
    const char *blank[] = {"", " ", "                                "};
    for (const char *t : blank)
        EXPECT_TRUE(tag_text_blank(t)) << "[" << t << "]";
    EXPECT_FALSE(tag_text_blank(" a "));
    // The header's own text stays as read; the choice of texts skips it.
    EXPECT_STREQ(best_tag_text("", "   "), "");
    // The text comes back with its leading space: blanks decide the choice but are not trimmed
    // off.
    EXPECT_STREQ(best_tag_text("", " x"), " x");
    EXPECT_STREQ(best_tag_text("Full", "   "), "Full");

    // The zeroed struct supplies the end of the text after the 32 spaces.
    id666_tag tag = {};
    memset(tag.title, ' ', 32);
    id666_full full = {};
    make_now_playing(&tag, "/music/blank.spc", &full);
    EXPECT_STREQ(now_playing, "Now playing: /music/blank.spc\n");
}

// The renderer's summary names the file when the title is blank, and no
// artist when the artist is.
TEST(TagVariants, SummaryOfABlankTagNamesTheFile)
{
    TempDir tmp("variants");
    // Row 4 has texts of spaces and numbers of zeros, so the title, the artist and the play time
    // are all missing.
    fixture::Spc s = header(variants[4]);
    s.pc(0x0200);
    // On the SPC700 this is a branch back to itself, which gives the program an endless loop to
    // run while the renderer works.
    s.code(0x0200, {0x2F, 0xFE});
    const std::string spc = tmp.path + "/blank tag.spc";
    ASSERT_TRUE(s.save(spc));
    // The tag has no time, so the length is given here; otherwise the default time would apply.
    const command_result r =
        run_program("auralens-render",
                    "--seconds 0.5 " + shell_quote(spc) + " " + shell_quote(tmp.path + "/o.wav"));
    EXPECT_EQ(r.status, 0);
    // The summary starts with the file's name without its folder, and the colon right after it
    // shows that no artist was added.
    EXPECT_EQ(r.out.rfind("blank tag.spc: 0.5 s, ", 0), 0u) << r.out;
}
