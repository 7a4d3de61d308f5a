/*
 * Rebuilds the whole 64 KB first and lays the ROM copy, start address and control byte over that
 * pattern afterwards, so the order of the steps matters.
 */
#include "apu/reset.h"

#include <cstring>

#include "apu/apu.h"
#include "apu/registers.h"
#include "apu/spc700.h"

void KelResetAPU()
{
    uint8_t *ram = IAPU.RAM;
    // 32 bytes of $00 then 32 of $FF in every 64-byte block, I/O bytes too.
    for (uint32_t a = 0; a < 0x10000; a++)
        ram[a] = (a & 0x20) ? 0xFF : 0x00;
    std::memset(APU.OutPorts, 0, sizeof APU.OutPorts);
    IAPU.DirectPage = ram;
    std::memcpy(ram + ioreg::ROM_BASE, APUROM, ioreg::ROM_SIZE);
    std::memcpy(APU.ExtraRAM, APUROM, ioreg::ROM_SIZE);
    // Low byte first, taken from the ROM bytes copied just above.
    IAPU.PCPtr = ram + (ram[0xFFFE] | (ram[0xFFFF] << 8));

    APURegisters.X = 0;
    APURegisters.SP = 0xFF;
    APURegisters.YA.W = 0;
    APURegisters.PC = 0;
    APURegisters.PSW = 0;
    // Nonzero with bit 7 clear stands for Z and N both clear; 0 would read as Z set.
    IAPU.ZeroNegative = 1;
    IAPU.Carry = 0;
    IAPU.Overflow = 0;

    APU.RomShown = 1;
    ram[ioreg::CONTROL] = ioreg::CONTROL_ROM_SHOWN;
    for (int n = 0; n < ioreg::TIMER_COUNT; n++) {
        APU.TimerCount[n] = 0;
        APU.TimerTarget[n] = 0;
        APU.TimerEnabled[n] = 0;
    }

    std::memset(APU.DSPRAM, 0, sizeof APU.DSPRAM);
    APU.DSPRAM[dspreg::FLG] = dspreg::FLG_MUTE | dspreg::FLG_ECHO_OFF;
    APU.KeyedVoices = 0;
}
