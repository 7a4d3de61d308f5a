// Shared set-up for the hardware-faithful DSP tests: a zeroed sound unit
// with the DSP reset and unmuted, and helpers that lay out BRR samples and
// run samples.
#pragma once

#include "apu/apu.h"
#include "apu/registers.h"
#include "dsp/hw_dsp.h"
#include "dsp/hw_internal.h"
#include "brr_layout.h"
#include "marks_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

enum {
    HWF_DIR_PAGE = BRR_DIR_PAGE,
    HWF_SAMPLES = 0x1000,
};

struct HwFrame {
    int16_t l, r;
};

// Echo writes stay off (FLG bit 5) until a test turns them on.
inline void hw_fresh()
{
    ASSERT_EQ(KelInitAPU(), 1);
    clear_marks();
    std::memset(&APU, 0, sizeof APU);
    KelHwDspReset();
    KelHwDspVoiceOutputMask = 0xFF;
    KelHwDspWrite(dspreg::DIR, HWF_DIR_PAGE);
    KelHwDspWrite(dspreg::FLG, dspreg::FLG_ECHO_OFF);
    KelHwDspWrite(dspreg::MVOLL, 127);
    KelHwDspWrite(dspreg::MVOLR, 127);
}

inline HwFrame hw_run1()
{
    HwFrame f;
    KelHwDspRunSample(&f.l, &f.r);
    return f;
}

inline std::vector<HwFrame> hw_run(int n)
{
    std::vector<HwFrame> out;
    out.reserve(size_t(n));
    for (int k = 0; k < n; k++)
        out.push_back(hw_run1());
    return out;
}

// The BRR layout helpers of brr_layout.h, under this fixture's names.
inline void hw_put_block(uint16_t addr, uint8_t header, const uint8_t data[8])
{
    put_block(addr, header, data);
}
inline void hw_put_flat_block(uint16_t addr, uint8_t header, int nib)
{
    put_flat_block(addr, header, nib);
}
inline void hw_dir_entry(int srcn, uint16_t start, uint16_t loop)
{
    set_dir_entry(srcn, start, loop);
}

// Registers of voice v: source, pitch, envelope, volumes. adsr1 = 0 selects GAIN.
inline void hw_voice(int v, int srcn, uint16_t pitch, uint8_t gain = 0x7F, int8_t vol_l = 127,
                     int8_t vol_r = 127, uint8_t adsr1 = 0, uint8_t adsr2 = 0)
{
    KelHwDspWrite(dspreg::voice(v, dspreg::VOLL), uint8_t(vol_l));
    KelHwDspWrite(dspreg::voice(v, dspreg::VOLR), uint8_t(vol_r));
    KelHwDspWrite(dspreg::voice(v, dspreg::PL), uint8_t(pitch));
    KelHwDspWrite(dspreg::voice(v, dspreg::PH), uint8_t(pitch >> 8));
    KelHwDspWrite(dspreg::voice(v, dspreg::SRCN), uint8_t(srcn));
    KelHwDspWrite(dspreg::voice(v, dspreg::ADSR1), adsr1);
    KelHwDspWrite(dspreg::voice(v, dspreg::ADSR2), adsr2);
    KelHwDspWrite(dspreg::voice(v, dspreg::GAIN), gain);
}

// Keys the voices on and runs until their key-on delay is over (the next
// sample is the first that can sound). Returns the samples run.
inline int hw_key_on(uint8_t voices)
{
    KelHwDspWrite(dspreg::KON, voices);
    int v0 = 0;
    while (!(voices >> v0 & 1))
        v0++;
    int n = 0;
    while (HwDsp.voice[v0].delay == 0 && n < 4) {
        hw_run1();
        n++;
    }
    while (HwDsp.voice[v0].delay != 0 && n < 16) {
        hw_run1();
        n++;
    }
    return n;
}
