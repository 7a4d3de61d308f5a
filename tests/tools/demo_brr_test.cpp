// The demo's BRR encoder, checked against the synthesiser's own decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "apu/apu.h"
#include "dsp/sound_internal.h"
#include "marks_fixture.h"
#include "tools/demo/brr_encoder.h"
#include "tools/demo/samples.h"

namespace {

const uint32_t kAt = 0x2000;

class DemoBrr : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(KelInitAPU(), 1);
        clear_marks();
    }

    // Decodes blocks with the emulator's DecodeBlock, as a voice would play
    // them from the start (looping blocks are followed in order, no wrap).
    std::vector<int16_t> emulator_decode(const std::vector<uint8_t> &brr)
    {
        std::memset(IAPU.RAM, 0, 0x10000);
        std::memcpy(IAPU.RAM + kAt, brr.data(), brr.size());
        Channel ch{};
        ch.brr_addr = kAt;
        std::vector<int16_t> out;
        for (size_t b = 0; b < brr.size() / BRR_BLOCK_BYTES; b++) {
            DecodeBlock(&ch);
            out.insert(out.end(), ch.block_samples, ch.block_samples + 16);
        }
        return out;
    }
};

double snr_db(const std::vector<int16_t> &want, const std::vector<int16_t> &got)
{
    double sig = 0, err = 0;
    for (size_t i = 0; i < want.size(); i++) {
        sig += double(want[i]) * want[i];
        const double d = double(got[i]) - want[i];
        err += d * d;
    }
    return err == 0 ? 200 : 10 * std::log10(sig / err);
}

std::vector<int16_t> sine(int n, double period, double amp)
{
    std::vector<int16_t> v;
    for (int i = 0; i < n; i++)
        v.push_back(int16_t(std::lround(amp * std::sin(2 * M_PI * i / period))));
    return v;
}

TEST_F(DemoBrr, ModelDecoderMatchesTheSynthesiser)
{
    // Random blocks of every range (the invalid 13..15 too) and filter, in
    // one stream so the history carries across blocks.
    std::mt19937 rng(7);
    std::vector<uint8_t> brr;
    for (int range = 0; range < 16; range++) {
        for (int filter = 0; filter < 4; filter++) {
            brr.push_back(uint8_t(range << 4 | filter << 2));
            for (int i = 0; i < 8; i++)
                brr.push_back(uint8_t(rng()));
        }
    }
    const std::vector<int16_t> emu = emulator_decode(brr);
    BrrHistory h;
    for (size_t b = 0; b < brr.size() / 9; b++) {
        int16_t mine[16];
        brr_decode_block(&brr[b * 9], h, mine);
        for (int i = 0; i < 16; i++)
            ASSERT_EQ(mine[i], emu[b * 16 + size_t(i)]) << "block " << b << " sample " << i;
    }
}

TEST_F(DemoBrr, RoundTripKeepsTheSignal)
{
    struct Case {
        const char *name;
        std::vector<int16_t> pcm;
        double min_snr_db;
    };
    std::vector<int16_t> square;
    for (int i = 0; i < 512; i++)
        square.push_back((i / 32) % 2 ? 24000 : -24000);
    std::vector<int16_t> noise;
    std::mt19937 rng(3);
    for (int i = 0; i < 512; i++)
        noise.push_back(int16_t(int(rng() % 20001) - 10000));
    const std::vector<Case> cases = {
        {"quiet low sine", sine(1024, 200, 300), 35},
        {"loud low sine", sine(1024, 200, 30000), 40},
        {"high sine", sine(1024, 5.3, 12000), 20},
        {"square near full scale", square, 28},
        {"white noise", noise, 16},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> brr = brr_encode(c.pcm, -1);
        ASSERT_EQ(brr.size(), (c.pcm.size() + 15) / 16 * 9) << c.name;
        const std::vector<int16_t> got = emulator_decode(brr);
        EXPECT_GT(snr_db(c.pcm, got), c.min_snr_db) << c.name;
    }
}

TEST_F(DemoBrr, FullScaleInputNeverWraps)
{
    // The decoder's doubling wraps at 16 bits; an encoder that lets a value
    // overshoot would turn a loud peak into a full-scale click of the other
    // sign.
    std::vector<int16_t> pcm;
    for (int i = 0; i < 256; i++)
        pcm.push_back(i % 64 < 32 ? 32767 : -32768);
    const std::vector<int16_t> got = emulator_decode(brr_encode(pcm, -1));
    for (size_t i = 0; i < pcm.size(); i++)
        ASSERT_LT(std::abs(int(got[i]) - int(pcm[i])), 12000) << "sample " << i;
}

TEST_F(DemoBrr, HeaderFlagsAndPlainFilterBlocks)
{
    const std::vector<int16_t> pcm = sine(160, 32, 8000); // 10 blocks
    struct Case {
        int loop_block;
        uint8_t last_flags;
    };
    for (const Case c : {Case{-1, 0x01}, Case{0, 0x03}, Case{4, 0x03}}) {
        const std::vector<uint8_t> brr = brr_encode(pcm, c.loop_block);
        ASSERT_EQ(brr.size(), 90u);
        for (size_t b = 0; b < 10; b++) {
            const uint8_t header = brr[b * 9];
            EXPECT_EQ(header & 0x03, b == 9 ? c.last_flags : 0) << "block " << b;
            EXPECT_LE(header >> 4, 12) << "block " << b;
            // The first block and the loop target may not lean on history.
            if (b == 0 || int(b) == c.loop_block) {
                EXPECT_EQ(header & 0x0C, 0) << "block " << b;
            }
        }
    }
}

TEST_F(DemoBrr, LoopRestartDecodesLikeTheFirstPass)
{
    // A looping sample decoded twice in a row, the second pass starting with
    // the history the first pass left: the loop block uses no history, so
    // both passes match and the loop has no seam.
    const std::vector<int16_t> pcm = sine(128, 32, 14000);
    std::vector<uint8_t> brr = brr_encode(pcm, 0);
    std::vector<uint8_t> twice = brr;
    twice.insert(twice.end(), brr.begin(), brr.end());
    const std::vector<int16_t> got = emulator_decode(twice);
    for (size_t i = 0; i < 128; i++)
        ASSERT_EQ(got[i], got[128 + i]) << "sample " << i;
}

TEST_F(DemoBrr, DemoInstrumentsSurviveEncoding)
{
    for (const DemoSample &s : make_demo_samples()) {
        const std::vector<int16_t> got = emulator_decode(s.brr);
        std::vector<int16_t> want = s.pcm;
        want.resize(got.size(), 0);
        EXPECT_GT(snr_db(want, got), 25) << s.name;
    }
}

} // namespace
