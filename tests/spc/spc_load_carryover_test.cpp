// What a load keeps from the file and what it must not keep from the tune
// before: the input ports survive the stored control byte, and no key-on
// of the last tune is left pending.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "apu/apu.h"
#include "dsp/dsp_registers.h"
#include "tune/memsurface.h"
#include "spc/spc.h"
#include "spc_fixture.h"
#include "temp_dir_fixture.h"

namespace {

class SpcCarryOver : public TempDirTest {
protected:
    std::vector<uint8_t> buf = std::vector<uint8_t>(1764);
    void SetUp() override
    {
        ASSERT_TRUE(memsurface_alloc());
        SpcConfig cfg;
        SPC_init(&cfg);
        TempDirTest::SetUp();
    }
    void load(const fixture::Spc &spc)
    {
        std::string path = dir + "/t.spc";
        ASSERT_TRUE(spc.save(path));
        ASSERT_EQ(SPC_load(path.c_str()), 1);
        last_pc = 0xFFFFFFFF;
    }
    // Peak of the absolute sample values over n batches.
    int peak(int batches)
    {
        int p = 0;
        for (int b = 0; b < batches; b++) {
            SPC_update(buf.data());
            for (size_t i = 0; i + 1 < buf.size(); i += 2)
                p = std::max(p, std::abs(int(int16_t(buf[i] | (buf[i + 1] << 8)))));
        }
        return p;
    }
};

// A driver that waits for its song number in port 2 and only then keys on
// voice 0, as real drivers do; its control byte has both port-clear bits.
fixture::Spc waits_for_song(uint8_t song_in_port)
{
    fixture::Spc s = fixture::square_tune();
    s.ram(0xF1) = 0x31;
    s.ram(0xF6) = song_in_port;
    s.code(0x0400, {
        0xE4, 0xF6,       // wait: MOV A,$F6
        0x68, 0x0A,       // CMP A,#$0A
        0xD0, 0xFA,       // BNE wait
        0x8F, 0x4C, 0xF2, // MOV $F2,#$4C (KON)
        0x8F, 0x01, 0xF3, // MOV $F3,#$01
        0x2F, 0xFE,       // BRA -2
    });
    return s;
}

TEST_F(SpcCarryOver, InputPortsSurviveTheStoredControlByte)
{
    fixture::Spc spc = waits_for_song(0x0A);
    for (int i = 0; i < 4; i++)
        spc.ram(uint16_t(0xF4 + i)) = i == 2 ? 0x0A : uint8_t(0x50 + i);
    load(spc);
    EXPECT_EQ(IAPU.RAM[0xF4], 0x50);
    EXPECT_EQ(IAPU.RAM[0xF5], 0x51);
    EXPECT_EQ(IAPU.RAM[0xF6], 0x0A);
    EXPECT_EQ(IAPU.RAM[0xF7], 0x53);
    // The timer bit of the same byte is still applied.
    EXPECT_EQ(APU.TimerEnabled[0], 1);
    EXPECT_GT(peak(20), 1000);

    // The same tune asked for another song stays silent: the sound above
    // comes from the port byte and nothing else.
    load(waits_for_song(0x03));
    EXPECT_EQ(peak(20), 0);
}

TEST_F(SpcCarryOver, TheRunningProgramStillClearsThePorts)
{
    fixture::Spc spc;
    spc.pc(0x0800);
    spc.code(0x0800, {
        0x8F, 0x30, 0xF1, // MOV $F1,#$30
        0x2F, 0xFE,       // BRA -2
    });
    for (int i = 0; i < 4; i++)
        spc.ram(uint16_t(0xF4 + i)) = uint8_t(0x70 + i);
    load(spc);
    ASSERT_EQ(IAPU.RAM[0xF6], 0x72);
    SPC_update(buf.data());
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(IAPU.RAM[0xF4 + i], 0) << i;
}

TEST_F(SpcCarryOver, NoKeyOnIsPendingAfterALoad)
{
    // A tune that writes KOF = 0 over and over: any key-on left pending
    // would start its voices.
    fixture::Spc quiet = fixture::square_tune();
    quiet.code(0x0400, {
        0x8F, 0x5C, 0xF2, // MOV $F2,#$5C (KOF)
        0x8F, 0x00, 0xF3, // MOV $F3,#$00
        0x2F, 0xF8,       // BRA back to the start
    });
    load(quiet);
    EXPECT_EQ(peak(10), 0);
    EXPECT_EQ(APU.KeyedVoices, 0);

    // What the previous tune may leave behind: key-ons deferred by KOF.
    KeyOn = 0xFF;
    KeyOnPrev = 0xFF;
    load(quiet);
    EXPECT_EQ(KeyOn, 0);
    EXPECT_EQ(KeyOnPrev, 0);
    EXPECT_EQ(peak(10), 0);
    EXPECT_EQ(APU.KeyedVoices, 0);
}

} // namespace
