// The whole tag: text and binary header layouts, the extended chunk, and
// what the player and renderer make of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/args.h"
#include "tune/fade.h"
#include "tune/id666_full.h"
#include "player/player.h"
#include "player/playlist.h"
#include "spc_fixture.h"
#include "temp_dir.h"
#include "run_command.h"

namespace {

// Extended chunk built field by field: text (type 1), integer (type 4) and
// data kept in the header (type 0).
struct Xid6 {
    std::vector<uint8_t> body;
    // Writes the four-byte field header: id, type, then the length with its low byte first. The
    // length is taken as given and never checked against what follows, so the malformed cases can
    // promise more bytes than they add.
    void head(uint8_t id, uint8_t type, uint16_t len)
    {
        body.insert(body.end(), {id, type, uint8_t(len), uint8_t(len >> 8)});
    }
    // The stored length counts the closing zero but not the padding. "Game" gives length 5 and
    // takes 4 + 5 = 9 bytes, padded to 12. Padding is worked out from the size of the whole body,
    // which is right as long as earlier fields left it a multiple of four.
    Xid6 &text(uint8_t id, const std::string &s)
    {
        head(id, 1, uint16_t(s.size() + 1));
        body.insert(body.end(), s.begin(), s.end());
        body.push_back(0);
        while (body.size() % 4)
            body.push_back(0);
        return *this;
    }
    // The value goes in low byte first. Header and value make eight bytes, so an aligned body
    // stays aligned without padding.
    Xid6 &number(uint8_t id, uint32_t v)
    {
        head(id, 4, 4);
        for (int k = 0; k < 4; k++)
            body.push_back(uint8_t(v >> 8 * k));
        return *this;
    }
    // The value sits in the header's length slot and no bytes follow it, so a decoder that took it
    // for a length would skip into the next fields.
    Xid6 &data(uint8_t id, uint16_t v)
    {
        head(id, 0, v);
        return *this;
    }
    // The chunk as it follows the snapshot; size_field overrides the size.
    std::vector<uint8_t> chunk(long size_field = -1) const
    {
        // Any negative argument selects the real body size. Every other value is written as it
        // stands, even when it disagrees with the bytes that follow.
        uint32_t n = size_field < 0 ? uint32_t(body.size()) : uint32_t(size_field);
        std::vector<uint8_t> c = {'x', 'i', 'd', '6', uint8_t(n), uint8_t(n >> 8),
                                  uint8_t(n >> 16), uint8_t(n >> 24)};
        c.insert(c.end(), body.begin(), body.end());
        return c;
    }
};

// What one read gave back. pos_after is the file position once the reader has returned, which the
// tests compare with the position set before the call.
struct FullRead {
    int result;
    id666_full info;
    std::string problem;
    long pos_after;
};

// Saves the snapshot with the tail directly behind it and reads the tag back from disk. It works
// on a copy, so one fixture can serve several reads. The checks in here are EXPECT ones because
// the fatal ASSERT forms need a function that returns void.
FullRead read_full(const fixture::Spc &spc, const std::vector<uint8_t> &tail = {})
{
    TempDir tmp("tag");
    const std::string &dir = tmp.path;
    std::string path = dir + "/t.spc";
    fixture::Spc s = spc;
    s.bytes.insert(s.bytes.end(), tail.begin(), tail.end());
    EXPECT_TRUE(s.save(path, s.bytes.size()));
    FILE *fp = fopen(path.c_str(), "rb");
    EXPECT_NE(fp, nullptr);
    FullRead r;
    // With the struct full of Zs, a field the reader forgets to set shows up as wrong text or a
    // wrong number instead of passing as empty or zero.
    memset(&r.info, 'Z', sizeof r.info);
    // Left unset on purpose of the check: the text is copied out after every read, so the reader
    // has to end it with a zero even when it has nothing to report.
    char problem[96];
    // An odd place in mid-file tells a reader that restores the position from one that rewinds to
    // the start or stops where it last read.
    fseek(fp, 777, SEEK_SET);
    r.result = read_id666_full(fp, &r.info, problem, sizeof problem);
    r.problem = problem;
    r.pos_after = ftell(fp);
    fclose(fp);
    return r;
}

// The text layout packs its fields with no gaps: the date fills 11 bytes from 0x9E, the length 3
// from 0xA9 and the fade 5 from 0xAC, which puts the artist at 0xB1.
fixture::Spc text_tag()
{
    fixture::Spc s;
    s.tag("Song", "Game", "Dumper", "Comment", "125");
    s.put(0x9E, "12/24/2026", 11);
    s.put(0xAC, "10000", 5);
    s.put(0xB1, "Composer", 32);
    return s;
}

// The same tag with its numbers in binary. The fade takes four bytes here instead of five digits,
// so the artist starts at 0xB0, one byte earlier than in the text layout.
fixture::Spc binary_tag()
{
    fixture::Spc s;
    s.tag("Song", "Game", "Dumper", "Comment", "");
    // The date is one decimal number, yyyymmdd, stored low byte first: 20261224 is 0x01352968, so
    // the bytes are 68 29 35 01.
    const uint32_t date = 20261224;
    for (int k = 0; k < 4; k++)
        s.bytes[0x9E + k] = uint8_t(date >> 8 * k);
    // Three bytes, low first: 0x2C + 0x01 x 256 = 44 + 256 = 300.
    s.bytes[0xA9] = 0x2C; // 300 s
    s.bytes[0xAA] = 0x01;
    s.bytes[0xAB] = 0x00;
    const uint32_t fade = 12345;
    for (int k = 0; k < 4; k++)
        s.bytes[0xAC + k] = uint8_t(fade >> 8 * k);
    s.put(0xB0, "Composer", 32);
    return s;
}

} // namespace

