// Register numbers of the sound unit: the S-DSP's register file (reached
// through $F2/$F3) and the SPC700's I/O registers at $F0-$FF.
#pragma once

#include <cstdint>

namespace dspreg {

// Per-voice registers: voice v's copy is at v * 16 + the number below.
enum : uint8_t {
    VOLL = 0x00,
    VOLR = 0x01,
    PL = 0x02,
    PH = 0x03,
    SRCN = 0x04,
    ADSR1 = 0x05,
    ADSR2 = 0x06,
    GAIN = 0x07,
    ENVX = 0x08,
    OUTX = 0x09,
    FIR = 0x0F, // coefficient of tap v, FIR + 16 * v; tap 0 weights the oldest sample
};

// Global registers.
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

// FLG bits.
enum : uint8_t {
    FLG_RESET = 0x80,
    FLG_MUTE = 0x40,
    FLG_ECHO_OFF = 0x20, // echo writes disabled
    FLG_NOISE_RATE = 0x1F,
};

enum { REGISTER_COUNT = 128, VOICE_COUNT = 8, VOICE_STRIDE = 0x10 };

constexpr uint8_t voice(int v, uint8_t reg) { return uint8_t(v * VOICE_STRIDE + reg); }

} // namespace dspreg

namespace ioreg {

// SPC700 I/O registers, as addresses in page 0.
enum : uint16_t {
    TEST = 0xF0,
    CONTROL = 0xF1,
    DSPADDR = 0xF2,
    DSPDATA = 0xF3,
    CPUIO0 = 0xF4,
    CPUIO1 = 0xF5,
    CPUIO2 = 0xF6,
    CPUIO3 = 0xF7,
    AUX4 = 0xF8,
    AUX5 = 0xF9,
    T0TARGET = 0xFA,
    T1TARGET = 0xFB,
    T2TARGET = 0xFC,
    T0OUT = 0xFD,
    T1OUT = 0xFE,
    T2OUT = 0xFF,
};

enum { FIRST = TEST, PORT_COUNT = 4, TIMER_COUNT = 3 };

// CONTROL bits.
enum : uint8_t {
    CONTROL_TIMER0 = 0x01,
    CONTROL_TIMER1 = 0x02,
    CONTROL_TIMER2 = 0x04,
    CONTROL_CLEAR_PORTS01 = 0x10,
    CONTROL_CLEAR_PORTS23 = 0x20,
    CONTROL_ROM_SHOWN = 0x80,
};

// The IPL ROM's window at the top of the address space.
enum : uint16_t { ROM_BASE = 0xFFC0 };
enum { ROM_SIZE = 64 };

} // namespace ioreg
