// The echo pass against its per-value definition: delay line, filter ring,
// its index and the output, over batches of every size around the filter's
// eight frames, with sums that wrap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp/sound_internal.h"

namespace {

// A fixed seed repeats the same cases on every run; the draws depend on their order.
uint32_t seed = 2024;
int32_t rnd(int32_t lo, int32_t hi)
{
    seed = seed * 1664525u + 1013904223u;
    // hi - lo + 1 must fit in int32_t: the widest span used, 0x3FFFFFFF either side of zero, gives
    // exactly 0x7FFFFFFF.
    return lo + int32_t((seed >> 8) % uint32_t(hi - lo + 1));
}

// Everything the pass carries from one batch to the next, so that both versions can start from the
// same point.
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
        // In passthrough the ring and Z stay as they were, and the delayed value is used
        // unfiltered.
        if (!SoundData.fir_passthrough) {
            // Stored before the sum, because tap 0 reads this newest value.
            Loop[Z & 15] = e;
            uint32_t acc = 0;
            for (int k = 0; k < 8; k++)
                acc += uint32_t(Loop[(Z - 2 * k) & 15]) * uint32_t(c[k]);
            e = div128(int32_t(acc));
            Z++;
        }
        // The slot is overwritten only after its old value went into e, which the output below
        // still needs.
        Echo[SoundData.echo_pos] = wadd(div128(wmul(e, SoundData.echo_fb)), EchoBuffer[i]);
        if (++SoundData.echo_pos == SoundData.echo_length)
            SoundData.echo_pos = 0;
        out[size_t(i)] = int16_t(clamp16(div128(
            wadd(wmul(MixBuffer[i], SoundData.main_vol[i & 1]), wmul(e, SoundData.echo_vol[i & 1])))));
    }
}

TEST(EchoPass, SameAsValueByValue)
{
    // count is in values, two per frame: 14, 16 and 18 are 7, 8 and 9 frames. With 6 values on a
    // line of 4, the last two read what the same batch wrote.
    struct Case {
        int count, length;
        bool filter, huge;
    } cases[] = {
        {882, 1410, true, false}, {882, 21168, true, false}, {2, 1410, true, false},
        {14, 1410, true, false},  {16, 1410, true, false},   {18, 1410, true, false},
        {882, 1410, false, false}, {882, 1410, true, true},  {6, 4, true, false},
    };
    for (const Case &c : cases) {
        SoundData.echo_length = c.length;
        SoundData.echo_fb = rnd(-128, 127);
        SoundData.main_vol[0] = rnd(-128, 127);
        SoundData.main_vol[1] = rnd(-128, 127);
        SoundData.echo_vol[0] = rnd(-128, 127);
        SoundData.echo_vol[1] = rnd(-128, 127);
        for (int k = 0; k < 8; k++)
            KelSetFilterCoefficient(k, c.filter ? rnd(-128, 127) : (k == 0 ? 127 : 0));
        ASSERT_EQ(SoundData.fir_passthrough, !c.filter);
        // Large values make the sums wrap.
        const int32_t span = c.huge ? 0x3FFFFFFF : 40000;
        for (int i = 0; i < ECHO_SIZE; i++)
            Echo[i] = rnd(-span, span);
        for (int i = 0; i < 16; i++)
            Loop[i] = rnd(-span, span);
        // Both positions are even, so that each batch starts on a left value.
        Z = rnd(0, 1000) * 2;
        SoundData.echo_pos = rnd(0, c.length / 2 - 1) * 2;

        for (int batch = 0; batch < 3; batch++) {
            for (int i = 0; i < c.count; i++) {
                MixBuffer[i] = rnd(-span, span);
                EchoBuffer[i] = rnd(-span, span);
            }
            const EchoState before = save();
            std::vector<int16_t> want(size_t(c.count)), got(size_t(c.count));
            reference(want, c.count);
            const EchoState after = save();
            // The reference has moved the shared state on; without this rewind the second pass
            // would start one batch late.
            load(before);
            MixEchoOutput(got.data(), c.count);
            const EchoState mine = save();
            SCOPED_TRACE("count " + std::to_string(c.count) + ", length " +
                         std::to_string(c.length) + ", batch " + std::to_string(batch));
            EXPECT_EQ(got, want);
            // The whole array is compared, so a stray write beyond echo_length shows up as well.
            EXPECT_EQ(mine.echo, after.echo);
            EXPECT_EQ(mine.loop, after.loop);
            EXPECT_EQ(mine.z, after.z);
            EXPECT_EQ(mine.pos, after.pos);
        }
    }
}

} // namespace
