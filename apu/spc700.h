// The SPC700 processor: status packing and the 256 opcode handlers, whose
// list is apu/spc700_map.def.
// The driver runs one instruction as KelApuOpcodes[*IAPU.PCPtr](), after
// exec_marks_check_epoch() (the handlers mark each address once).
#pragma once

#include <cstdint>

#include "apu/apu.h"

// Folds C, Z, N and V from IAPU into APURegisters.PSW; P, B, H, I stay.
inline void KelAPUPackStatus()
{
    APURegisters.PSW = uint8_t((APURegisters.PSW & 0x3C) | IAPU.Carry |
                               (IAPU.ZeroNegative & 0x80) | (IAPU.Overflow << 6) |
                               (IAPU.ZeroNegative ? 0 : 0x02));
}

// Spreads C, Z, N and V of APURegisters.PSW into IAPU. Z and N share one
// byte, so Z set together with N reads back as N alone. The caller
// reselects the direct page.
inline void KelAPUUnpackStatus()
{
    IAPU.Carry = APURegisters.PSW & 0x01;
    IAPU.ZeroNegative = uint8_t((APURegisters.PSW & 0x80) | ((APURegisters.PSW & 0x02) ? 0 : 1));
    IAPU.Overflow = (APURegisters.PSW & 0x40) >> 6;
}

// Points IAPU.DirectPage at page 0 or 1 after PSW.P.
inline void KelAPUSelectDirectPage()
{
    IAPU.DirectPage = IAPU.RAM + ((APURegisters.PSW & APU_DIRECT_PAGE) << 3);
}

typedef void (*KelApuHandler)();
extern KelApuHandler KelApuOpcodes[256];

// Apu00 ... ApuFF, one per line of the opcode map.
#define KEL_OPCODE(op, family, mnemonic, ...) void Apu##op();
#include "apu/spc700_map.def"
#undef KEL_OPCODE