TEST(TagLayout, NumberFieldsDecideThenTheDate)
{
    struct Case {
        size_t at;
        std::string bytes;
        int layout;
    };
    // Each row fills one place in an otherwise empty number area. The byte at 0xB0 is the fifth
    // fade digit in text and the first artist letter in binary, so a letter there means binary,
    // while 0xB1 lies past the digits. The date 18 0C EA 07 reads as day 24, month 12, year 0x07EA
    // = 2026. Strings holding a NUL are given with their length, which would otherwise end at that
    // NUL.
    const Case cases[] = {
        {0xA9, "", TAG_TEXT},                         // all fields empty
        {0xA9, "60", TAG_TEXT},
        {0x9E, "01/02/1995", TAG_TEXT},
        {0xAC, "99999", TAG_TEXT},
        {0xA9, std::string("\x2C\x01\x00", 3), TAG_BINARY},
        {0xA9, "6 ", TAG_TEXT},                       // digits padded with a space
        {0x9E, std::string("\x18\x0C\xEA\x07", 4), TAG_BINARY},
        {0xB0, "A", TAG_BINARY},                      // binary artist starts at $B0
        {0xB1, "Artist", TAG_TEXT},                   // text artist after the fade field
    };
    for (const Case &c : cases) {
        fixture::Spc s;
        s.tag("T", "G", "D", "C", "");
        memcpy(&s.bytes[c.at], c.bytes.data(), c.bytes.size());
        EXPECT_EQ(id666_layout(s.bytes.data()), c.layout) << std::hex << c.at << " " << c.bytes;
    }
    // Without a call to tag() the snapshot does not announce a tag, which is a different answer
    // from a tag whose fields are all empty.
    fixture::Spc none;
    EXPECT_EQ(id666_layout(none.bytes.data()), TAG_NONE);
}

TEST(TagHeader, TextLayoutFields)
{
    FullRead r = read_full(text_tag());
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.pos_after, 777);
    EXPECT_EQ(r.info.layout, TAG_TEXT);
    EXPECT_STREQ(r.info.title, "Song");
    EXPECT_STREQ(r.info.game, "Game");
    EXPECT_STREQ(r.info.dumper, "Dumper");
    EXPECT_STREQ(r.info.comment, "Comment");
    EXPECT_STREQ(r.info.date, "12/24/2026");
    EXPECT_STREQ(r.info.artist, "Composer");
    EXPECT_EQ(r.info.play_seconds, 125);
    EXPECT_EQ(r.info.fade_ms, 10000);
    EXPECT_FALSE(r.info.has_xid6);
    EXPECT_EQ(id666_full_play_seconds(&r.info), 125);
}

