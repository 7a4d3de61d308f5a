#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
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
        steps += (now - prev) & 0x0F;
        prev = now;
        EXPECT_EQ(now, (b + 1) * 640 / 2048 & 0x0F) << b;
    }
    EXPECT_EQ(steps, 5);

    // The 4-bit counter wraps from 15 to 0.
    for (int b = 0; b < 40; b++)
        SPC_update(buf.data());
    EXPECT_EQ(IAPU.RAM[0xFD], (56 * 640 / 2048) & 0x0F);
}

// Timer 2's stage steps once per slice, 64 000 times a second of sound,
// eight times as often as timers 0 and 1: the counter moves 640 / target
// times a batch and the stage keeps the remainder.
TEST_F(SpcDriver, Timer2StepsOncePerSlice)
{
    for (int target : {1, 2, 3, 5, 8, 100, 256}) {
        fixture::Spc spc = tight_loop(0x84);
        spc.ram(0xFC) = uint8_t(target & 0xFF);
        load(spc);
        SPC_update(buf.data());
        EXPECT_EQ(IAPU.RAM[0xFF], (640 / target) & 0x0F) << target;
        EXPECT_EQ(APU.TimerCount[2], 640 % target) << target;
    }
    // Timer 2 with target 8 keeps pace with timer 0 with target 1.
    fixture::Spc spc = tight_loop(0x85);
    spc.ram(0xFA) = 1;
    spc.ram(0xFC) = 8;
    load(spc);
    for (int b = 0; b < 3; b++) {
        SPC_update(buf.data());
        EXPECT_EQ(IAPU.RAM[0xFF], IAPU.RAM[0xFD]) << b;
    }
}

// KON with a GAIN of silence and ADSR a few instructions later: the
// console's DSP takes the key-on at its next poll, with the ADSR, and the
// voice sounds; so it does in both models, wherever the KON falls in a
// batch.
TEST_F(SpcDriver, AdsrJustAfterKeyOnSounds)
{
    for (bool accurate : {false, true}) {
        for (int lead : {0, 300, 639}) {
            SCOPED_TRACE(std::string(accurate ? "hardware model" : "default model") +
                         ", KON in slice " + std::to_string(lead));
            SpcConfig cfg = {44100, 16, 2, 0, 0};
            cfg.accurate = accurate;
            SPC_init(&cfg);
            fixture::Spc spc = fixture::late_adsr_tune();
            // A wait of `lead` slices before the program: MOV Y,#n / DBNZ
            // Y loops of 32 instructions a slice.
            spc.pc(0x0600);
            std::vector<uint8_t> wait;
            for (int n = lead; n > 0; n -= 8) {
                const int slices = n < 8 ? n : 8;
                wait.insert(wait.end(), {0x8D, uint8_t(slices * 32), 0xFE, 0xFE});
            }
            wait.insert(wait.end(), {0x5F, 0x00, 0x04}); // JMP $0400
            for (size_t i = 0; i < wait.size(); i++)
                spc.ram(uint16_t(0x0600 + i)) = wait[i];
            load(spc);
            // The cycle-timed processor runs the wait some six times slower.
            int16_t peak = 0;
            for (int b = 0; b < (accurate ? 30 : 10); b++) {
                SPC_update(buf.data());
                for (size_t i = 0; i + 1 < 1764; i += 2)
                    peak = std::max<int16_t>(peak, int16_t(std::abs(int16_t(buf[i] | buf[i + 1] << 8))));
            }
            EXPECT_GT(peak, 1000);
            EXPECT_EQ(APU.DSPRAM[dspreg::ADSR1], 0x8F);
        }
    }
    SpcConfig cfg = {44100, 16, 2, 0, 0};
    SPC_init(&cfg);
}

} // namespace
