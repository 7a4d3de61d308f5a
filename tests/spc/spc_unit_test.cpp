// Copies of the sound unit: two tunes run batch by batch in turn through
// copies sound as each does alone, in both models; a copy restored goes on
// as the run it was taken from; copies of a running tune share unchanged
// pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spc/spc.h"
#include "spc/spc_stream.h"
#include "spc/spc_unit.h"

namespace {

const std::string kRenders = std::string(AURALENS_SHARED_DIR) + "/hardware/renders/";

class UnitCopies : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!fopen_ok(kRenders + "smp-forest.spc"))
            GTEST_SKIP() << "no reference tunes in " << kRenders;
        SpcConfig c;
        // The hardware model at the DSP's own rate: its samples unresampled.
        c.accurate = GetParam();
        c.rate = GetParam() ? 32000 : 44100;
        c.echo = 1;
        SPC_init(&c);
    }
    void TearDown() override
    {
        SpcConfig c;
        SPC_init(&c);
    }
    static bool fopen_ok(const std::string &path)
    {
        FILE *f = fopen(path.c_str(), "rb");
        if (f)
            fclose(f);
        return f != nullptr;
    }
    static std::vector<int16_t> batch()
    {
        std::vector<int16_t> out(2 * size_t(SPC_stream_max_frames()));
        out.resize(2 * size_t(SPC_stream_batch(out.data())));
        return out;
    }
    static std::vector<int16_t> alone(const std::string &name, int batches)
    {
        EXPECT_TRUE(SPC_load((kRenders + name + ".spc").c_str()));
        EXPECT_TRUE(SPC_stream_begin());
        std::vector<int16_t> out;
        for (int b = 0; b < batches; b++) {
            const std::vector<int16_t> s = batch();
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }
};

TEST_P(UnitCopies, TwoTunesInTurnSoundAsEachAlone)
{
    const int batches = 300;
    const std::vector<int16_t> solo_a = alone("smp-forest", batches);
    const std::vector<int16_t> solo_b = alone("alttp-title", batches);

    SpcUnitState a, b;
    ASSERT_TRUE(SPC_load((kRenders + "smp-forest.spc").c_str()));
    ASSERT_TRUE(SPC_stream_begin());
    a.save();
    ASSERT_TRUE(SPC_load((kRenders + "alttp-title.spc").c_str()));
    ASSERT_TRUE(SPC_stream_begin());
    b.save();
    std::vector<int16_t> out_a, out_b;
    for (int n = 0; n < batches; n++) {
        a.restore();
        std::vector<int16_t> s = batch();
        out_a.insert(out_a.end(), s.begin(), s.end());
        a.save(&a);
        b.restore();
        s = batch();
        out_b.insert(out_b.end(), s.begin(), s.end());
        b.save(&b);
    }
    EXPECT_TRUE(out_a == solo_a);
    EXPECT_TRUE(out_b == solo_b);
}

TEST_P(UnitCopies, RestoredCopyGoesOnAsTheRun)
{
    for (const char *name : {"alttp-title", "amk-bowser2", "radical-dreamers", "snesmod-pulsesrc"}) {
        SCOPED_TRACE(name);
        const std::vector<int16_t> run = alone(name, 400);
        ASSERT_TRUE(SPC_load((kRenders + name + ".spc").c_str()));
        ASSERT_TRUE(SPC_stream_begin());
        std::vector<SpcUnitState> copies(1);
        copies[0].save();
        for (int n = 1; n <= 3; n++) {
            for (int b = 0; b < 100; b++)
                batch();
            copies.emplace_back();
            copies.back().save(&copies[copies.size() - 2]);
        }
        // Later copies hold only the pages the tune wrote since the one
        // before: a whole copy is its state and 64 KiB.
        EXPECT_LT(copies[3].own_bytes(), copies[0].own_bytes());
        for (int from : {2, 0, 3, 1}) {
            copies[size_t(from)].restore();
            std::vector<int16_t> out;
            for (int b = from * 100; b < 400; b++) {
                const std::vector<int16_t> s = batch();
                out.insert(out.end(), s.begin(), s.end());
            }
            const size_t at = run.size() - out.size();
            EXPECT_TRUE(std::equal(out.begin(), out.end(), run.begin() + long(at))) << from;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothModels, UnitCopies, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param ? "Hardware" : "Default");
                         });

} // namespace
