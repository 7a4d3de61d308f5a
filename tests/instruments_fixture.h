// A tune with two known instruments for the instrument tests: source $03, a
// looping sine of period 64 (500 Hz at pitch $1000: B4 +21 cents) on voice
// 0, and source $07, a one-shot decaying sine of period 40 (800 Hz: G5 +35)
// on voice 1, both keyed on by the program; and the hardware decoder run
// over BRR bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "apu/registers.h"
#include "dsp/hw_internal.h"
#include "tests/spc_fixture.h"
#include "tools/demo/brr_encoder.h"

namespace instruments_fixture {

enum : uint16_t {
    DIR_PAGE = 0x02,
    LOOPED_START = 0x1000,
    ONE_SHOT_START = 0x2000,
};
enum { LOOPED_SRC = 3, ONE_SHOT_SRC = 7, LOOPED_PERIOD = 64, ONE_SHOT_PERIOD = 40 };

// 32 values of lead-in, then 4 periods looped (block 2 on).
inline std::vector<uint8_t> looped_brr()
{
    std::vector<int16_t> pcm;
    for (int i = 0; i < 32 + 4 * LOOPED_PERIOD; i++)
        pcm.push_back(int16_t(12000 * std::sin(2 * M_PI * i / LOOPED_PERIOD)));
    return brr_encode(pcm, 2);
}

inline std::vector<uint8_t> one_shot_brr()
{
    std::vector<int16_t> pcm;
    for (int i = 0; i < 4000; i++)
        pcm.push_back(int16_t(14000 * std::exp(-i / 1500.0) *
                              std::sin(2 * M_PI * i / ONE_SHOT_PERIOD)));
    return brr_encode(pcm, -1);
}

inline fixture::Spc two_instrument_tune()
{
    using namespace dspreg;
    fixture::Spc s;
    s.tag("Two Instruments", "Fixtures", "tests", "sources 3 and 7", "5");
    s.pc(0x0400);
    s.psw(0x02);
    s.ram(ioreg::CONTROL) = ioreg::CONTROL_ROM_SHOWN;
    s.load(LOOPED_START, looped_brr());
    s.load(ONE_SHOT_START, one_shot_brr());
    s.dir_entry(DIR_PAGE, LOOPED_SRC, LOOPED_START, LOOPED_START + 2 * BRR_BLOCK_BYTES);
    s.dir_entry(DIR_PAGE, ONE_SHOT_SRC, ONE_SHOT_START, ONE_SHOT_START);
    for (int v = 0; v < 2; v++) {
        s.dsp(voice(v, VOLL)) = 0x40;
        s.dsp(voice(v, VOLR)) = 0x40;
        s.dsp(voice(v, PL)) = 0x00;
        s.dsp(voice(v, PH)) = 0x10; // $1000
        s.dsp(voice(v, ADSR1)) = 0x8F;
        s.dsp(voice(v, ADSR2)) = 0xE0;
    }
    s.dsp(voice(0, SRCN)) = LOOPED_SRC;
    s.dsp(voice(1, SRCN)) = ONE_SHOT_SRC;
    s.dsp(MVOLL) = 0x7F;
    s.dsp(MVOLR) = 0x7F;
    s.dsp(DIR) = DIR_PAGE;
    s.dsp(FLG) = FLG_ECHO_OFF;
    s.code(0x0400, {
        0x8F, 0x4C, 0xF2, // MOV $F2,#$4C (KON)
        0x8F, 0x03, 0xF3, // MOV $F3,#$03
        0x2F, 0xFE,       // BRA -2
    });
    return s;
}

// What the hardware DSP's decoder makes of the blocks at addr in sound RAM
// (IAPU.RAM must hold them), from an empty ring, 4 values per byte pair.
inline std::vector<int16_t> hardware_decode(uint16_t addr, size_t blocks)
{
    HwVoice v;
    std::memset(&v, 0, sizeof v);
    v.brr_addr = addr;
    v.brr_offset = 1;
    std::vector<int16_t> out;
    for (size_t k = 0; k < blocks * 4; k++) {
        const int idx = v.ring_idx;
        const uint8_t header = IAPU.RAM[v.brr_addr];
        const uint8_t first = IAPU.RAM[uint16_t(v.brr_addr + v.brr_offset)];
        // The loop address is never reached: only the last block may end.
        HwBrrDecode(&v, header, first, uint16_t(v.brr_addr + 9));
        for (int i = 0; i < 4; i++)
            out.push_back(v.ring[idx + i]);
    }
    return out;
}

} // namespace instruments_fixture
