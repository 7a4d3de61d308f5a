#include "apu/memory.h"

#include <cstring>

void KelAPUSetIO(uint8_t byte, uint16_t a)
{
    switch (a) {
    case 0xF1:
        KelSetAPUControl(byte);
        break;
    case 0xF3:
        KelSetAPUDSP(byte);
        break;
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7:
        // RAM keeps what the other side wrote; ours goes out.
        APU.OutPorts[a - 0xF4] = byte;
        break;
    case 0xFA:
    case 0xFB:
    case 0xFC:
        IAPU.RAM[a] = byte;
        APU.TimerTarget[a - 0xFA] = byte ? byte : 256;
        break;
    case 0xFD:
    case 0xFE:
    case 0xFF:
        break; // counters are read-only
    default:
        IAPU.RAM[a] = byte; // $F0, $F2, $F8, $F9
        break;
    }
}

void KelSetAPUControl(uint8_t byte)
{
    uint8_t *ram = IAPU.RAM;
    for (int n = 0; n < 3; n++) {
        // Only a stopped timer restarts.
        if ((byte & (1 << n)) && !APU.TimerEnabled[n]) {
            APU.TimerCount[n] = 0;
            ram[0xFD + n] = 0;
            uint8_t t = ram[0xFA + n];
            APU.TimerTarget[n] = t ? t : 256;
        }
    }
    for (int n = 0; n < 3; n++)
        APU.TimerEnabled[n] = (byte >> n) & 1;
    if (byte & 0x10) {
        ram[0xF5] = 0;
        ram[0xF4] = 0;
    }
    if (byte & 0x20) {
        ram[0xF7] = 0;
        ram[0xF6] = 0;
    }
    if ((byte & 0x80) && !APU.RomShown) {
        // No save first: the write path keeps ExtraRAM current.
        std::memcpy(ram + 0xFFC0, APUROM, 64);
        APU.RomShown = 1;
    } else if (!(byte & 0x80) && APU.RomShown) {
        APU.RomShown = 0;
        std::memcpy(ram + 0xFFC0, APU.ExtraRAM, 64);
    }
    ram[0xF1] = byte;
}
