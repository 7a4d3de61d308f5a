// The echo pass against its per-value definition: delay line, filter ring,
// its index and the output, over batches of every size around the filter's
// eight frames, with sums that wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/sound_internal.h"

namespace {

uint32_t seed = 2024;
int32_t rnd(int32_t lo, int32_t hi)
{
    seed = seed * 1664525u + 1013904223u;
    return lo + int32_t((seed >> 8) % uint32_t(hi - lo + 1));
}

struct EchoState {
    std::vector<int32_t> echo, loop;
    int32_t z, pos;
};

EchoState save()
{
    return {std::vector<int32_t>(Echo, Echo + ECHO_SIZE), std::vector<int32_t>(Loop, Loop + 16), Z,
            SoundData.echo_pos};
}

void load(const EchoState &s)
{
    std::memcpy(Echo, s.echo.data(), sizeof Echo);
    std::memcpy(Loop, s.loop.data(), sizeof Loop);
    Z = s.z;
    SoundData.echo_pos = s.pos;
}

// The pass written value by value, straight from its definition.
void reference(std::vector<int16_t> &out, int count)
{
    const int32_t *c = FilterTaps;
    for (int i = 0; i < count; i++) {
        int32_t e = Echo[SoundData.echo_pos];
        if (!SoundData.fir_passthrough) {
            Loop[Z & 15] = e;
            uint32_t acc = 0;
            for (int k = 0; k < 8; k++)
                acc += uint32_t(Loop[(Z - 2 * k) & 15]) * uint32_t(c[k]);
            e = div128(int32_t(acc));
            Z++;
        }
        Echo[SoundData.echo_pos] = wadd(div128(wmul(e, SoundData.echo_fb)), EchoBuffer[i]);
        if (++SoundData.echo_pos == SoundData.echo_length)
            SoundData.echo_pos = 0;
        out[size_t(i)] = int16_t(clamp16(div128(
            wadd(wmul(MixBuffer[i], SoundData.main_vol[i & 1]), wmul(e, SoundData.echo_vol[i & 1])))));
    }
}

// How the values of a case are drawn.
enum Values {
    SMALL,   // sizes a tune produces
    HUGE,    // large enough that the sums wrap
    EXTREME, // the ends of every range: full 32-bit values, levels and taps at -128 and 127
};

int32_t value(Values v)
{
    static const int32_t ends[] = {INT32_MIN, INT32_MIN + 1, -65536, -32769, -1, 0, 1, 32768,
                                   65535,     INT32_MAX - 1, INT32_MAX};
    if (v == EXTREME)
        return ends[rnd(0, int32_t(sizeof ends / sizeof ends[0]) - 1)];
    const int32_t span = v == HUGE ? 0x3FFFFFFF : 40000;
    return rnd(-span, span);
}

int32_t level(Values v) { return v == EXTREME ? (rnd(0, 1) ? -128 : 127) : rnd(-128, 127); }

TEST(EchoPass, SameAsValueByValue)
{
    // back: where the delay line starts, that many values before its end
    // (0: anywhere). Lines shorter than the batch come round within it.
    struct Case {
        int count, length, back;
        bool filter;
        Values values;
    } cases[] = {
        {882, 1410, 0, true, SMALL}, {882, 21168, 0, true, SMALL}, {2, 1410, 0, true, SMALL},
        {14, 1410, 0, true, SMALL}, {16, 1410, 0, true, SMALL}, {18, 1410, 0, true, SMALL},
        {882, 1410, 0, false, SMALL}, {882, 1410, 0, true, HUGE}, {6, 4, 0, true, SMALL},
        // Runs that end at the wrap, one frame before it, or right after it.
        {882, 1410, 2, true, SMALL}, {882, 1410, 2, false, SMALL}, {882, 1410, 882, true, SMALL},
        {882, 1410, 880, false, SMALL}, {882, 1410, 1410, true, SMALL}, {882, 882, 2, true, SMALL},
        {882, 882, 882, false, SMALL}, {882, 884, 4, true, HUGE}, {882, ECHO_SIZE, 2, true, SMALL},
        {882, ECHO_SIZE, 2, false, HUGE},
        // Short lines: every value is read after the write that feeds it.
        {882, 2, 0, true, SMALL}, {882, 2, 0, false, SMALL}, {882, 6, 2, true, HUGE},
        {882, 16, 14, true, SMALL}, {882, 18, 2, false, SMALL}, {882, 880, 2, true, SMALL},
        {882, 440, 438, false, HUGE}, {16, 14, 2, true, SMALL}, {4, 2, 0, false, SMALL},
        // Every product and sum at its ends.
        {882, 1410, 2, true, EXTREME}, {882, 1410, 2, false, EXTREME}, {882, 6, 2, true, EXTREME},
        {882, 10, 4, false, EXTREME}, {18, 1410, 0, true, EXTREME},
    };
    // Both builds of the pass, where this processor runs the wide one.
    const bool wide = EchoWide;
    for (int build = 0; build <= (wide ? 1 : 0); build++) {
        for (const Case &c : cases) {
            EchoWide = build == 1;
            SCOPED_TRACE(std::string(EchoWide ? "wide" : "plain") + ", count " +
                         std::to_string(c.count) + ", length " + std::to_string(c.length) +
                         ", back " + std::to_string(c.back) + (c.filter ? ", filtered" : "") +
                         ", values " + std::to_string(c.values));
            SoundData.echo_length = c.length;
            SoundData.echo_fb = level(c.values);
            SoundData.main_vol[0] = level(c.values);
            SoundData.main_vol[1] = level(c.values);
            SoundData.echo_vol[0] = level(c.values);
            SoundData.echo_vol[1] = level(c.values);
            for (int k = 0; k < 8; k++)
                KelSetFilterCoefficient(k, c.filter ? level(c.values) : (k == 0 ? 127 : 0));
            if (c.filter && SoundData.fir_passthrough)
                KelSetFilterCoefficient(7, -128);
            ASSERT_EQ(SoundData.fir_passthrough, !c.filter);
            for (int i = 0; i < ECHO_SIZE; i++)
                Echo[i] = value(c.values);
            for (int i = 0; i < 16; i++)
                Loop[i] = value(c.values);
            Z = rnd(0, 1000) * 2;
            SoundData.echo_pos = c.back ? c.length - c.back : rnd(0, c.length / 2 - 1) * 2;

            for (int batch = 0; batch < 3; batch++) {
                for (int i = 0; i < c.count; i++) {
                    MixBuffer[i] = value(c.values);
                    EchoBuffer[i] = value(c.values);
                }
                const EchoState before = save();
                std::vector<int16_t> want(size_t(c.count)), got(size_t(c.count));
                reference(want, c.count);
                const EchoState after = save();
                load(before);
                MixEchoOutput(got.data(), c.count);
                const EchoState mine = save();
                SCOPED_TRACE("batch " + std::to_string(batch));
                EXPECT_EQ(got, want);
                EXPECT_EQ(mine.echo, after.echo);
                EXPECT_EQ(mine.loop, after.loop);
                EXPECT_EQ(mine.z, after.z);
                EXPECT_EQ(mine.pos, after.pos);
            }
        }
    }
    EchoWide = wide;
}

} // namespace
