#include "hw_dsp_fixture.h"

namespace {

const uint8_t ESA_PAGE = 0x40;
const uint16_t ESA_ADDR = ESA_PAGE << 8;

uint16_t peek16(uint16_t a)
{
    return uint16_t(IAPU.RAM[a] | IAPU.RAM[uint16_t(a + 1)] << 8);
}

void poke16(uint16_t a, uint16_t v)
{
    IAPU.RAM[a] = uint8_t(v);
    IAPU.RAM[uint16_t(a + 1)] = uint8_t(v >> 8);
}

void set_fir(const int8_t taps[8])
{
    for (int i = 0; i < 8; i++)
        KelHwDspWrite(uint8_t(dspreg::FIR + i * dspreg::VOICE_STRIDE), uint8_t(taps[i]));
}

// Colour channel of address a's map cell: 1 written, 2 read.
uint8_t cell(uint16_t a, int channel)
{
    return memsurface_data[memsurface_cell_offset(a) + channel];
}

struct HwEchoTest : ::testing::Test {
    void SetUp() override
    {
        hw_fresh();
        KelHwDspWrite(dspreg::MVOLL, 0);
        KelHwDspWrite(dspreg::MVOLR, 0);
        KelHwDspWrite(dspreg::EVOLL, 127);
        KelHwDspWrite(dspreg::EVOLR, 127);
        KelHwDspWrite(dspreg::ESA, ESA_PAGE);
        hw_put_flat_block(HWF_SAMPLES, 0xC3, 4);
        hw_dir_entry(0, HWF_SAMPLES, HWF_SAMPLES);
    }
    // Starts the echo with the registers as they stand: offset 0, ESA and
    // EDL latched at once.
    void start(uint8_t edl, uint8_t flg)
    {
        KelHwDspWrite(dspreg::EDL, edl);
        KelHwDspWrite(dspreg::FLG, flg);
        KelHwDspLoad(APU.DSPRAM);
    }
};

TEST_F(HwEchoTest, ImpulseReturnsAfterEdlTimes512Samples)
{
    const int8_t taps[8] = {0, 0, 0, 0, 0, 0, 0, 127};
    for (uint8_t edl : {1, 2, 5}) {
        SetUp();
        set_fir(taps);
        hw_voice(0, 0, 0x1000, 0x7F, 127, 0);
        start(edl, 0);
        hw_key_on(0x01);
        hw_run(20);
        // The voice feeds the echo for exactly one sample.
        KelHwDspWrite(dspreg::EON, 0x01);
        hw_run1();
        KelHwDspWrite(dspreg::EON, 0x00);
        const std::vector<HwFrame> f = hw_run(edl * 512 + 600);
        std::vector<size_t> heard;
        for (size_t k = 0; k < f.size(); k++)
            if (f[k].l)
                heard.push_back(k + 1);
        ASSERT_EQ(heard.size(), 1u) << int(edl);
        // Voice 0 mixes at step 31, after the window's echo write, so its
        // sample is written in the next window, and the buffer gives it
        // back EDL * 512 windows after that.
        EXPECT_EQ(heard[0], edl * 512u + 1) << int(edl);
        for (const HwFrame &x : f)
            EXPECT_EQ(x.r, 0);
    }
}

TEST_F(HwEchoTest, FirTapsWeightTheHistoryOldestFirst)
{
    // One sample of $4000 in the buffer: history value 8192, and
    // (8192 * c) >> 6 = 128c, times EVOL 127 >> 7 = 127c.
    const int8_t taps[8] = {3, -5, 7, -11, 13, -17, 19, -23};
    set_fir(taps);
    poke16(ESA_ADDR, 0x4000);
    start(1, dspreg::FLG_ECHO_OFF);
    const std::vector<HwFrame> f = hw_run(12);
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(f[size_t(k)].l, 127 * taps[7 - k]) << k; // FIR7 first: it weights the newest
        EXPECT_EQ(f[size_t(k)].r, 0);
    }
    for (int k = 8; k < 12; k++)
        EXPECT_EQ(f[size_t(k)].l, 0) << k;
}

