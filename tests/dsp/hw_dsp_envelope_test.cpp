#include "hw_dsp_fixture.h"

namespace {

// Samples between firings of rate r (0 = never).
const int PERIOD[32] = {0,   2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256,
                        192, 160,  128,  96,   80,   64,  48,  40,  32,  24,  20,
                        16,  12,   10,   8,    6,    5,   4,   3,   2,   1};

struct HwEnvTest : ::testing::Test {
    void SetUp() override
    {
        hw_fresh();
        hw_put_flat_block(HWF_SAMPLES, 0xC3, 4);
        hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
    }
    int32_t env() const { return HwDsp.voice[0].env; }
    int mode() const { return HwDsp.voice[0].mode; }

    struct Change {
        long at;   // sample index
        int32_t to;
    };
    // Runs up to n samples, recording every level change; stops early once
    // `until` changes were seen.
    std::vector<Change> changes(long n, size_t until = 1u << 30)
    {
        std::vector<Change> c;
        int32_t last = env();
        for (long k = 0; k < n && c.size() < until; k++) {
            hw_run1();
            if (env() != last) {
                last = env();
                c.push_back({k, last});
            }
        }
        return c;
    }
};

TEST_F(HwEnvTest, GainLinearIncreaseStepsOncePerPeriodOfEachRate)
{
    for (int r = 1; r < 32; r++) {
        SetUp();
        hw_voice(0, 0, 0x1000, uint8_t(0xC0 | r));
        KelHwDspWrite(dspreg::KON, 0x01);
        const std::vector<Change> c = changes(5L * PERIOD[r] + 10, 4);
        ASSERT_EQ(c.size(), 4u) << r;
        for (size_t i = 1; i < c.size(); i++) {
            EXPECT_EQ(c[i].at - c[i - 1].at, PERIOD[r]) << "rate " << r;
            EXPECT_EQ(c[i].to - c[i - 1].to, 32) << "rate " << r;
        }
    }
}

TEST_F(HwEnvTest, GainRateZeroHoldsTheLevel)
{
    hw_voice(0, 0, 0x1000, 0x40); // direct $40: level $400
    hw_key_on(0x01);
    hw_run(2);
    ASSERT_EQ(env(), 0x400);
    KelHwDspWrite(dspreg::voice(0, dspreg::GAIN), 0xA0); // exponential, rate 0
    EXPECT_TRUE(changes(40000).empty());
    EXPECT_EQ(env(), 0x400);
}

// The candidate is formed and range-checked every sample, the level only
// taken when the rate fires: at 2016 the next candidate (2048) is out of
// range at once, so a slow attack turns to decay at 2016 after 63 steps.
TEST_F(HwEnvTest, AttackClimbsThirtyTwoPerPeriodAndTurnsAt2016)
{
    for (int ar = 0; ar < 15; ar++) {
        SetUp();
        hw_voice(0, 0, 0x1000, 0, 127, 127, uint8_t(0x80 | ar), 0xE0);
        KelHwDspWrite(dspreg::KON, 0x01);
        const int rate = 2 * ar + 1;
        const std::vector<Change> c = changes(65L * PERIOD[rate], 63);
        ASSERT_EQ(c.size(), 63u) << ar;
        EXPECT_EQ(c.front().to, 32);
        EXPECT_EQ(c.back().to, 2016);
        EXPECT_EQ(c.back().at - c.front().at, 62L * PERIOD[rate]) << "AR " << ar;
        EXPECT_EQ(mode(), HW_ATTACK) << ar;
        hw_run1();
        EXPECT_EQ(mode(), HW_DECAY) << ar;
        EXPECT_EQ(env(), 2016) << ar;
        hw_run1();
        EXPECT_EQ(mode(), HW_SUSTAIN) << ar; // SL 7: decay ends at once
    }
}

TEST_F(HwEnvTest, FastestAttackReachesTheTopInTwoSamples)
{
    hw_voice(0, 0, 0x1000, 0, 127, 127, 0x8F, 0xE0);
    KelHwDspWrite(dspreg::KON, 0x01);
    std::vector<int32_t> e;
    for (int k = 0; k < 10; k++) {
        hw_run1();
        e.push_back(env());
    }
    // The first step runs in the last delay sample: 1024, then 2048 -> $7FF.
    size_t first = 0;
    while (first < e.size() && e[first] == 0)
        first++;
    ASSERT_LT(first + 1, e.size());
    EXPECT_EQ(e[first], 1024);
    EXPECT_EQ(e[first + 1], 0x7FF);
}

TEST_F(HwEnvTest, DecayFallsExponentiallyToTheSustainBand)
{
    struct Case {
        int sl;
        int firings; // decay steps before sustain takes over
        int32_t held; // the level sustain (rate 0) holds
    };
    // From $7FF the step is 1 + (E - 1) / 256: 8 down to 1793, then 7.
    const Case cases[] = {{7, 0, 0x7FF}, {6, 31, 1799}, {5, 68, 1539}};
    // Rate 16, every 64 samples; it does not fire in the first decay sample
    // here, the one in which SL 7 already turns to sustain.
    const int dr = 0;
    for (const Case &c : cases) {
        SetUp();
        hw_voice(0, 0, 0x1000, 0, 127, 127, uint8_t(0x80 | dr << 4 | 0x0F), uint8_t(c.sl << 5));
        hw_key_on(0x01);
        hw_run(1); // attack at rate 31: at the top
        ASSERT_EQ(env(), 0x7FF);
        ASSERT_EQ(mode(), HW_DECAY);
        const std::vector<Change> ch = changes(6000);
        EXPECT_EQ(int(ch.size()), c.firings) << "SL " << c.sl;
        for (size_t i = 1; i < ch.size(); i++)
            EXPECT_EQ(ch[i].at - ch[i - 1].at, PERIOD[2 * dr + 16]);
        EXPECT_EQ(env(), c.held) << "SL " << c.sl;
        EXPECT_EQ(mode(), HW_SUSTAIN);
    }
}

TEST_F(HwEnvTest, SustainRateStepsExponentially)
{
    // SL 7 sustains at once; SR 20 is rate 20, every 24 samples.
    hw_voice(0, 0, 0x1000, 0, 127, 127, 0x8F, 0xE0 | 20);
    hw_key_on(0x01);
    hw_run(2);
    const std::vector<Change> c = changes(24 * 10 + 30, 10);
    ASSERT_EQ(c.size(), 10u);
    int32_t e = 0x7FF;
    for (size_t i = 0; i < c.size(); i++) {
        e = e - 1 - ((e - 1) >> 8);
        EXPECT_EQ(c[i].to, e);
        if (i) {
            EXPECT_EQ(c[i].at - c[i - 1].at, 24);
        }
    }
}

TEST_F(HwEnvTest, ExponentialGainStopsAtZero)
{
    hw_voice(0, 0, 0x1000, 0x08); // direct: level 128
    hw_key_on(0x01);
    hw_run(2);
    ASSERT_EQ(env(), 128);
    KelHwDspWrite(dspreg::voice(0, dspreg::GAIN), 0xBF); // exponential, every sample
    hw_run(127);
    EXPECT_EQ(env(), 1); // steps of 1 + (E - 1) / 256 = 1 below 257
    hw_run(1);
    EXPECT_EQ(env(), 0);
    hw_run(50);
    EXPECT_EQ(env(), 0);
}

TEST_F(HwEnvTest, LinearDecreaseClampsAtZeroAndEndsTheAttack)
{
    hw_voice(0, 0, 0x1000, 0x03); // direct: level 48, still in ATTACK mode
    hw_key_on(0x01);
    hw_run(2);
    ASSERT_EQ(env(), 48);
    ASSERT_EQ(mode(), HW_ATTACK);
    KelHwDspWrite(dspreg::voice(0, dspreg::GAIN), 0x9F);
    hw_run(1);
    EXPECT_EQ(env(), 16);
    EXPECT_EQ(mode(), HW_ATTACK);
    hw_run(1);
    EXPECT_EQ(env(), 0); // -16 clamps, and turns the attack into decay
    EXPECT_EQ(mode(), HW_DECAY);
}

TEST_F(HwEnvTest, BentLineSlowsFromThreeQuartersUp)
{
    hw_voice(0, 0, 0x1000, 0xFF); // bent increase, every sample
    KelHwDspWrite(dspreg::KON, 0x01);
    std::vector<int32_t> e;
    for (int k = 0; k < 200; k++) {
        hw_run1();
        e.push_back(env());
    }
    std::vector<int32_t> steps;
    for (size_t k = 1; k < e.size(); k++)
        if (e[k] != e[k - 1])
            steps.push_back(e[k] - e[k - 1]);
    // +32 up to $600 (48 steps), then +8 to 2040, then the clamp to $7FF.
    ASSERT_EQ(steps.size(), 48u + 63u + 1u);
    for (size_t i = 0; i < 48; i++)
        EXPECT_EQ(steps[i], 32) << i;
    for (size_t i = 48; i < 111; i++)
        EXPECT_EQ(steps[i], 8) << i;
    EXPECT_EQ(steps[111], 7);
    EXPECT_EQ(e.back(), 0x7FF);
}

TEST_F(HwEnvTest, DirectGainTakesEffectOnTheNextSample)
{
    hw_voice(0, 0, 0x1000, 0x7F);
    hw_key_on(0x01);
    hw_run(3);
    ASSERT_EQ(env(), 0x7F0);
    KelHwDspWrite(dspreg::voice(0, dspreg::GAIN), 0x20);
    hw_run1();
    EXPECT_EQ(env(), 0x200);
    // Voice 0 writes ENVX back early in the next window: the level used in
    // this sample shows one window on, the new level one after that.
    EXPECT_EQ(KelHwDspRead(dspreg::voice(0, dspreg::ENVX)), 0x7F);
    hw_run1();
    EXPECT_EQ(KelHwDspRead(dspreg::voice(0, dspreg::ENVX)), 0x7F);
    hw_run1();
    EXPECT_EQ(KelHwDspRead(dspreg::voice(0, dspreg::ENVX)), 0x20);
}

TEST_F(HwEnvTest, ReleaseIsMinusEightPerSample)
{
    hw_voice(0, 0, 0x1000, 0, 127, 127, 0x8F, 0xE0); // sustain at the top, for ever
    hw_key_on(0x01);
    hw_run(4);
    ASSERT_EQ(env(), 0x7FF);
    KelHwDspWrite(dspreg::KOF, 0x01);
    int n = 0;
    int32_t last = env();
    while (env() > 0 && n < 1000) {
        hw_run1();
        if (env() == last)
            continue; // the poll not yet reached
        EXPECT_EQ(last - env(), env() ? 8 : last) << n;
        last = env();
        n++;
    }
    EXPECT_EQ(n, 256); // $7FF -> 0 in 8 ms
    EXPECT_EQ(mode(), HW_RELEASE);
}

} // namespace

