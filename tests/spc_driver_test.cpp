/*
 * Runs small tunes, built in memory and loaded through a file, and checks what the batches leave
 * behind: sample bytes, access marks and timer counters in sound RAM. The driver keeps its state
 * in globals, so SetUp initialises it before a test loads a tune, and loading blanks the marks
 * that SPC_update then fills. One batch is 10 ms, or 640 time slices to the timers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "apu/apu.h"
#include "dsp/sound.h"
#include "marks_fixture.h"
#include "spc/spc.h"
#include "spc_fixture.h"
#include "spc_load_fixture.h"
#include "temp_dir_fixture.h"

namespace {

class SpcDriver : public TempDirTest {
protected:
    std::vector<uint8_t> buf;
    void SetUp() override
    {
        clear_marks();
        SpcConfig cfg;
        ASSERT_EQ(SPC_init(&cfg), 1764);
        buf.assign(1764 + 64, 0xCC);
        TempDirTest::SetUp();
    }
    void load(const fixture::Spc &spc) { load_spc_file(dir, spc); }
};

// The branch ends at $0802 and jumps back 2 to itself. control goes to $F1, where bit 0 runs timer
// 0 and bit 2 timer 2.
fixture::Spc tight_loop(uint8_t control)
{
    fixture::Spc spc;
    spc.pc(0x0800);
    spc.code(0x0800, {0x2F, 0xFE}); // BRA -2
    spc.ram(0xF1) = control;
    return spc;
}

TEST(SpcConfigTest, BatchSizes)
{
    // samples counts both channels: 22050 Hz gives 220.5 frames in 10 ms, cut to 220, hence 440.
    struct Case {
        SpcConfig cfg;
        int samples, bytes;
    } cases[] = {
        {{44100, 16, 2, 0, 0}, 882, 1764},
        {{22050, 16, 2, 0, 0}, 440, 880},
        {{32000, 16, 2, 1, 1}, 640, 1280},
        {{44100, 8, 2, 0, 0}, 882, 882},
    };
    for (Case &c : cases) {
        EXPECT_EQ(SPC_set_state(&c.cfg), c.bytes);
        EXPECT_EQ(samples_per_mix, c.samples);
        EXPECT_EQ(so.output_rate, c.cfg.rate);
        EXPECT_EQ(Settings.interpolate, c.cfg.interpolation != 0);
        EXPECT_EQ(Settings.echo_off, c.cfg.echo == 0);
    }
    // The settings are globals, so the default configuration is put back for later tests.
    SpcConfig cfg;
    SPC_set_state(&cfg);
}

TEST_F(SpcDriver, WritesExactlyOneBatch)
{
    load(fixture::square_tune());
    SPC_update(buf.data());
    for (size_t i = 1764; i < buf.size(); i++)
        ASSERT_EQ(buf[i], 0xCC) << "wrote past the batch at " << i;
    bool sound = false;
    for (int b = 0; b < 20 && !sound; b++) {
        SPC_update(buf.data());
        for (size_t i = 0; i < 1764; i += 2)
            sound |= int16_t(buf[i] | buf[i + 1] << 8) != 0;
    }
    EXPECT_TRUE(sound);
}

TEST_F(SpcDriver, TightLoopMarksOnce)
{
    load(tight_loop(0x80));
    SPC_update(buf.data());
    EXPECT_EQ(last_pc, 0x0800u);
    for (int a = 0x0800; a < 0x0805; a++)
        EXPECT_EQ(memsurface_data[memsurface_cell_offset(uint16_t(a))], 255) << a;
    EXPECT_EQ(memsurface_data[memsurface_cell_offset(0x0805)], 0);
    EXPECT_EQ(used2[0x08], 1);
    EXPECT_EQ(pages_flagged(), 1);

    // Once marked, the loop is not marked again: cleared cells stay dark.
    clear_marks();
    SPC_update(buf.data());
    EXPECT_EQ(pages_flagged(), 0);
}

TEST_F(SpcDriver, Timer0WithTarget256)
{
    fixture::Spc spc = tight_loop(0x81);
    spc.ram(0xFA) = 0x00;
    load(spc);
    // 8 slices per tick, 256 ticks per step: one step every 2048 slices,
    // that is 3.2 batches of 640 slices.
    int steps = 0;
    uint8_t prev = 0;
    for (int b = 0; b < 16; b++) {
        SPC_update(buf.data());
        uint8_t now = IAPU.RAM[0xFD];
        // The mask keeps the difference right across a wrap: from 15 to 0 is (0 - 15) & 15 = 1.
        steps += (now - prev) & 0x0F;
        prev = now;
        EXPECT_EQ(now, (b + 1) * 640 / 2048 & 0x0F) << b;
    }
    EXPECT_EQ(steps, 5);

    // The 4-bit counter wraps from 15 to 0.
    for (int b = 0; b < 40; b++)
        SPC_update(buf.data());
    // 35840 / 2048 is 17, which shows as 1 in four bits.
    EXPECT_EQ(IAPU.RAM[0xFD], (56 * 640 / 2048) & 0x0F);
}

TEST_F(SpcDriver, Timer2SmallTargetsStepOncePerSlice)
{
    for (uint8_t target : {1, 2, 3, 5}) {
        fixture::Spc spc = tight_loop(0x84);
        spc.ram(0xFC) = target;
        load(spc);
        SPC_update(buf.data());
        // Timer 2 gets 4 ticks per slice but steps at most once in it. Target 5 gives 2560 / 5 =
        // 512 steps; target 3 gives 640 and leaves one tick over per slice, 640 in TimerCount.
        int per_batch = target >= 4 ? 640 * 4 / target : 640;
        EXPECT_EQ(IAPU.RAM[0xFF], per_batch & 0x0F) << int(target);
        if (target < 4) {
            EXPECT_EQ(APU.TimerCount[2], uint16_t(640 * (4 - target))) << int(target);
        }
    }
}

} // namespace
