// SPC700 data accesses: plain RAM, the RAM under the IPL ROM, and the I/O
// registers at $F0-$FF. Every access is marked in the access map.
// Inline so that the handlers expand them; the I/O paths are the rare case.
#pragma once

#include <cstdint>

#include "apu/apu.h"
#include "apu/dsp_registers.h"
#include "apu/registers.h"
#include "apu/access_marks.h"

// Control register ($F1): timers, port clears, ROM window. Also used by the
// loader to re-apply a snapshot's $F1.
void KelSetAPUControl(uint8_t byte);
// Write action of the I/O register a ($F0-$FF); the caller has marked it.
void KelAPUSetIO(uint8_t byte, uint16_t a);

// Set by every instruction that may have changed memory or I/O state (any
// store, a stack push, a timer counter cleared by its read); the driver
// clears it. While it stays clear, only registers have changed, which is
// what lets the driver recognise a loop that merely waits.
extern uint8_t KelApuWrote;

inline bool kel_is_io(uint16_t a)
{
    return __builtin_expect((a & 0xFFF0) == ioreg::FIRST, 0);
}

inline uint8_t KelAPUGetByte(uint32_t address)
{
    uint16_t a = uint16_t(address);
    mark_read(a);
    if (kel_is_io(a)) {
        if (a == ioreg::DSPDATA)
            return KelGetAPUDSP();
        if (a >= ioreg::T0OUT) {
            // Timer counters clear on read.
            uint8_t v = IAPU.RAM[a];
            IAPU.RAM[a] = 0;
            KelApuWrote |= v;
            return v;
        }
    }
    return IAPU.RAM[a];
}

inline uint8_t KelAPUGetByteZ(uint8_t offset)
{
    // The I/O registers only appear in page 0.
    if (offset >= ioreg::FIRST && IAPU.DirectPage == IAPU.RAM)
        return KelAPUGetByte(offset);
    mark_read(uint16_t((IAPU.DirectPage - IAPU.RAM) + offset));
    return IAPU.DirectPage[offset];
}

inline void KelAPUSetByte(uint8_t byte, uint32_t address)
{
    uint16_t a = uint16_t(address);
    mark_write(a);
    KelApuWrote = 1;
    if (kel_is_io(a)) {
        KelAPUSetIO(byte, a);
    } else if (a < ioreg::ROM_BASE) {
        IAPU.RAM[a] = byte;
    } else {
        // The RAM under the ROM always takes the write; the block only
        // while the ROM is hidden.
        APU.ExtraRAM[a - ioreg::ROM_BASE] = byte;
        if (!APU.RomShown)
            IAPU.RAM[a] = byte;
    }
}

inline void KelAPUSetByteZ(uint8_t byte, uint8_t offset)
{
    mark_write(uint16_t((IAPU.DirectPage - IAPU.RAM) + offset));
    KelApuWrote = 1;
    if (__builtin_expect(offset >= ioreg::FIRST && IAPU.DirectPage == IAPU.RAM, 0))
        KelAPUSetIO(byte, offset);
    else
        IAPU.DirectPage[offset] = byte;
}
