// Memory map: I/O registers, ROM window, direct-page paging and access marks.
#include <gtest/gtest.h>

#include <cstring>

#include "apu/apu.h"
#include "apu/memory.h"
#include "apu/reset.h"
#include "apu/spc700.h"
#include "marks_fixture.h"

namespace {

enum { RED = 0, GREEN = 1, BLUE = 2 };

uint8_t cell(uint16_t a, int channel)
{
    return memsurface_data[memsurface_cell_offset(a) + channel];
}

class Memory : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_marks();
        ASSERT_TRUE(KelInitAPU());
        KelResetAPU();
        clear_marks();
    }
    uint8_t *ram() { return IAPU.RAM; }
};

TEST_F(Memory, TimerCountersClearOnReadAndIgnoreWrites)
{
    for (uint16_t a : {0xFD, 0xFE, 0xFF}) {
        SCOPED_TRACE(a);
        ram()[a] = 0x0B;
        KelAPUSetByte(0x07, a); // ignored
        EXPECT_EQ(ram()[a], 0x0B);
        EXPECT_EQ(KelAPUGetByte(a), 0x0B);
        EXPECT_EQ(ram()[a], 0);
        EXPECT_EQ(KelAPUGetByte(a), 0);
        ram()[a] = 0x03; // the timer advanced in between
        EXPECT_EQ(KelAPUGetByteZ(uint8_t(a)), 0x03);
        EXPECT_EQ(ram()[a], 0);
    }
}

TEST_F(Memory, TimerTargetsMapZeroTo256AndLeaveTheCount)
{
    struct { uint16_t addr; uint8_t byte; uint16_t target; } cases[] = {
        {0xFA, 0x00, 256}, {0xFA, 0x01, 1}, {0xFB, 0x80, 0x80}, {0xFC, 0x00, 256}, {0xFC, 0xFF, 255},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.addr);
        int n = c.addr - 0xFA;
        APU.TimerCount[n] = 5;
        KelAPUSetByte(c.byte, c.addr);
        EXPECT_EQ(APU.TimerTarget[n], c.target);
        EXPECT_EQ(ram()[c.addr], c.byte);
        EXPECT_EQ(APU.TimerCount[n], 5);
    }
}

TEST_F(Memory, ControlRestartsOnlyAStoppedTimer)
{
    ram()[0xFA] = 0; // target 256
    ram()[0xFD] = 9;
    APU.TimerCount[0] = 40;
    KelAPUSetByte(0x01, 0xF1);
    EXPECT_EQ(APU.TimerEnabled[0], 1);
    EXPECT_EQ(APU.TimerCount[0], 0);
    EXPECT_EQ(ram()[0xFD], 0);
    EXPECT_EQ(APU.TimerTarget[0], 256);

    APU.TimerCount[0] = 17;
    ram()[0xFD] = 2;
    ram()[0xFA] = 4;
    KelAPUSetByte(0x01, 0xF1); // already running: no restart
    EXPECT_EQ(APU.TimerCount[0], 17);
    EXPECT_EQ(ram()[0xFD], 2);
    EXPECT_EQ(APU.TimerTarget[0], 256);

    KelAPUSetByte(0x06, 0xF1); // stop 0, start 1 and 2
    EXPECT_EQ(APU.TimerEnabled[0], 0);
    EXPECT_EQ(APU.TimerEnabled[1], 1);
    EXPECT_EQ(APU.TimerEnabled[2], 1);
    EXPECT_EQ(APU.TimerCount[0], 17);
    EXPECT_EQ(ram()[0xF1], 0x06);
}

TEST_F(Memory, ControlClearsInputPortPairs)
{
    struct { uint8_t byte; uint8_t f4, f5, f6, f7; } cases[] = {
        {0x10, 0, 0, 3, 4}, {0x20, 1, 2, 0, 0}, {0x30, 0, 0, 0, 0}, {0x48, 1, 2, 3, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.byte);
        ram()[0xF4] = 1, ram()[0xF5] = 2, ram()[0xF6] = 3, ram()[0xF7] = 4;
        KelSetAPUControl(c.byte);
        EXPECT_EQ(ram()[0xF4], c.f4);
        EXPECT_EQ(ram()[0xF5], c.f5);
        EXPECT_EQ(ram()[0xF6], c.f6);
        EXPECT_EQ(ram()[0xF7], c.f7);
        EXPECT_EQ(ram()[0xF1], c.byte);
    }
}

TEST_F(Memory, RomWindowKeepsWritesInExtraRam)
{
    ASSERT_EQ(APU.RomShown, 1);
    KelAPUSetByte(0x12, 0xFFC5);
    EXPECT_EQ(ram()[0xFFC5], 0xC6);
    EXPECT_EQ(APU.ExtraRAM[5], 0x12);
    EXPECT_EQ(KelAPUGetByte(0xFFC5), 0xC6);

    KelAPUSetByte(0x00, 0xF1); // hide the ROM
    EXPECT_EQ(APU.RomShown, 0);
    EXPECT_EQ(KelAPUGetByte(0xFFC5), 0x12);
    EXPECT_EQ(ram()[0xFFC0], APUROM[0]); // ExtraRAM still held the ROM copy

    KelAPUSetByte(0x34, 0xFFFF); // hidden: both copies
    EXPECT_EQ(ram()[0xFFFF], 0x34);
    EXPECT_EQ(APU.ExtraRAM[0x3F], 0x34);

    KelAPUSetByte(0x80, 0xF1); // show again
    EXPECT_EQ(APU.RomShown, 1);
    EXPECT_EQ(0, std::memcmp(ram() + 0xFFC0, APUROM, 64));
    EXPECT_EQ(APU.ExtraRAM[5], 0x12);
    EXPECT_EQ(APU.ExtraRAM[0x3F], 0x34);

    KelAPUSetByte(0x56, 0xFFBF); // just below the window: plain RAM
    EXPECT_EQ(ram()[0xFFBF], 0x56);
}