TEST_F(HwEchoTest, SevenTapSumWrapsBeforeTheLastTap)
{
    // Eight samples of 32766 (history 16383): taps 0-6 at 64 give 7 * 16383
    // = 114681, which wraps to -16391; even: -16392; * 127 >> 7 = -16264.
    const int8_t taps[8] = {64, 64, 64, 64, 64, 64, 64, 0};
    set_fir(taps);
    for (int k = 0; k < 8; k++)
        poke16(uint16_t(ESA_ADDR + 4 * k), 32766);
    start(1, dspreg::FLG_ECHO_OFF);
    const std::vector<HwFrame> f = hw_run(8);
    EXPECT_EQ(f[7].l, -16264);
    // One sample earlier six terms give 98298, which wraps to 32762: * 127 >> 7.
    EXPECT_EQ(f[6].l, 32506);
}

TEST_F(HwEchoTest, FeedbackIsWrittenOverTheSampleRead)
{
    const int8_t taps[8] = {0, 0, 0, 0, 0, 0, 0, 127};
    set_fir(taps);
    KelHwDspWrite(dspreg::EFB, 64);
    poke16(ESA_ADDR, 0x4000);
    start(1, 0);
    hw_run1();
    // fir = 128 * 127 = 16256; * 64 >> 7 = 8128.
    EXPECT_EQ(peek16(ESA_ADDR), 8128);
    KelHwDspWrite(dspreg::EFB, uint8_t(-64));
    hw_run(511);
    hw_run1(); // reads 8128: history 4064, fir 4064 * 127 >> 6 = 8064, feedback -4032
    EXPECT_EQ(int16_t(peek16(ESA_ADDR)), -4032);
}

TEST_F(HwEchoTest, EchoWritesAppearInRamAtEsaAndAreMarked)
{
    hw_voice(0, 0, 0x1000, 0x7F, 100, -50);
    KelHwDspWrite(dspreg::EON, 0x01);
    start(1, 0);
    hw_key_on(0x01);
    hw_run(20);
    const int32_t out = HwDsp.voice[0].out;
    ASSERT_NE(out, 0);
    hw_run(512);
    const int32_t want_l = ((out * 100) >> 7) & ~1;
    const int32_t want_r = ((out * -50) >> 7) & ~1;
    for (int k = 0; k < 512; k++) {
        ASSERT_EQ(int16_t(peek16(uint16_t(ESA_ADDR + 4 * k))), want_l) << k;
        ASSERT_EQ(int16_t(peek16(uint16_t(ESA_ADDR + 4 * k + 2))), want_r) << k;
    }
    // EDL 1 is 2 KiB: nothing beyond it, nothing before ESA.
    EXPECT_EQ(peek16(ESA_ADDR + 0x800), 0);
    EXPECT_EQ(IAPU.RAM[ESA_ADDR - 1], 0);
    EXPECT_EQ(cell(ESA_ADDR, 1), 255);
    EXPECT_EQ(cell(ESA_ADDR, 2), 255);
    EXPECT_EQ(cell(ESA_ADDR + 0x7FF, 1), 255);
    EXPECT_EQ(cell(ESA_ADDR + 0x800, 1), 0);
    EXPECT_EQ(cell(ESA_ADDR + 0x800, 2), 0);
}

TEST_F(HwEchoTest, NoWritesWithFlagBit5ButReadsGoOn)
{
    hw_voice(0, 0, 0x1000, 0x7F, 100, 100);
    KelHwDspWrite(dspreg::EON, 0x01);
    start(1, dspreg::FLG_ECHO_OFF);
    hw_key_on(0x01);
    hw_run(600);
    for (int a = ESA_ADDR; a < ESA_ADDR + 0x800; a++)
        ASSERT_EQ(IAPU.RAM[a], 0) << a;
    EXPECT_EQ(cell(ESA_ADDR, 1), 0);
    EXPECT_EQ(cell(ESA_ADDR, 2), 255);
    // Turning writes on fills the buffer.
    KelHwDspWrite(dspreg::FLG, 0);
    hw_run(512);
    EXPECT_NE(peek16(ESA_ADDR), 0);
    EXPECT_EQ(cell(ESA_ADDR, 1), 255);
}