TEST(TagHeader, BinaryLayoutFields)
{
    FullRead r = read_full(binary_tag());
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.info.layout, TAG_BINARY);
    EXPECT_STREQ(r.info.title, "Song");
    EXPECT_STREQ(r.info.date, "2026-12-24");
    EXPECT_STREQ(r.info.artist, "Composer");
    EXPECT_EQ(r.info.play_seconds, 300);
    EXPECT_EQ(r.info.fade_ms, 12345);
    EXPECT_EQ(id666_full_play_seconds(&r.info), 300);
}

// Header numbers of memory junk: a play time over a day is no play time
// (the default applies), a fade over a day is cut to a day; the same for
// the extended chunk's lengths added up.
TEST(TagHeader, TimesOverADayAreJunk)
{
    // The play time has three bytes and the fade four, so "all bits" is the largest value each can
    // hold. 0xFFFFFFFF does not fit a signed int, so the cut to a day has to come before the value
    // is stored in one.
    struct Case {
        const char *what;
        uint32_t play_seconds, fade_ms;
        int want_play, want_fade_ms;
    } cases[] = {
        {"a day exactly", 86400, 86400000, 86400, 86400000},
        {"35.8 days and a 9.5-day fade", 3093120, 820800000, 0, 86400000},
        {"all bits", 0xFFFFFF, 0xFFFFFFFF, 0, 86400000},
    };
    for (const Case &c : cases) {
        fixture::Spc s = binary_tag();
        for (int k = 0; k < 3; k++)
            s.bytes[0xA9 + k] = uint8_t(c.play_seconds >> 8 * k);
        for (int k = 0; k < 4; k++)
            s.bytes[0xAC + k] = uint8_t(c.fade_ms >> 8 * k);
        FullRead r = read_full(s);
        // The numbers below mean something only when read as binary, so a row taken for text stops
        // the test here.
        ASSERT_EQ(r.info.layout, TAG_BINARY) << c.what;
        EXPECT_EQ(r.info.play_seconds, c.want_play) << c.what;
        EXPECT_EQ(id666_full_play_seconds(&r.info), c.want_play) << c.what;
        EXPECT_EQ(tag_fade_ms(&r.info), c.want_fade_ms) << c.what;
        EXPECT_EQ(r.info.fade_ms, c.want_fade_ms) << c.what;
    }
    // The header's own length takes precedence over the chunk's, so it is blanked to let the
    // added-up ticks decide.
    fixture::Spc untimed = text_tag();
    untimed.put(0xA9, "", 3);
    untimed.put(0xAC, "", 5);
    Xid6 day, more;
    // At 64000 ticks a second, half a day is 2,764,800,000 ticks, which fits 32 unsigned bits but
    // not a signed int. Two halves make 5,529,600,000, past 32 bits, so the sum needs a wider
    // type. The first chunk comes to exactly 86400 s and is kept; the second adds one second and
    // counts as no time.
    day.number(0x30, 64000u * 43200u).number(0x31, 64000u * 43200u);
    more.number(0x30, 64000u * 43200u).number(0x31, 64000u * 43200u).number(0x32, 64000);
    FullRead a = read_full(untimed, day.chunk()), b = read_full(untimed, more.chunk());
    EXPECT_EQ(id666_full_play_seconds(&a.info), 86400);
    EXPECT_EQ(id666_full_play_seconds(&b.info), 0);
}

TEST(TagHeader, FullLengthTextsAreTerminated)
{
    // Filled to the last byte, the title has no zero before the game field begins. A letter of its
    // own for each field makes any run-on into the next one visible.
    fixture::Spc s;
    s.tag(std::string(32, 'T'), std::string(32, 'G'), std::string(16, 'D'),
          std::string(32, 'C'), "1");
    s.put(0xB1, std::string(32, 'A'), 32);
    FullRead r = read_full(s);
    EXPECT_EQ(std::string(r.info.title), std::string(32, 'T'));
    EXPECT_EQ(std::string(r.info.dumper), std::string(16, 'D'));
    EXPECT_EQ(std::string(r.info.artist), std::string(32, 'A'));
}

TEST(TagHeader, NoTagNoChunk)
{
    // The struct started out full of Zs, so the empty title and the zero time show that the reader
    // clears the fields even when it finds nothing.
    FullRead r = read_full(fixture::Spc());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.info.layout, TAG_NONE);
    EXPECT_STREQ(r.info.title, "");
    EXPECT_EQ(id666_full_play_seconds(&r.info), 0);
    EXPECT_EQ(r.pos_after, 777);
}

