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

// EDL: the delay in steps of 16 ms; the upper bits are ignored.
enum : uint8_t { EDL_DELAY = 0x0F };

// ADSR1, ADSR2 and GAIN fields.
enum : uint8_t {
    ADSR1_ENABLE = 0x80,        // ADSR envelope; GAIN is ignored
    ADSR1_DECAY = 0x70,         // decay rate, bits 4-6
    ADSR1_ATTACK = 0x0F,
    ADSR2_SUSTAIN_LEVEL = 0xE0, // bits 5-7
    ADSR2_SUSTAIN_RATE = 0x1F,
    GAIN_MODE = 0x80,           // one of the four ramps; clear: direct level
    GAIN_INCREASE = 0x40,
    GAIN_CURVED = 0x20,         // bent line when increasing, exponential when decreasing
    GAIN_RATE = 0x1F,
    GAIN_LEVEL = 0x7F,          // the direct level
};

// The 14 pitch bits of PH:PL.
enum : uint16_t { PITCH_MASK = 0x3FFF };

enum { REGISTER_COUNT = 128, VOICE_COUNT = 8, VOICE_STRIDE = 0x10 };

constexpr uint8_t voice(int v, uint8_t reg) { return uint8_t(v * VOICE_STRIDE + reg); }

// Which voice block a register number lies in, and its place in the block.
constexpr int voice_of(int reg) { return reg / VOICE_STRIDE; }
constexpr int field_of(int reg) { return reg % VOICE_STRIDE; }
// Places $C and $D of every block hold global registers, not voice ones.
constexpr bool is_global(int reg) { return field_of(reg) == 0x0C || field_of(reg) == 0x0D; }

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