TEST_F(HwEchoTest, EdlZeroIsOneFourByteSample)
{
    hw_voice(0, 0, 0x1000, 0x7F, 100, 100);
    KelHwDspWrite(dspreg::EON, 0x01);
    start(0, 0);
    hw_key_on(0x01);
    hw_run(50);
    EXPECT_NE(peek16(ESA_ADDR), 0);
    EXPECT_NE(peek16(ESA_ADDR + 2), 0);
    EXPECT_EQ(peek16(ESA_ADDR + 4), 0);
    EXPECT_EQ(HwDsp.echo_off, 0);
}

TEST_F(HwEchoTest, NewLengthWaitsForTheEndOfThePass)
{
    hw_voice(0, 0, 0x1000, 0x7F, 100, 100);
    KelHwDspWrite(dspreg::EON, 0x01);
    start(2, 0);
    hw_run(100);
    KelHwDspWrite(dspreg::EDL, 1);
    int longest = 0;
    for (int k = 0; k < 3000; k++) {
        hw_run1();
        if (k < 1024 - 100)
            longest = HwDsp.echo_off > longest ? HwDsp.echo_off : longest;
        else
            ASSERT_LT(HwDsp.echo_off, 0x800) << k;
    }
    EXPECT_EQ(longest, 0x1000 - 4); // the old pass ran to its end
}

TEST_F(HwEchoTest, EsaMovesAtOnceKeepingThePosition)
{
    start(1, 0);
    hw_run(10);
    ASSERT_EQ(HwDsp.echo_off, 40);
    KelHwDspWrite(dspreg::ESA, 0x50);
    hw_run1(); // still reads at $4028, latches $50
    EXPECT_EQ(cell(0x4028, 2), 255);
    EXPECT_EQ(cell(0x502C, 2), 0);
    hw_run1();
    EXPECT_EQ(cell(0x502C, 2), 255);
}

TEST_F(HwEchoTest, BufferWrapsAtTheTopOfRamAndSparesRomAndIo)
{
    // $FC00 + 2 KiB runs to $03FF, through the RAM under the IPL ROM
    // and the I/O page.
    APU.RomShown = 1;
    std::memcpy(IAPU.RAM + ioreg::ROM_BASE, APUROM, ioreg::ROM_SIZE);
    IAPU.RAM[ioreg::CPUIO0] = 0x5A;
    hw_voice(0, 0, 0x1000, 0x7F, 100, 100);
    KelHwDspWrite(dspreg::EON, 0x01);
    KelHwDspWrite(dspreg::ESA, 0xFC);
    KelHwDspWrite(dspreg::DIR, 0x20); // directory out of the way
    IAPU.RAM[0x2000] = uint8_t(HWF_SAMPLES);
    IAPU.RAM[0x2001] = uint8_t(HWF_SAMPLES >> 8);
    IAPU.RAM[0x2002] = uint8_t(HWF_SAMPLES);
    IAPU.RAM[0x2003] = uint8_t(HWF_SAMPLES >> 8);
    start(1, 0);
    hw_key_on(0x01);
    hw_run(1100);
    EXPECT_NE(peek16(0xFC00), 0);
    EXPECT_NE(APU.ExtraRAM[0], 0); // RAM under the ROM takes it
    EXPECT_EQ(std::memcmp(IAPU.RAM + ioreg::ROM_BASE, APUROM, ioreg::ROM_SIZE), 0);
    EXPECT_NE(peek16(0x0000), 0);
    EXPECT_NE(peek16(0x03FC), 0);
    EXPECT_EQ(peek16(0x0400), 0);
    EXPECT_EQ(IAPU.RAM[ioreg::CPUIO0], 0x5A);
    EXPECT_EQ(cell(ioreg::CPUIO0, 1), 255); // still shown as the DSP's write
}

} // namespace