TEST(TagExtended, AllFieldsOverrideTheHeaderTexts)
{
    // Far longer than the 32 bytes a title has in the header, so the whole text can come only from
    // the chunk.
    const std::string long_title(200, 'L');
    Xid6 x;
    x.text(0x01, long_title)
        .text(0x02, "Extended Game")
        .text(0x03, "Extended Artist")
        .text(0x04, "Extended Dumper")
        .number(0x05, 19950102)
        .data(0x06, 1)              // emulator: not used, skipped
        .text(0x07, "Extended comment")
        .number(0x30, 64000 * 30)   // intro 30 s
        .number(0x31, 64000 * 20)   // loop 20 s
        .number(0x32, 64000 / 2)    // end 0.5 s
        .number(0x33, 64000 * 5)    // fade 5 s
        .data(0x35, 3);             // three loops
    FullRead r = read_full(text_tag(), x.chunk());
    EXPECT_EQ(r.problem, "");
    ASSERT_TRUE(r.info.has_xid6);
    EXPECT_EQ(r.pos_after, 777);
    EXPECT_EQ(std::string(r.info.title), long_title);
    EXPECT_STREQ(r.info.game, "Extended Game");
    EXPECT_STREQ(r.info.artist, "Extended Artist");
    EXPECT_STREQ(r.info.dumper, "Extended Dumper");
    EXPECT_STREQ(r.info.comment, "Extended comment");
    EXPECT_STREQ(r.info.date, "1995-01-02");
    // Each length has a flag beside its value, which lets a missing length be told from one of
    // zero ticks.
    EXPECT_TRUE(r.info.has_intro && r.info.has_loop && r.info.has_end && r.info.has_fade);
    EXPECT_EQ(r.info.intro_ticks, 64000u * 30);
    EXPECT_EQ(r.info.loop_ticks, 64000u * 20);
    EXPECT_EQ(r.info.end_ticks, 32000u);
    EXPECT_EQ(r.info.fade_ticks, 64000u * 5);
    EXPECT_EQ(r.info.loop_count, 3);
    // The header's own length still comes first.
    EXPECT_EQ(id666_full_play_seconds(&r.info), 125);
    // Clearing the header's length in the struct already read makes the same call fall back on the
    // chunk's ticks.
    r.info.play_seconds = 0;
    EXPECT_EQ(id666_full_play_seconds(&r.info), 91); // 30 + 3 x 20 + 0.5, rounded up
}

TEST(TagExtended, ChunkWithoutHeaderTag)
{
    Xid6 x;
    x.text(0x01, "Only Here").number(0x30, 64000 * 7);
    // The result is 1 for a chunk alone, while the layout still says there is no header tag: the
    // two answer different questions. With just an intro given, the missing loop and end add
    // nothing to the 7 s.
    FullRead r = read_full(fixture::Spc(), x.chunk());
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.info.layout, TAG_NONE);
    EXPECT_STREQ(r.info.title, "Only Here");
    EXPECT_EQ(id666_full_play_seconds(&r.info), 7);
}

TEST(TagExtended, MalformedChunksAreIgnoredWhole)
{
    Xid6 good;
    good.text(0x01, "Extended Song").text(0x03, "Extended Artist");
    struct Case {
        const char *what;
        std::vector<uint8_t> tail;
        const char *problem;
    };
    // The two fields take 20 bytes each, so the chunk declares 40. Cutting six from the end leaves
    // 34 of them in the file.
    std::vector<uint8_t> truncated = good.chunk();
    truncated.resize(truncated.size() - 6);
    Xid6 past;
    past.text(0x01, "Extended Song");
    past.head(0x03, 1, 200); // 200 bytes promised, 8 given
    past.body.insert(past.body.end(), 8, 'A');
    // The chunk's size is true, but after 40 good bytes two are left over, and a field header
    // needs four.
    Xid6 half_header = good;
    half_header.body.insert(half_header.body.end(), {0x30, 4});
    // The first two rows break the chunk's declared size, the last two a field inside a chunk
    // whose size is right. A size of 0xFFFFFFF0 also catches a bounds check done by 32-bit
    // addition, since adding 16 or more wraps round to a small number.
    const Case cases[] = {
        {"truncated", truncated, "runs past the end of the file"},
        {"size far past the end", good.chunk(0xFFFFFFF0), "runs past the end of the file"},
        {"field past the chunk", past.chunk(), "a field runs past the end of the chunk"},
        {"half a field header", half_header.chunk(), "a field runs past the end of the chunk"},
    };
    for (const Case &c : cases) {
        FullRead r = read_full(text_tag(), c.tail);
        EXPECT_NE(r.problem.find(c.problem), std::string::npos) << c.what << ": " << r.problem;
        EXPECT_FALSE(r.info.has_xid6) << c.what;
        // Nothing of the bad chunk shows; the header's texts stay.
        EXPECT_STREQ(r.info.title, "Song") << c.what;
        EXPECT_STREQ(r.info.artist, "Composer") << c.what;
        EXPECT_EQ(r.pos_after, 777) << c.what;
    }
}