TEST_F(Memory, PortsGoOutWhileReadsSeeTheOtherSide)
{
    for (int n = 0; n < 4; n++) {
        uint16_t a = uint16_t(0xF4 + n);
        ram()[a] = uint8_t(0xA0 + n);
        KelAPUSetByte(uint8_t(0x10 + n), a);
        EXPECT_EQ(APU.OutPorts[n], 0x10 + n);
        EXPECT_EQ(ram()[a], 0xA0 + n);
        EXPECT_EQ(KelAPUGetByte(a), 0xA0 + n);
        KelAPUSetByteZ(uint8_t(0x20 + n), uint8_t(a));
        EXPECT_EQ(APU.OutPorts[n], 0x20 + n);
    }
}

TEST_F(Memory, PlainIoBytesStore)
{
    for (uint16_t a : {0xF0, 0xF2, 0xF8, 0xF9}) {
        KelAPUSetByte(0x5A, a);
        EXPECT_EQ(ram()[a], 0x5A);
        EXPECT_EQ(KelAPUGetByte(a), 0x5A);
    }
}

TEST_F(Memory, DspDataPortReachesTheRegisterFile)
{
    APU.DSPRAM[0x0C] = 0x44;
    ram()[0xF3] = 0x99;
    ram()[0xF2] = 0x8C; // bit 7 ignored on reads
    EXPECT_EQ(KelAPUGetByte(0xF3), 0x44);
    EXPECT_EQ(KelAPUGetByte(0x100F3), 0x44); // reduced to 16 bits
    EXPECT_EQ(KelAPUGetByteZ(0xF3), 0x44);

    ram()[0xF2] = 0x1D; // a stored-only register
    KelAPUSetByte(0x77, 0xF3);
    EXPECT_EQ(APU.DSPRAM[0x1D], 0x77);
    KelAPUSetByteZ(0x78, 0xF3);
    EXPECT_EQ(APU.DSPRAM[0x1D], 0x78);
    EXPECT_EQ(ram()[0xF3], 0x99); // never touched by the processor
}

TEST_F(Memory, DirectPageOneHasNoIoRegisters)
{
    APURegisters.PSW = APU_DIRECT_PAGE;
    KelAPUSelectDirectPage();
    APU.DSPRAM[0x00] = 0x11;
    ram()[0xF2] = 0x00;
    ram()[0x1F3] = 0x22;
    ram()[0x1FD] = 0x05;
    EXPECT_EQ(KelAPUGetByteZ(0xF3), 0x22);
    EXPECT_EQ(KelAPUGetByteZ(0xFD), 0x05);
    EXPECT_EQ(ram()[0x1FD], 0x05); // no read-clear
    EXPECT_EQ(cell(0x1F3, BLUE), 255);
    EXPECT_EQ(cell(0x0F3, BLUE), 0);
    EXPECT_EQ(used2[1], 1);
    EXPECT_EQ(used2[0], 0);

    KelAPUSetByteZ(0x07, 0xF1);
    EXPECT_EQ(ram()[0x1F1], 0x07);
    EXPECT_EQ(ram()[0xF1], 0x80);
    EXPECT_EQ(APU.TimerEnabled[0], 0);
    EXPECT_EQ(cell(0x1F1, GREEN), 255);

    KelAPUSetByteZ(0x33, 0x10);
    EXPECT_EQ(ram()[0x110], 0x33);
    EXPECT_EQ(KelAPUGetByteZ(0x10), 0x33);
}

TEST_F(Memory, EveryAccessMarksItsAddress)
{
    struct { const char *what; void (*access)(); uint16_t addr; bool read; } cases[] = {
        {"read", [] { KelAPUGetByte(0x4321); }, 0x4321, true},
        {"read wraps", [] { KelAPUGetByte(0x10005); }, 0x0005, true},
        {"read dsp", [] { KelAPUGetByte(0xF3); }, 0x00F3, true},
        {"read counter", [] { KelAPUGetByte(0xFE); }, 0x00FE, true},
        {"read dp", [] { KelAPUGetByteZ(0x42); }, 0x0042, true},
        {"write", [] { KelAPUSetByte(1, 0x4000); }, 0x4000, false},
        {"write under rom", [] { KelAPUSetByte(1, 0xFFD0); }, 0xFFD0, false},
        {"write ignored counter", [] { KelAPUSetByte(1, 0xFD); }, 0x00FD, false},
        {"write port", [] { KelAPUSetByteZ(1, 0xF5); }, 0x00F5, false},
        {"write dp", [] { KelAPUSetByteZ(1, 0x80); }, 0x0080, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clear_marks();
        c.access();
        int ch = c.read ? BLUE : GREEN;
        int other = c.read ? GREEN : BLUE;
        const uint8_t *p = memsurface_data + memsurface_cell_offset(c.addr);
        for (int off : {0, 4, int(MEMSURFACE_PITCH), int(MEMSURFACE_PITCH) + 4}) {
            EXPECT_EQ(p[off + ch], 255);
            EXPECT_EQ(p[off + other], 0);
            EXPECT_EQ(p[off + RED], 0);
        }
        // Reads flag the page; writes alone never do.
        EXPECT_EQ(used2[c.addr >> 8], c.read ? 1 : 0);
        EXPECT_EQ(pages_flagged(), c.read ? 1 : 0);
    }
}

} // namespace
