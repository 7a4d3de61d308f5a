// Emulated sound unit state: processor working state, peripheral state,
// register file and the 64 KiB sound RAM block.
#pragma once

#include <cstdint>

struct SIAPU {
    uint8_t *PCPtr;         // live program counter, inside RAM
    uint8_t *RAM;           // 64 KiB sound RAM block
    uint8_t *DirectPage;    // RAM or RAM + 256, following PSW.P
    uint8_t Carry;          // C, 0 or 1
    uint8_t ZeroNegative;   // Z when 0, N is bit 7
    uint8_t Overflow;       // V, 0 or 1
    uint32_t Timer01Prescaler;
};

struct SAPU {
    uint8_t RomShown;
    uint8_t KeyedVoices;
    uint8_t OutPorts[4];
    uint8_t DSPRAM[128];
    uint8_t ExtraRAM[64];
    uint16_t TimerCount[3];
    uint16_t TimerTarget[3];
    uint8_t TimerEnabled[3];
};

// Y:A as one word; A is the low byte. The host is little-endian.
union YAPair {
    uint16_t W;
    struct {
        uint8_t A;
        uint8_t Y;
    } B;
};

struct SAPURegisters {
    uint8_t PSW;
    YAPair YA;
    uint8_t X;
    uint8_t SP;
    uint16_t PC;
};

// PSW bits kept packed in APURegisters.PSW while running.
enum : uint8_t {
    APU_CARRY = 0x01,
    APU_ZERO = 0x02,
    APU_INTERRUPT = 0x04,
    APU_HALF_CARRY = 0x08,
    APU_BREAK = 0x10,
    APU_DIRECT_PAGE = 0x20,
    APU_OVERFLOW = 0x40,
    APU_NEGATIVE = 0x80,
};

extern SIAPU IAPU;
extern SAPU APU;
extern SAPURegisters APURegisters;

extern const uint8_t APUROM[64];

// Bytes allocated beyond the 64 KiB of sound RAM (always zero).
enum { APU_RAM_SLACK = 16 };

// Makes sure the RAM block exists and zeroes it. 1 on success, 0 when the
// block cannot be allocated (IAPU.RAM is then null).
int KelInitAPU();
// Frees the RAM block if there is one.
void KelDeinitAPU();
