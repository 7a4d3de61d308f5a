// DecodeBlock keeps decoded blocks for reuse. Whatever the cache holds, every
// decode must equal a plain decode of the nine bytes in RAM from the history
// going in, and leave the same flags, address and access marks.
#include "dsp_fixture.h"

#include <algorithm>
#include <vector>

namespace {

struct Decoded {
    int16_t out[16];
    int32_t p0, p1;
};

// One sample at a time, straight from the block format.
Decoded reference(const uint8_t block[9], int32_t p0, int32_t p1)
{
    // Header 0x9B gives range 9 and filter 8: the filter keeps its place in bits 2 and 3, so it
    // reads 0, 4, 8 or 12. The two low bits do not affect the samples.
    const int shift = block[0] >> 4, filter = block[0] & 0x0C;
    Decoded d{};
    for (int i = 0; i < 16; i++) {
        const uint8_t b = block[1 + i / 2];
        int n = i % 2 == 0 ? b >> 4 : b & 0x0F;
        if (n >= 8)
            n -= 16;
        // These ranges keep only the sign, and the nibble must be replaced before the shift: -8 at
        // range 13 becomes -1, then -4096 after the halving, and -8192 once doubled.
        if (shift >= 13)
            n = n < 0 ? -1 : 0;
        // Multiplying avoids a left shift of a negative nibble. The halving rounds down, so at
        // range 0 a nibble of 1 gives 0 but -1 stays -1.
        int32_t out = (n * (1 << shift)) >> 1;
        // Each right shift rounds toward minus infinity, so the place of the minus sign matters:
        // with p0 = 1000, (-p0) >> 5 is -32, whereas -(p0 >> 5) would be -31.
        if (filter == 4)
            out += (p0 >> 1) + ((-p0) >> 5);
        else if (filter == 8)
            out += p0 + ((-(p0 + (p0 >> 1))) >> 5) - (p1 >> 1) + (p1 >> 5);
        else if (filter == 12)
            out += p0 + ((-13 * p0) >> 7) - (p1 >> 1) + ((p1 + (p1 >> 1)) >> 4);
        // The clamp comes before the doubling, so the doubled value can still leave 16 bits and
        // must wrap: 16384 becomes -32768 and 32767 becomes -2. The history takes this wrapped
        // value, not the clamped one.
        out = std::min(std::max(out, -32768), 32767);
        const int16_t v = int16_t(uint16_t(out * 2));
        d.out[i] = v;
        p1 = p0;
        p0 = v;
    }
    d.p0 = p0;
    d.p1 = p1;
    return d;
}

struct BrrCacheTest : ::testing::Test {
    void SetUp() override { dsp_fresh(); }
    Channel &ch() { return SoundData.voices[0]; }

