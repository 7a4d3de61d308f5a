// S-DSP register numbers, as the sound driver writes them through $F2/$F3.
#pragma once

#include <cstdint>

namespace dspreg {

// Per-voice registers: add 16 * voice.
enum : uint8_t {
    VOLL = 0x00,
    VOLR = 0x01,
    PL = 0x02,
    PH = 0x03,
    SRCN = 0x04,
    ADSR1 = 0x05,
    ADSR2 = 0x06,
    GAIN = 0x07,
    FIR = 0x0F, // coefficient of tap (voice number)
};

enum : uint8_t {
    MVOLL = 0x0C,
    MVOLR = 0x1C,
    EVOLL = 0x2C,
    EVOLR = 0x3C,
    KON = 0x4C,
    KOF = 0x5C,
    FLG = 0x6C,
    ENDX = 0x7C,
    EFB = 0x0D,
    PMON = 0x2D,
    NON = 0x3D,
    EON = 0x4D,
    DIR = 0x5D,
    ESA = 0x6D,
    EDL = 0x7D,
};

constexpr uint8_t voice(int v, uint8_t reg) { return uint8_t(v * 16 + reg); }

} // namespace dspreg