namespace {

TEST(HwDspCounter, EachRateFiresOncePerPeriodInAPass)
{
    int fires[32] = {};
    for (uint16_t c = 0; c < HW_COUNTER_PERIOD; c++) {
        const uint32_t m = HwRatesFiring(c);
        for (int r = 0; r < 32; r++)
            fires[r] += m >> r & 1;
    }
    EXPECT_EQ(fires[0], 0);
    for (int r = 1; r < 32; r++)
        EXPECT_EQ(fires[r], HW_COUNTER_PERIOD / PERIOD[r]) << r;
    // And evenly: one period from each firing to the next, across the wrap.
    for (int r = 1; r < 32; r++) {
        int first = -1, last = -1;
        for (int c = 0; c < HW_COUNTER_PERIOD; c++) {
            if (!(HwRatesFiring(uint16_t(c)) >> r & 1))
                continue;
            if (last >= 0)
                EXPECT_EQ(c - last, PERIOD[r]) << "rate " << r << " at " << c;
            else
                first = c;
            last = c;
        }
        EXPECT_EQ(first + HW_COUNTER_PERIOD - last, PERIOD[r]) << "rate " << r;
    }
    // The three families fire at different phases.
    EXPECT_TRUE(HwRatesFiring(0) >> 1 & 1);          // 2048, offset 0
    EXPECT_TRUE(HwRatesFiring(1536 - 1040) >> 2 & 1); // 1536, offset 1040
    EXPECT_TRUE(HwRatesFiring(1280 - 536) >> 3 & 1);  // 1280, offset 536
    EXPECT_FALSE(HwRatesFiring(0) >> 2 & 1);
    EXPECT_FALSE(HwRatesFiring(0) >> 3 & 1);
}

TEST(HwDspCounter, CountsDownFromResetAndWraps)
{
    ASSERT_EQ(KelInitAPU(), 1);
    KelHwDspReset();
    EXPECT_EQ(HwDsp.counter, 0);
    HwCounterStep();
    EXPECT_EQ(HwDsp.counter, HW_COUNTER_PERIOD - 1);
    for (int k = 0; k < HW_COUNTER_PERIOD - 1; k++)
        HwCounterStep();
    EXPECT_EQ(HwDsp.counter, 0);
}

} // namespace

namespace {

TEST_F(HwEnvTest, LinearDecreaseTakesSixtyThreePeriodsFromTheTopToZero)
{
    // From $7F0 by -32: 2032 / 32 = 63.5, so 64 steps, the last one clamped.
    for (int r : {5, 12, 19, 26}) {
        SetUp();
        hw_voice(0, 0, 0x1000, 0x7F);
        hw_key_on(0x01);
        hw_run(2);
        ASSERT_EQ(env(), 0x7F0);
        KelHwDspWrite(dspreg::voice(0, dspreg::GAIN), uint8_t(0x80 | r));
        const std::vector<Change> c = changes(70L * PERIOD[r], 64);
        ASSERT_EQ(c.size(), 64u) << r;
        EXPECT_EQ(c.front().to, 0x7F0 - 32);
        EXPECT_EQ(c[62].to, 16);
        EXPECT_EQ(c.back().to, 0);
        EXPECT_EQ(c.back().at - c.front().at, 63L * PERIOD[r]) << r;
    }
}

} // namespace
