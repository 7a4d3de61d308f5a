// SPC700 data accesses: plain RAM, the RAM under the IPL ROM, and the I/O
// registers at $F0-$FF. Every access is marked in the access map, each
// address once while the map keeps its marks: whoever runs the handlers
// calls exec_marks_check_epoch() first.
// Inline so that the handlers expand them; the I/O paths are the rare case.
#pragma once

#include <cstdint>

#include "apu/apu.h"
#include "apu/dsp_port.h"
#include "apu/registers.h"
#include "apu/access_marks.h"
#include "apu/exec_marks.h"

// Control register ($F1): timers, port clears, ROM window. Also used by the
// loader to re-apply a snapshot's $F1.
void KelSetAPUControl(uint8_t byte);
// Write action of the I/O register a ($F0-$FF); the caller has marked it.
void KelAPUSetIO(uint8_t byte, uint16_t a);

// Set by every instruction that may have changed state the driver cannot
// follow byte by byte: an I/O store that can act, a store under the ROM, a
// timer counter cleared by its read. The driver clears it.
extern uint8_t KelApuWrote;
// Stores of a new value to plain RAM (and to the I/O registers that only
// hold a byte, like DSPADDR): address and the value it held, the last four
// of them; KelApuLogCount counts them and the driver clears it. With the
// flag above clear, these are all the memory an instruction changed.
enum { KEL_APU_LOG = 4 };
extern uint16_t KelApuLogAddress[KEL_APU_LOG];
extern uint8_t KelApuLogOld[KEL_APU_LOG];
extern uint8_t KelApuLogCount;
// One bit per timer counter ($FD bit 0, $FE bit 1, $FF bit 2), set by every
// read of it through the memory map or as a pointer byte; the driver clears
// it. A loop that never reads a counter goes on the same while it counts.
extern uint8_t KelApuReadCounter;

inline void kel_log_store(uint16_t a, uint8_t old, uint8_t byte)
{
    const unsigned n = KelApuLogCount & (KEL_APU_LOG - 1);
    KelApuLogAddress[n] = a;
    KelApuLogOld[n] = old;
    KelApuLogCount = uint8_t(KelApuLogCount + (old != byte));
}

inline bool kel_is_io(uint16_t a)
{
    return __builtin_expect((a & 0xFFF0) == ioreg::FIRST, 0);
}

inline uint8_t KelAPUGetByte(uint32_t address)
{
    uint16_t a = uint16_t(address);
    mark_read_once(a);
    if (kel_is_io(a)) {
        if (a == ioreg::DSPDATA)
            return KelApuDsp.read();
        if (a >= ioreg::T0OUT) {
            // Timer counters clear on read.
            uint8_t v = IAPU.RAM[a];
            IAPU.RAM[a] = 0;
            KelApuWrote |= v;
            KelApuReadCounter |= uint8_t(1u << (a - ioreg::T0OUT));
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
    mark_read_once(uint16_t((IAPU.DirectPage - IAPU.RAM) + offset));
    return IAPU.DirectPage[offset];
}

// An I/O store. The registers that only hold a byte are logged like RAM;
// the others are flagged unless they cannot change anything: the read-only
// counters, a port or timer target given the value it holds, a DSP store
// that leaves the register file as it is.
inline void kel_store_io(uint8_t byte, uint16_t a)
{
    using namespace ioreg;
    if (a == TEST || a == DSPADDR || a == AUX4 || a == AUX5) {
        kel_log_store(a, IAPU.RAM[a], byte);
    } else if (a >= CPUIO0 && a <= CPUIO3) {
        KelApuWrote |= APU.OutPorts[a - CPUIO0] != byte;
    } else if (a >= T0TARGET && a <= T2TARGET) {
        KelApuWrote |= IAPU.RAM[a] != byte || APU.TimerTarget[a - T0TARGET] != (byte ? byte : 256);
    } else if (a == DSPDATA) {
        KelApuWrote |= !KelApuDsp.store_is_idle(byte);
    } else if (a < T0OUT) {
        KelApuWrote = 1;
    }
    KelAPUSetIO(byte, a);
}

inline void KelAPUSetByte(uint8_t byte, uint32_t address)
{
    uint16_t a = uint16_t(address);
    mark_write_once(a);
    if (kel_is_io(a)) {
        kel_store_io(byte, a);
    } else if (a < ioreg::ROM_BASE) {
        // Storing the value a byte holds changes nothing.
        kel_log_store(a, IAPU.RAM[a], byte);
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
    mark_write_once(uint16_t((IAPU.DirectPage - IAPU.RAM) + offset));
    if (__builtin_expect(offset >= ioreg::FIRST && IAPU.DirectPage == IAPU.RAM, 0)) {
        kel_store_io(byte, offset);
    } else {
        kel_log_store(uint16_t((IAPU.DirectPage - IAPU.RAM) + offset), IAPU.DirectPage[offset], byte);
        IAPU.DirectPage[offset] = byte;
    }
}
