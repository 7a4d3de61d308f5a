// Shared set-up for the synthesiser tests: a zeroed sound unit, a fully
// reset and unmuted synthesiser at 44100 Hz, and helpers that lay out BRR
// samples in sound RAM.
#pragma once

#include "apu/apu.h"
#include "dsp/dsp_registers.h"
#include "apu/registers.h"
#include "dsp/sound_internal.h"
#include "brr_layout.h"
#include "marks_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

enum {
    FIX_DIR_PAGE = BRR_DIR_PAGE,
    FIX_SAMPLES = 0x1000,   // first BRR block
    FIX_BATCH = 882,
};

inline void dsp_fresh()
{
    ASSERT_EQ(KelInitAPU(), 1);
    clear_marks();
    std::memset(&APU, 0, sizeof APU);
    APU.DSPRAM[dspreg::DIR] = FIX_DIR_PAGE;
    KeyOn = 0;
    KeyOnPrev = 0;
    Settings.interpolate = false;
    Settings.echo_off = false;
    std::memset(wave, 0, sizeof wave);
    std::memset(Echo, 0, sizeof Echo);
    KelResetSound(true);
    KelSetEchoEnable(0);
    KelSetPlaybackRate(44100);
    KelSetSoundMute(false);
}

// Writes one DSP register through the register file.
inline void dsp_write(uint8_t reg, uint8_t value)
{
    IAPU.RAM[ioreg::DSPADDR] = reg;
    KelSetAPUDSP(value);
}

inline uint8_t dsp_read(uint8_t reg)
{
    IAPU.RAM[ioreg::DSPADDR] = reg;
    return KelGetAPUDSP();
}

// Register-level set-up of voice v: source srcn, pitch register, direct
// GAIN level, full volume on both sides, then key-on.
inline void key_on_voice(int v, int srcn, uint16_t pitch, uint8_t gain = 0x7F,
                         int8_t vol_l = 127, int8_t vol_r = 127)
{
    using namespace dspreg;
    uint8_t *d = APU.DSPRAM + v * VOICE_STRIDE;
    d[VOLL] = uint8_t(vol_l);
    d[VOLR] = uint8_t(vol_r);
    d[PL] = uint8_t(pitch);
    d[PH] = uint8_t(pitch >> 8);
    d[SRCN] = uint8_t(srcn);
    d[ADSR1] = 0;
    d[ADSR2] = 0;
    d[GAIN] = gain;
    KelSetSoundVolume(v, vol_l, vol_r);
    KelSetSoundHertz(v, (pitch & PITCH_MASK) * 8);
    KelPlaySample(v);
}

// Step register that gives the voice exactly the wanted per-batch step
// after the 0.985 scaling.
inline uint32_t step_for_freq0(uint32_t freq0)
{
    uint32_t s = uint32_t(freq0 / 0.985);
    while (uint32_t(double(s) * 0.985) < freq0)
        s++;
    return s;
}

inline std::vector<int16_t> mix_batch(int count = FIX_BATCH)
{
    std::vector<int16_t> out(size_t(count), int16_t(0x5555));
    KelMixSamples(out.data(), count);
    return out;
}