TEST(TagExtended, FieldsPointingPastTheEndAreNeverRead)
{
    // Decoded straight from a buffer that ends where the chunk says: a
    // reader going past it would be caught by the sanitizers and by the
    // guard bytes, which must not show up in any text.
    std::vector<uint8_t> buf;
    // A sound game field comes first and the bad title last, so the decoder has already passed
    // good data when it meets the fault.
    Xid6 x;
    x.text(0x02, "Game");
    x.head(0x01, 1, 0xFFFF);
    buf = x.body;
    const size_t size = buf.size();
    buf.insert(buf.end(), 64, 'Q');
    id666_full info = {};
    // The game must stay empty although its field was sound: nothing may reach the struct until
    // the whole chunk has been checked.
    EXPECT_FALSE(xid6_decode(buf.data(), size, &info));
    EXPECT_STREQ(info.title, "");
    EXPECT_STREQ(info.game, "");
    // The last field may end the chunk without its padding.
    Xid6 y;
    // Seven bytes in all, with neither a closing zero nor padding, so the decoder has to take the
    // length from the header and end the text itself.
    y.head(0x01, 1, 3);
    y.body.insert(y.body.end(), {'A', 'B', 'C'});
    ASSERT_TRUE(xid6_decode(y.body.data(), y.body.size(), &info));
    EXPECT_STREQ(info.title, "ABC");
}

TEST(TagPlayer, PlayTimeAndTextsFromEitherLayout)
{
    // The play limit depends on these settings as well as on the tag, so they are fixed before the
    // first case. The default of 200 differs from every tag time in the table, which shows when it
    // was used.
    g_cfg_ignoretagtime = 0;
    g_cfg_defaultsongtime = 200; // --default_time 200: files without a tag time
    g_cfg_extratime = 0;
    struct Case {
        const char *what;
        fixture::Spc spc;
        std::vector<uint8_t> tail;
        int seconds;
        const char *now;
    };
    Xid6 x;
    // The chunk names no dumper, so the expected line mixes its title and game with the dumper
    // from the header.
    x.text(0x01, "A Much Longer Extended Song Title Than Fits").text(0x02, "Extended Game");
    fixture::Spc untimed = text_tag();
    untimed.put(0xA9, "", 3);
    Xid6 timed;
    timed.number(0x30, 64000 * 42);
    fixture::Spc junk = binary_tag();
    // Low byte first this is 0x2F3280 = 3093120 s, over the one-day limit, so the default time is
    // expected.
    junk.bytes[0xA9] = 0x80; // 35.8 days
    junk.bytes[0xAA] = 0x32;
    junk.bytes[0xAB] = 0x2F;
    const Case cases[] = {
        {"text", text_tag(), {}, 125, "Now playing: Song (Game), dumped by Dumper\n"},
        {"binary", binary_tag(), {}, 300, "Now playing: Song (Game), dumped by Dumper\n"},
        {"extended", text_tag(), x.chunk(), 125,
         "Now playing: A Much Longer Extended Song Title Than Fits (Extended Game), "
         "dumped by Dumper\n"},
        {"extended length", untimed, timed.chunk(), 42,
         "Now playing: Song (Game), dumped by Dumper\n"},
        {"no tag", fixture::Spc(), {}, 200, "Now playing: dir/t.spc\n"},
        {"binary junk", junk, {}, 200, "Now playing: Song (Game), dumped by Dumper\n"},
    };
    for (const Case &c : cases) {
        TempDir tmp("tag");
        const std::string &dir = tmp.path;
        std::string path = dir + "/t.spc";
        fixture::Spc s = c.spc;
        s.bytes.insert(s.bytes.end(), c.tail.begin(), c.tail.end());
        ASSERT_TRUE(s.save(path, s.bytes.size()));
        FILE *fp = fopen(path.c_str(), "rb");
        id666_tag tag;
        id666_full full;
        char problem[96];
        // For a file without a tag read_id666 prints a line; it is caught and dropped to keep the
        // test's own output readable.
        testing::internal::CaptureStdout();
        read_id666(fp, &tag);
        read_id666_full(fp, &full, problem, sizeof problem);
        testing::internal::GetCapturedStdout();
        fclose(fp);
        // A tag time of 0 stands for none and gives way to the default of 200, as in the "no tag"
        // and "binary junk" rows.
        EXPECT_EQ(play_time_limit_seconds(tag_play_seconds(&tag, &full)), c.seconds) << c.what;

        // The result is left in the shared now_playing text, so it must be checked before the next
        // case overwrites it. A fixed path is passed in place of the temporary one to keep the
        // expected line constant.
        make_now_playing(&tag, "dir/t.spc", &full);
        EXPECT_STREQ(now_playing, c.now) << c.what;
    }
}

