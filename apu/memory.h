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

// Set by every instruction that may have changed memory or I/O state (a
// store or stack push of a new value, an I/O store that can act, a timer
// counter cleared by its read); the driver clears it. While it stays clear, only registers have changed, which is
// what lets the driver recognise a loop that merely waits.
extern uint8_t KelApuWrote;
// Set by every read of a timer counter ($FD-$FF) through the memory map or
// as a pointer byte; the driver clears it. A loop that never reads them
// goes on the same while they count.
extern uint8_t KelApuReadCounter;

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
            KelApuReadCounter = 1;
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

// An I/O store, flagged unless it cannot change anything: the plain
// registers given the value they hold, and the read-only counters.
inline void kel_store_io(uint8_t byte, uint16_t a)
{
    using namespace ioreg;
    const bool plain = a == TEST || a == DSPADDR || a == AUX4 || a == AUX5;
    if (!(a >= T0OUT || (plain && IAPU.RAM[a] == byte)))
        KelApuWrote = 1;
    KelAPUSetIO(byte, a);
}

inline void KelAPUSetByte(uint8_t byte, uint32_t address)
{
    uint16_t a = uint16_t(address);
    mark_write(a);
    if (kel_is_io(a)) {
        kel_store_io(byte, a);
    } else if (a < ioreg::ROM_BASE) {
        // Storing the value a byte holds changes nothing.
        KelApuWrote |= IAPU.RAM[a] != byte;
        IAPU.RAM[a] = byte;
    } else {
        // The RAM under the ROM always takes the write; the block only
        // while the ROM is hidden.
        KelApuWrote = 1;
        APU.ExtraRAM[a - ioreg::ROM_BASE] = byte;
        if (!APU.RomShown)
            IAPU.RAM[a] = byte;
    }
}

inline void KelAPUSetByteZ(uint8_t byte, uint8_t offset)
{
    mark_write(uint16_t((IAPU.DirectPage - IAPU.RAM) + offset));
    if (__builtin_expect(offset >= ioreg::FIRST && IAPU.DirectPage == IAPU.RAM, 0)) {
        kel_store_io(byte, offset);
    } else {
        KelApuWrote |= IAPU.DirectPage[offset] != byte;
        IAPU.DirectPage[offset] = byte;
    }
}
