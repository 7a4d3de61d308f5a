// Random RAM and random register writes every few samples: the DSP's state
// stays within the hardware's ranges and nothing reads or writes outside
// sound RAM.
#include "hw_dsp_fixture.h"

#include <random>

namespace {

// Voice 0 writes its OUTX back early in the next window, so after a window
// it shows the output of the window before; out0_before is that one.
void check_ranges(int k, int32_t out0_before)
{
    for (int vi = 0; vi < 8; vi++) {
        const HwVoice &v = HwDsp.voice[vi];
        ASSERT_GE(v.env, 0) << k;
        ASSERT_LE(v.env, HW_ENV_MAX) << k;
        ASSERT_GE(v.pos, 0) << k;
        ASSERT_LE(v.pos, 0x7FFF) << k;
        ASSERT_TRUE(v.brr_offset == 1 || v.brr_offset == 3 || v.brr_offset == 5 ||
                    v.brr_offset == 7)
            << k;
        ASSERT_TRUE(v.ring_idx == 0 || v.ring_idx == 4 || v.ring_idx == 8) << k;
        ASSERT_LE(v.delay, HW_KON_DELAY) << k;
        ASSERT_LE(v.mode, HW_SUSTAIN) << k;
        ASSERT_EQ(v.out & 1, 0) << k;
        for (int i = 0; i < HW_RING; i++) {
            ASSERT_EQ(v.ring[i], v.ring[i + HW_RING]) << k;
            ASSERT_EQ(v.ring[i] & 1, 0) << k;
        }
        ASSERT_LE(KelHwDspRead(dspreg::voice(vi, dspreg::ENVX)), 0x7F) << k;
        ASSERT_EQ(int8_t(KelHwDspRead(dspreg::voice(vi, dspreg::OUTX))),
                  (vi ? v.out : out0_before) >> 8)
            << k;
    }
    ASSERT_LT(HwDsp.noise, 0x8000) << k;
    ASSERT_NE(HwDsp.noise, 0) << k;
    ASSERT_LT(HwDsp.counter, HW_COUNTER_PERIOD) << k;
    ASSERT_LE(HwDsp.echo_len, 15 * HW_ECHO_UNIT) << k;
    ASSERT_TRUE(HwDsp.echo_off == 0 || HwDsp.echo_off < HwDsp.echo_len) << k;
    ASSERT_EQ(HwDsp.echo_off % 4, 0) << k;
}

TEST(HwDspHostile, RandomRamAndRegistersKeepTheStateInRange)
{
    for (uint32_t seed : {1u, 77u, 4242u}) {
        hw_fresh();
        std::mt19937 rng(seed);
        for (int a = 0; a < 0x10000; a++)
            IAPU.RAM[a] = uint8_t(rng());
        for (int a = 0; a < 64; a++)
            APU.ExtraRAM[a] = uint8_t(rng());
        APU.RomShown = seed & 1;
        const uint8_t f4 = IAPU.RAM[ioreg::CPUIO0];
        int32_t out0_before = 0;
        for (int k = 0; k < 40000; k++) {
            // A burst of writes now and then, like a driver's tick.
            if (rng() % 16 == 0) {
                const int n = int(rng() % 12);
                for (int w = 0; w < n; w++)
                    KelHwDspWrite(uint8_t(rng()), uint8_t(rng()));
            }
            const int32_t out0 = HwDsp.voice[0].out;
            hw_run1();
            if (k % 97 == 0)
                check_ranges(k, out0);
            out0_before = out0;
        }
        check_ranges(-1, out0_before);
        EXPECT_EQ(IAPU.RAM[ioreg::CPUIO0], f4); // echo never lands on the ports
    }
}

TEST(HwDspHostile, ModulatedPositionIsCutAt7FFF)
{
    // Voice 0's 28460 modulates voice 1 at the top pitch: the step is
    // $3FFF + (889 * $3FFF >> 10) = 30605, more than one group per sample,
    // so P is cut at $7FFF every sample and the voice falls behind.
    hw_fresh();
    hw_put_flat_block(HWF_SAMPLES, 0xC3, 7);
    hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
    hw_voice(0, 0, 0x1000);
    hw_voice(1, 0, 0x3FFF);
    KelHwDspWrite(dspreg::PMON, 0x02);
    hw_key_on(0x03);
    for (int k = 0; k < 100; k++) {
        hw_run1();
        ASSERT_LE(HwDsp.voice[1].pos, 0x7FFF);
    }
    EXPECT_EQ(HwDsp.voice[1].pos, 0x7FFF);
}

} // namespace
