// A tune whose sound starts on a step some 24 ms in, and where sound
// starts in a rendering: for checking that nothing is put in front.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "apu/registers.h"
#include "spc_fixture.h"

// Voice 0 keyed on after about 24 ms of waiting: a 250 Hz square at full
// envelope, so the sound starts on a step.
inline fixture::Spc onset_tune()
{
    using namespace dspreg;
    fixture::Spc spc;
    spc.pc(0x0400);
    spc.dir_entry(0x02, 0, 0x1000, 0x1000);
    // One block, range 12, filter 0, end + loop: eight samples of +7, eight of -7.
    spc.ram(0x1000) = 0xC3;
    for (int k = 0; k < 8; k++)
        spc.ram(uint16_t(0x1001 + k)) = k < 4 ? 0x77 : 0x99;
    spc.dsp(VOLL) = 0x40; spc.dsp(VOLR) = 0x40;
    spc.dsp(PL) = 0x00; spc.dsp(PH) = 0x02; // an eighth of a source sample per sample
    spc.dsp(SRCN) = 0x00;
    spc.dsp(ADSR1) = 0x8F; spc.dsp(ADSR2) = 0xE0; // attack at once, sustain full
    spc.dsp(MVOLL) = 0x60; spc.dsp(MVOLR) = 0x60;
    spc.dsp(DIR) = 0x02;
    spc.dsp(FLG) = FLG_ECHO_OFF;
    spc.code(0x0400, {
        0x8D, 0x10,             // MOV Y,#16
        0xCD, 0x00,             // loop: MOV X,#0
        0x1D, 0xD0, 0xFD,       //   inner: DEC X / BNE inner
        0xFE, 0xF9,             // DBNZ Y,loop
        0x8F, 0x4C, 0xF2,       // MOV $F2,#KON
        0x8F, 0x01, 0xF3,       // MOV $F3,#$01
        0x2F, 0xFE,             // BRA -2
    });
    return spc;
}

// First frame at which the left channel reaches half its peak, in
// seconds.
inline double onset_seconds(const std::vector<int16_t> &pcm, int rate)
{
    int peak = 0;
    for (size_t i = 0; 2 * i < pcm.size(); i++)
        peak = std::max(peak, std::abs(int(pcm[2 * i])));
    for (size_t i = 0; 2 * i < pcm.size(); i++)
        if (2 * std::abs(int(pcm[2 * i])) >= peak)
            return double(i) / rate;
    return -1;
}
