// The audio ring: callback in both modes, the main-loop producer and the
// no-sound batch, driven in-process on a loaded tune.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "player/args.h"
#include "player/audio.h"
#include "tune/memsurface.h"
#include "player/player.h"
#include "spc/spc.h"
#include "player_fixture.h"

namespace {

// This is 4096 bytes, or 1024 frames at four bytes a frame. It is not a multiple of the 1764-byte
// batch, so after a take the ring normally holds part of a batch.
const int kLen = 4096; // one device buffer as requested

// The tune is loaded once for the whole suite and the emulation runs on from test to test, so the
// tests check byte counts, the clock and moved data, not particular sounds. SetUp empties the ring
// by zeroing its count; the old bytes in audiobuf stay there.
class AudioRing : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(memsurface_alloc(), 1);
        spc_buf_size = SPC_init(&spc_config);
        TempDir dir("audio");
        ASSERT_FALSE(dir.path.empty());
        std::string path = dir.path + "/t.spc";
        player_fixture::write_spc(path, player_fixture::spc_options());
        ASSERT_EQ(SPC_load(path.c_str()), 1);
    }
    void SetUp() override
    {
        g_cfg_nosound = 0;
        g_cfg_update_in_callback = 0;
        g_paused = 0;
        audio_buf_bytes = 0;
        audio_samples_written = 0;
    }
    void TearDown() override { g_cfg_update_in_callback = 0; }
};

} // namespace

TEST_F(AudioRing, BatchIsTenMilliseconds)
{
    EXPECT_EQ(spc_buf_size, 1764);
}

TEST_F(AudioRing, MainLoopUnderrunPlaysSilenceAndConsumesNothing)
{
    // One byte short is treated like an empty ring: the callback gives a full device buffer or
    // silence, not the part it has.
    for (int have : {0, kLen - 1}) {
        audio_buf_bytes = have;
        memset(audiobuf, 0x5A, sizeof audiobuf);
        // The filler is not zero, so the comparison below proves that the callback itself wrote
        // silence over the whole buffer.
        std::vector<Uint8> dev(kLen, 0xEE);
        testing::internal::CaptureStdout();
        my_audio_callback(nullptr, dev.data(), kLen);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Underrun\n") << have;
        EXPECT_EQ(std::vector<Uint8>(kLen, 0), dev) << have;
        EXPECT_EQ(audio_buf_bytes, have);
        EXPECT_EQ(audio_samples_written.load(), 0u);
        EXPECT_EQ(audiobuf[0], 0x5A);
    }
}

TEST_F(AudioRing, MainLoopCallbackTakesTheFrontAndMovesTheRest)
{
    const int have = kLen + 1000;
    // Multiplying by 7 runs through all 256 byte values before repeating, and i / 256 shifts each
    // later block by one, so bytes taken from a place 256 too far on would not match.
    for (int i = 0; i < have; i++)
        audiobuf[i] = Uint8(i * 7 + i / 256);
    std::vector<Uint8> expect_dev(audiobuf, audiobuf + kLen);
    std::vector<Uint8> expect_rest(audiobuf + kLen, audiobuf + have);
    audio_buf_bytes = have;
    // Starting from 5 shows that the callback adds to the clock and does not set it: 5 + 1024
    // gives 1029.
    audio_samples_written = 5;

    std::vector<Uint8> dev(kLen, 0);
    testing::internal::CaptureStdout();
    my_audio_callback(nullptr, dev.data(), kLen);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(dev, expect_dev);
    EXPECT_EQ(audio_buf_bytes, 1000);
    EXPECT_EQ(std::vector<Uint8>(audiobuf, audiobuf + 1000), expect_rest);
    EXPECT_EQ(audio_samples_written.load(), 5u + kLen / 4);
}

TEST_F(AudioRing, CallbackModeRunsTheEmulationAndNeverUnderruns)
{
    g_cfg_update_in_callback = 1;
    std::vector<Uint8> dev(kLen);
    testing::internal::CaptureStdout();
    int max_held = 0;
    for (int call = 1; call <= 50; call++) {
        // Nothing else fills the ring here, so the callback has to run batches until it has
        // enough. The first call needs three, 5292 bytes, and leaves 1196; the second needs two
        // more, reaching 4724 and leaving 628.
        my_audio_callback(nullptr, dev.data(), kLen);
        // What is left over after taking len is less than one batch.
        EXPECT_LT(audio_buf_bytes, spc_buf_size);
        EXPECT_GE(audio_buf_bytes, 0);
        int held = audio_buf_bytes + kLen;
        if (held > max_held)
            max_held = held;
        // The clock counts frames handed to the device, not frames emulated: 1024 after the first
        // call, though three batches make 1323.
        ASSERT_EQ(audio_samples_written.load(), uint32_t(call * kLen / 4));
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_LE(max_held, kLen + spc_buf_size - 1);
}

TEST_F(AudioRing, ProducerFillsWholeBatchesUpToTheLimit)
{
    refill_audiobuf();
    EXPECT_EQ(audio_buf_bytes, 37 * 1764);
    // Full: another pass adds nothing.
    refill_audiobuf();
    EXPECT_EQ(audio_buf_bytes, 37 * 1764);
    // One device buffer taken leaves room for two more batches.
    std::vector<Uint8> dev(kLen);
    my_audio_callback(nullptr, dev.data(), kLen);
    refill_audiobuf();
    // 65268 - 4096 leaves 61172, and two batches bring that to 64700. A third would make 66464,
    // more than the producer lets in.
    EXPECT_EQ(audio_buf_bytes, 37 * 1764 - kLen + 2 * 1764);
    EXPECT_LE(audio_buf_bytes, AUDIO_BUF_SIZE);
}

TEST_F(AudioRing, ProducerStandsStillWhenItIsNotItsTurn)
{
    struct Case {
        const char *what;
        int nosound, in_callback, paused;
    };
    // Each case sets one flag alone, so each must be enough by itself to stop the producer.
    const Case cases[] = {
        {"paused", 0, 0, 1},
        {"callback mode", 0, 1, 0},
        {"no sound", 1, 0, 0},
    };
    for (const Case &c : cases) {
        g_cfg_nosound = c.nosound;
        g_cfg_update_in_callback = c.in_callback;
        g_paused = c.paused;
        audio_buf_bytes = 0;
        refill_audiobuf();
        EXPECT_EQ(audio_buf_bytes, 0) << c.what;
    }
}

TEST_F(AudioRing, NoSoundBatchAdvancesTheClockByOneBatch)
{
    g_cfg_nosound = 1;
    g_paused = 1; // pausing does not stop the no-sound emulation
    for (int i = 1; i <= 3; i++) {
        // With no device taking bytes, the batch moves the clock itself, by 1764 / 4 = 441 frames,
        // and leaves the ring empty.
        run_nosound_batch();
        EXPECT_EQ(audio_buf_bytes, 0);
        EXPECT_EQ(audio_samples_written.load(), uint32_t(441 * i));
    }
}