    // Decodes the block at addr from {p0, p1} and checks everything the
    // decode leaves against the reference.
    void decode_and_check(uint32_t addr, int32_t p0, int32_t p1, const std::string &what)
    {
        // addr must be at most 0xFFF7, since nine bytes are read from here.
        const uint8_t *block = IAPU.RAM + addr;
        const Decoded want = reference(block, p0, p1);
        ch().brr_addr = addr;
        ch().brr_history[0] = p0;
        ch().brr_history[1] = p1;
        // The end flag starts as the opposite of what the header asks for, so a decode that leaves
        // it alone fails. The loop flag starts true: an end block without the loop bit must clear
        // it, and a block without the end bit must leave it.
        ch().end_block = !(block[0] & 1);
        ch().loop_flag = true;
        DecodeBlock(&ch());
        for (int k = 0; k < 16; k++)
            ASSERT_EQ(ch().block_samples[k], want.out[k]) << what << " sample " << k;
        EXPECT_EQ(ch().brr_history[0], want.p0) << what;
        EXPECT_EQ(ch().brr_history[1], want.p1) << what;
        EXPECT_EQ(ch().brr_addr, addr + 9) << what;
        EXPECT_EQ(ch().end_block, bool(block[0] & 1)) << what;
        EXPECT_EQ(ch().loop_flag, (block[0] & 1) ? bool(block[0] & 2) : true) << what;
    }
};

TEST_F(BrrCacheTest, EveryFilterRangeAndHistoryMatchesAPlainDecode)
{
    const uint8_t patterns[][8] = {
        {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}, // all -8
        {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}, // all 7
        {0x1F, 0x7F, 0x80, 0x00, 0x34, 0xCD, 0x9E, 0x62},
        {0x70, 0x07, 0x8F, 0xF8, 0x01, 0x10, 0xE2, 0x2E},
    };
    struct History {
        int32_t p0, p1;
    };
    // Extremes, and pairs that share p0 but not p1 (filter 1 reads only p0).
    // The last two no decode leaves, but the fields hold 32 bits: each shares
    // its low halves with {1000, -500}.
    const History histories[] = {
        {0, 0}, {32767, 32767}, {32767, -32768}, {-32768, -32768},
        {-32768, 32767}, {1000, -500}, {-2, 16383}, {16384, -16385},
        {1000 + 65536, -500}, {1000, -500 - 65536},
    };
    for (int filter = 0; filter < 4; filter++)
        for (int shift = 0; shift < 16; shift++)
            for (const auto &data : patterns) {
                const uint8_t header = uint8_t(shift << 4 | filter << 2);
                put_block(FIX_SAMPLES, header, data);
                // The block stays the same while the history changes, so an entry left by one
                // history must not answer for the next. {32767, 32767} followed by {32767, -32768}
                // differs in p1 alone.
                for (const History &h : histories) {
                    const std::string what = "filter " + std::to_string(filter) + " range " +
                                             std::to_string(shift) + " data " +
                                             std::to_string(data[2]) + " history " +
                                             std::to_string(h.p0) + "," + std::to_string(h.p1);
                    // The first decode may fill the cache, the second finds it.
                    decode_and_check(FIX_SAMPLES, h.p0, h.p1, what);
                    decode_and_check(FIX_SAMPLES, h.p0, h.p1, what + " again");
                }
            }
}

TEST_F(BrrCacheTest, AnyByteRewrittenBetweenTwoDecodesDecodesAfresh)
{
    const uint8_t data[8] = {0x1F, 0x7F, 0x80, 0x00, 0x34, 0xCD, 0x9E, 0x62};
    // Header bits: end, loop, filter, range.
    const uint8_t header_flips[] = {0x01, 0x02, 0x03, 0x04, 0x08, 0x10, 0x80};
    for (uint8_t header : {uint8_t(0x88), uint8_t(0xB4), uint8_t(0x5C), uint8_t(0xC0)}) {
        for (int byte = 0; byte < 9; byte++) {
            std::vector<uint8_t> flips = {0x01, 0x10, 0x80};
            if (byte == 0)
                flips.assign(header_flips, header_flips + sizeof header_flips);
            for (uint8_t flip : flips) {
                put_block(FIX_SAMPLES, header, data);
                const std::string what = "header " + std::to_string(header) + " byte " +
                                         std::to_string(byte) + " ^ " + std::to_string(flip);
                decode_and_check(FIX_SAMPLES, 3000, -7000, what + " before");
                // The byte changes directly in RAM with no call to announce it, so the decoder has
                // to notice from the block's own bytes. Applying the same flip again brings the
                // first block back.
                IAPU.RAM[FIX_SAMPLES + byte] ^= flip;
                decode_and_check(FIX_SAMPLES, 3000, -7000, what + " after");
                IAPU.RAM[FIX_SAMPLES + byte] ^= flip;
                decode_and_check(FIX_SAMPLES, 3000, -7000, what + " restored");
            }
        }
    }
}

TEST_F(BrrCacheTest, AnEntryDifferingInOneKeyPartIsNotUsed)
{
    const uint8_t data[8] = {0x1F, 0x7F, 0x80, 0x00, 0x34, 0xCD, 0x9E, 0x62};
    put_block(FIX_SAMPLES, 0x98, data); // filter 2 reads both history values
    const int32_t p0 = -1234, p1 = 5678;
    decode_and_check(FIX_SAMPLES, p0, p1, "first");
    // e refers to the live entry in the table, so the edits below are what the next decode meets;
    // filled is a copy that later rounds start from.
    BrrCacheEntry &e = BrrCache[brr_cache_slot(FIX_SAMPLES, brr_cache_history(0x98, p0, p1))];
    const BrrCacheEntry filled = e;
    const Decoded want = reference(IAPU.RAM + FIX_SAMPLES, p0, p1);
    // Confirms that the slot worked out here holds the decode just made; without that, poisoning
    // it would prove nothing.
    ASSERT_TRUE(std::equal(want.out, want.out + 16, filled.out));

    // The poisoned entry with its key intact is what the decode finds.
    for (int16_t &v : e.out)
        v = 0x1111;
    ch().brr_addr = FIX_SAMPLES;
    ch().brr_history[0] = p0;
    ch().brr_history[1] = p1;
    DecodeBlock(&ch());
    // A plain decode would start with -7166: 256 from the nibble plus -3839 from the history,
    // doubled. So 0x1111 can only have come from the entry.
    ASSERT_EQ(ch().block_samples[0], 0x1111);
    EXPECT_EQ(ch().brr_history[0], 0x1111);

    struct Part {
        const char *name;
        void (*change)(BrrCacheEntry &);
    };
    // Each change flips one bit of the key and leaves the entry in its slot. head holds the
    // block's first eight bytes, byte k at bit 8 * k with the header lowest, tail holds the ninth,
    // and hist has the newest value in its low 32 bits and the older one above.
    const Part parts[] = {
        {"header", [](BrrCacheEntry &x) { x.head ^= 0x04; }},
        {"data byte 1", [](BrrCacheEntry &x) { x.head ^= uint64_t(1) << 8; }},
        {"data byte 4", [](BrrCacheEntry &x) { x.head ^= uint64_t(0x80) << 32; }},
        {"data byte 7", [](BrrCacheEntry &x) { x.head ^= uint64_t(0x10) << 56; }},
        {"data byte 8", [](BrrCacheEntry &x) { x.tail ^= 0x01; }},
        {"newest history", [](BrrCacheEntry &x) { x.hist ^= 1; }},
        {"older history", [](BrrCacheEntry &x) { x.hist ^= uint64_t(0x8000) << 32; }},
    };
    for (const Part &part : parts) {
        // The decode in the previous round may have refilled the entry, so it is restored before
        // one part is changed. The samples are poisoned again so that a wrong hit shows up at
        // sample 0.
        e = filled;
        part.change(e);
        for (int16_t &v : e.out)
            v = 0x1111;
        decode_and_check(FIX_SAMPLES, p0, p1, part.name);
    }
}

// The marks a plain decode leaves: mark_read and the sample flag of each of
// the nine bytes, in order.
struct Marks {
    std::vector<uint8_t> map, pages, lit, samples;
    static Marks take()
    {
        return {std::vector<uint8_t>(memsurface_data, memsurface_data + MEMSURFACE_BYTES),
                std::vector<uint8_t>(used2, used2 + 256),
                std::vector<uint8_t>(memsurface_lit, memsurface_lit + 256),
                std::vector<uint8_t>(sample_marks, sample_marks + 0x10000)};
    }
    bool operator==(const Marks &o) const
    {
        return map == o.map && pages == o.pages && lit == o.lit && samples == o.samples;
    }
};

// A mark left over from an earlier decode would hide one that DecodeBlock fails to set, so the
// tables are cleared before the expected marks are made and again before each decode.
void clear_all_marks()
{
    clear_marks();
    std::memset(memsurface_lit, 0, 256);
    std::memset(sample_marks, 0, 0x10000);
}

TEST_F(BrrCacheTest, AddressesAcrossPagesAndAtTheTopOfRam)
{
    const uint8_t data[8] = {0x70, 0x07, 0x8F, 0xF8, 0x01, 0x10, 0xE2, 0x2E};
    // At 0x10F7 the block ends on 0x10FF, the last byte of its page; at 0x10F8 one byte falls on
    // the next page, and at 0x10FF only the header stays on the first. 0xFFF7 is the highest
    // address where nine bytes fit.
    for (uint32_t addr : {0x0000u, 0x1000u, 0x10F7u, 0x10F8u, 0x10FCu, 0x10FFu, 0xFFEEu, 0xFFF7u}) {
        put_block(uint16_t(addr), 0x9B, data); // filter 2, end and loop
        clear_all_marks();
        // The counter is wider than 16 bits because addr + 9 reaches 0x10000 for the last address.
        for (uint32_t a = addr; a < addr + 9; a++)
            mark_sample(uint16_t(a));
        const Marks want = Marks::take();
        // The second pass can be served from the cache, and even then it has to leave the marks of
        // a full read.
        for (int pass = 0; pass < 2; pass++) {
            const std::string what = "at " + std::to_string(addr) + " pass " + std::to_string(pass);
            clear_all_marks();
            decode_and_check(addr, -20000, 31000, what);
            EXPECT_TRUE(Marks::take() == want) << what;
        }
    }

    // Past $FFF7 nothing is read, decoded or marked, whatever the cache holds.
    put_block(0xFFF7, 0x00, data);
    for (uint32_t addr : {0xFFF8u, 0xFFFFu}) {
        for (int k = 0; k < 16; k++)
            ch().block_samples[k] = int16_t(k - 8);
        ch().brr_addr = addr;
        ch().brr_history[0] = 0;
        ch().brr_history[1] = 0;
        ch().end_block = false;
        ch().loop_flag = true;
        clear_all_marks();
        const Marks none = Marks::take();
        DecodeBlock(&ch());
        EXPECT_EQ(ch().brr_addr, addr);
        EXPECT_TRUE(ch().end_block);
        EXPECT_FALSE(ch().loop_flag);
        for (int k = 0; k < 16; k++)
            EXPECT_EQ(ch().block_samples[k], k - 8) << addr;
        EXPECT_EQ(ch().brr_history[0], 0);
        EXPECT_TRUE(Marks::take() == none) << addr;
    }
}

// The same blocks decoded by several voices in turn, as a tune's looped
// samples are: every voice gets its own history's samples.
TEST_F(BrrCacheTest, VoicesSharingBlocksKeepTheirOwnHistories)
{
    const uint8_t data[4][8] = {
        {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
        {0xF0, 0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12},
        {0x7F, 0x7F, 0x80, 0x80, 0x7F, 0x7F, 0x80, 0x80},
        {0x00, 0x11, 0x22, 0x33, 0xCC, 0xDD, 0xEE, 0xFF},
    };
    const uint8_t headers[4] = {0xB0, 0xA4, 0xC8, 0xBF};
    for (int b = 0; b < 4; b++)
        put_block(uint16_t(FIX_SAMPLES + 9 * b), headers[b], data[b]);
    int32_t hist[8][2];
    for (int v = 0; v < 8; v++) {
        hist[v][0] = (v - 4) * 5000;
        hist[v][1] = (v % 3) * 7000 - 9000;
    }
    for (int round = 0; round < 3; round++)
        for (int b = 0; b < 4; b++)
            for (int v = 0; v < 8; v++) {
                const uint32_t addr = FIX_SAMPLES + 9 * b;
                const Decoded want = reference(IAPU.RAM + addr, hist[v][0], hist[v][1]);
                Channel &c = SoundData.voices[v];
                c.brr_addr = addr;
                c.brr_history[0] = hist[v][0];
                c.brr_history[1] = hist[v][1];
                DecodeBlock(&c);
                for (int k = 0; k < 16; k++)
                    ASSERT_EQ(c.block_samples[k], want.out[k])
                        << "round " << round << " block " << b << " voice " << v << " sample " << k;
                EXPECT_EQ(c.brr_history[0], want.p0);
                EXPECT_EQ(c.brr_history[1], want.p1);
                // The next block starts from the reference's history rather than the voice's, so
                // one wrong decode does not shift the values expected later.
                hist[v][0] = want.p0;
                hist[v][1] = want.p1;
            }
}

} // namespace
