// The SPC700 processor: status packing and the 256 opcode handlers.
// The driver runs one instruction as KelApuOpcodes[*IAPU.PCPtr]().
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

void Apu00(), Apu01(), Apu02(), Apu03(), Apu04(), Apu05(), Apu06(), Apu07();
void Apu08(), Apu09(), Apu0A(), Apu0B(), Apu0C(), Apu0D(), Apu0E(), Apu0F();
void Apu10(), Apu11(), Apu12(), Apu13(), Apu14(), Apu15(), Apu16(), Apu17();
void Apu18(), Apu19(), Apu1A(), Apu1B(), Apu1C(), Apu1D(), Apu1E(), Apu1F();
void Apu20(), Apu21(), Apu22(), Apu23(), Apu24(), Apu25(), Apu26(), Apu27();
void Apu28(), Apu29(), Apu2A(), Apu2B(), Apu2C(), Apu2D(), Apu2E(), Apu2F();
void Apu30(), Apu31(), Apu32(), Apu33(), Apu34(), Apu35(), Apu36(), Apu37();
void Apu38(), Apu39(), Apu3A(), Apu3B(), Apu3C(), Apu3D(), Apu3E(), Apu3F();
void Apu40(), Apu41(), Apu42(), Apu43(), Apu44(), Apu45(), Apu46(), Apu47();
void Apu48(), Apu49(), Apu4A(), Apu4B(), Apu4C(), Apu4D(), Apu4E(), Apu4F();
void Apu50(), Apu51(), Apu52(), Apu53(), Apu54(), Apu55(), Apu56(), Apu57();
void Apu58(), Apu59(), Apu5A(), Apu5B(), Apu5C(), Apu5D(), Apu5E(), Apu5F();
void Apu60(), Apu61(), Apu62(), Apu63(), Apu64(), Apu65(), Apu66(), Apu67();
void Apu68(), Apu69(), Apu6A(), Apu6B(), Apu6C(), Apu6D(), Apu6E(), Apu6F();
void Apu70(), Apu71(), Apu72(), Apu73(), Apu74(), Apu75(), Apu76(), Apu77();
void Apu78(), Apu79(), Apu7A(), Apu7B(), Apu7C(), Apu7D(), Apu7E(), Apu7F();
void Apu80(), Apu81(), Apu82(), Apu83(), Apu84(), Apu85(), Apu86(), Apu87();
void Apu88(), Apu89(), Apu8A(), Apu8B(), Apu8C(), Apu8D(), Apu8E(), Apu8F();
void Apu90(), Apu91(), Apu92(), Apu93(), Apu94(), Apu95(), Apu96(), Apu97();
void Apu98(), Apu99(), Apu9A(), Apu9B(), Apu9C(), Apu9D(), Apu9E(), Apu9F();
void ApuA0(), ApuA1(), ApuA2(), ApuA3(), ApuA4(), ApuA5(), ApuA6(), ApuA7();
void ApuA8(), ApuA9(), ApuAA(), ApuAB(), ApuAC(), ApuAD(), ApuAE(), ApuAF();
void ApuB0(), ApuB1(), ApuB2(), ApuB3(), ApuB4(), ApuB5(), ApuB6(), ApuB7();
void ApuB8(), ApuB9(), ApuBA(), ApuBB(), ApuBC(), ApuBD(), ApuBE(), ApuBF();
void ApuC0(), ApuC1(), ApuC2(), ApuC3(), ApuC4(), ApuC5(), ApuC6(), ApuC7();
void ApuC8(), ApuC9(), ApuCA(), ApuCB(), ApuCC(), ApuCD(), ApuCE(), ApuCF();
void ApuD0(), ApuD1(), ApuD2(), ApuD3(), ApuD4(), ApuD5(), ApuD6(), ApuD7();
void ApuD8(), ApuD9(), ApuDA(), ApuDB(), ApuDC(), ApuDD(), ApuDE(), ApuDF();
void ApuE0(), ApuE1(), ApuE2(), ApuE3(), ApuE4(), ApuE5(), ApuE6(), ApuE7();
void ApuE8(), ApuE9(), ApuEA(), ApuEB(), ApuEC(), ApuED(), ApuEE(), ApuEF();
void ApuF0(), ApuF1(), ApuF2(), ApuF3(), ApuF4(), ApuF5(), ApuF6(), ApuF7();
void ApuF8(), ApuF9(), ApuFA(), ApuFB(), ApuFC(), ApuFD(), ApuFE(), ApuFF();
