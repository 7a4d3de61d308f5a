/*
 * Checks the reader of the plain header tag by writing small snapshot files and reading them back.
 * Each test fills in a snapshot in memory, may damage its tag, and passes it to read_tag, which
 * saves it, opens it and returns the result, the fields and whatever was printed. The fields are
 * overwritten with junk before each read, so an empty field in a result is one the reader has
 * cleared.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tune/id666.h"
#include "spc_fixture.h"
#include "temp_dir.h"

namespace {

struct TagRead {
    int result;
    id666_tag tag;
    std::string out;
};

// A length below the full size cuts the file short, and start is where the file stands before the
// read. The position is checked afterwards only if a tag was found.
TagRead read_tag(const fixture::Spc &spc, size_t length = fixture::SPC_SIZE, long start = 0)
{
    TempDir dir("id666");
    std::string path = dir.path + "/t.spc";
    EXPECT_TRUE(spc.save(path, length));
    FILE *fp = fopen(path.c_str(), "rb");
    EXPECT_NE(fp, nullptr);
    TagRead r;
    // Leftovers of an earlier tune must never show through.
    memset(&r.tag, 'Z', sizeof r.tag);
    fseek(fp, start, SEEK_SET);
    testing::internal::CaptureStdout();
    r.result = read_id666(fp, &r.tag);
    r.out = testing::internal::GetCapturedStdout();
    if (r.result) {
        EXPECT_EQ(ftell(fp), start);
    }
    fclose(fp);
    return r;
}

TEST(Id666, TextTagFields)
{
    fixture::Spc spc;
    spc.tag("Title", "Game", "Dumper", "Comment", "60");
    TagRead r = read_tag(spc, fixture::SPC_SIZE, 1234);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_STREQ(r.tag.title, "Title");
    EXPECT_STREQ(r.tag.game, "Game");
    EXPECT_STREQ(r.tag.dumper, "Dumper");
    EXPECT_STREQ(r.tag.comment, "Comment");
    EXPECT_STREQ(r.tag.play_length, "60");
    EXPECT_EQ(atoi(r.tag.play_length), 60);
}

TEST(Id666, FullLengthFieldsAreCutByTheirTerminator)
{
    fixture::Spc spc;
    std::string t32(32, 'T'), g32(32, 'G'), d16(16, 'D'), c32(32, 'C');
    spc.tag(t32, g32, d16, c32, "123");
    TagRead r = read_tag(spc);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(std::string(r.tag.title), t32);
    EXPECT_EQ(std::string(r.tag.game), g32);
    EXPECT_EQ(std::string(r.tag.dumper), d16);
    EXPECT_EQ(std::string(r.tag.comment), c32);
    EXPECT_STREQ(r.tag.play_length, "123");
}

TEST(Id666, PlayLengthTexts)
{
    // The bytes go through atoi, which stops at the first character that is no digit. Binary 300
    // begins with 0x2C, a comma, and so gives 0, while "9x9" gives 9.
    struct Case {
        std::string bytes;
        int seconds;
    } cases[] = {
        {"60", 60},
        {"abc", 0},
        {std::string("\x2C\x01\x00", 3), 0}, // binary 300
        {"", 0},
        {"0", 0},
        {"9x9", 9},
    };
    for (const Case &c : cases) {
        fixture::Spc spc;
        spc.tag("T", "G", "D", "C", c.bytes);
        TagRead r = read_tag(spc);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(atoi(r.tag.play_length), c.seconds) << c.bytes;
    }
}

TEST(Id666, NoTagGivesDefaults)
{
    for (uint8_t presence : {0, 27, 0xFF}) {
        fixture::Spc spc;
        spc.tag("Hidden", "Hidden", "Hidden", "Hidden", "60");
        // Set after the texts are in place, so they are there to be found but must not be shown.
        spc.bytes[0x23] = presence;
        TagRead r = read_tag(spc);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.out, "No tag\n");
        EXPECT_STREQ(r.tag.title, "");
        EXPECT_STREQ(r.tag.game, "");
        EXPECT_STREQ(r.tag.dumper, "");
        EXPECT_STREQ(r.tag.comment, "");
        EXPECT_STREQ(r.tag.play_length, ""); // the default time applies
    }
}

TEST(Id666, ShortFileLeavesUndeliveredFieldsEmpty)
{
    fixture::Spc spc;
    spc.tag("Title", "Game", "Dumper", "Comment", "60");
    // Cut inside the game field: title complete, game partial, rest absent.
    TagRead r = read_tag(spc, 0x50);
    EXPECT_EQ(r.result, 1);
    EXPECT_STREQ(r.tag.title, "Title");
    // The game field starts at 0x4E and the file ends at 0x50, which leaves two letters.
    EXPECT_STREQ(r.tag.game, "Ga");
    EXPECT_STREQ(r.tag.dumper, "");
    EXPECT_STREQ(r.tag.comment, "");
    EXPECT_STREQ(r.tag.play_length, "");
}

} // namespace