TEST(TagRenderer, SummaryNamesTheArtistAndReportsABadChunk)
{
    TempDir tmp("tag");
    const std::string &dir = tmp.path;
    fixture::Spc s = binary_tag();
    s.bytes[0xA9] = 2; // two seconds
    s.bytes[0xAA] = 0;
    Xid6 bad;
    bad.text(0x03, "Hidden Artist");
    // The chunk claims 4096 bytes but carries 20, so all of it is dropped and the summary must
    // show the header's artist, not the hidden one.
    std::vector<uint8_t> tail = bad.chunk(4096);
    s.bytes.insert(s.bytes.end(), tail.begin(), tail.end());
    ASSERT_TRUE(s.save(dir + "/t.spc", s.bytes.size()));
    command_result r = run_program("auralens-render", "--no_fade " + shell_quote(dir + "/t.spc") +
                                                          " " + shell_quote(dir + "/t.wav"));
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 matches at the very start or not at all. The bad chunk is reported on
    // standard error and does not make the run fail.
    EXPECT_EQ(r.out.rfind("Song by Composer: 2.0 s, ", 0), 0u) << r.out;
    const std::string line = r.err.substr(0, r.err.find('\n'));
    EXPECT_NE(line.find("extended tag of"), std::string::npos) << line;
    EXPECT_NE(line.find("ignored"), std::string::npos) << line;
}

// A file without a tag time, or with a junk one, plays the default time:
// the option's, else 300 s.
TEST(TagRenderer, UntimedFilesPlayTheDefaultTime)
{
    TempDir tmp("tag");
    const std::string &dir = tmp.path;
    fixture::Spc junk = binary_tag();
    junk.bytes[0xA9] = 0x80; // 35.8 days
    junk.bytes[0xAA] = 0x32;
    junk.bytes[0xAB] = 0x2F;
    // The fade is junk as well as the length, so neither number can supply a time.
    for (int k = 0; k < 4; k++)
        junk.bytes[0xAC + k] = 0xFF;
    ASSERT_TRUE(fixture::Spc().save(dir + "/none.spc", fixture::Spc().bytes.size()));
    ASSERT_TRUE(junk.save(dir + "/junk.spc", junk.bytes.size()));
    // The ": " in front keeps a longer number such as 13.0 from matching 3.0. Options end in a
    // space because the file name is joined straight onto them.
    struct Case {
        const char *file, *options, *seconds;
    } cases[] = {
        {"none", "", ": 300.0 s, "},
        {"none", "--default_time 3 ", ": 3.0 s, "},
        {"junk", "--default_time 4 ", ": 4.0 s, "},
    };
    for (const Case &c : cases) {
        command_result r = run_program("auralens-render", std::string("--no_fade ") + c.options +
                                                              shell_quote(dir + "/" + c.file + ".spc") +
                                                              " " + shell_quote(dir + "/t.wav"));
        EXPECT_EQ(r.status, 0) << c.file << " " << c.options;
        EXPECT_NE(r.out.find(c.seconds), std::string::npos) << c.options << r.out;
    }
}
