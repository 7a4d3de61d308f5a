/*
 * Carries out stores to the I/O registers once the inline store functions have marked and logged
 * them. DSP data goes to whichever model is plugged into KelApuDsp, and CONTROL also steers the
 * timers, the incoming ports and the ROM window. A timer target is held twice: the raw byte in RAM
 * and the working period in APU.
 */
#include "apu/memory.h"

#include "apu/registers.h"

#include <cstring>

uint8_t KelApuWrote;
uint16_t KelApuLogAddress[KEL_APU_LOG];
uint8_t KelApuLogOld[KEL_APU_LOG];
uint8_t KelApuLogCount;
uint8_t KelApuReadCounter;

void KelAPUSetIO(uint8_t byte, uint16_t a)
{
    using namespace ioreg;
    switch (a) {
    case CONTROL:
        KelSetAPUControl(byte);
        break;
    case DSPDATA:
        KelApuDsp.write(byte);
        break;
    case CPUIO0:
    case CPUIO1:
    case CPUIO2:
    case CPUIO3:
        // RAM keeps what the other side wrote; ours goes out.
        APU.OutPorts[a - CPUIO0] = byte;
        break;
    case T0TARGET:
    case T1TARGET:
    case T2TARGET:
        IAPU.RAM[a] = byte;
        // A written 0 becomes 256, which keeps the period non-zero for the division in the timers'
        // tick.
        APU.TimerTarget[a - T0TARGET] = byte ? byte : 256;
        break;
    case T0OUT:
    case T1OUT:
    case T2OUT:
        break; // counters are read-only
    default:
        IAPU.RAM[a] = byte; // TEST, DSPADDR, AUX4, AUX5
        break;
    }
}

void KelSetAPUControl(uint8_t byte)
{
    using namespace ioreg;
    uint8_t *ram = IAPU.RAM;
    // CONTROL_TIMER0..2 are bits 0..2.
    for (int n = 0; n < TIMER_COUNT; n++) {
        // Only a stopped timer restarts.
        if ((byte & (CONTROL_TIMER0 << n)) && !APU.TimerEnabled[n]) {
            APU.TimerCount[n] = 0;
            ram[T0OUT + n] = 0;
            uint8_t t = ram[T0TARGET + n];
            APU.TimerTarget[n] = t ? t : 256;
        }
    }
    // The enables change only after the loop above, which needs the old ones to tell a start from
    // a timer already running.
    for (int n = 0; n < TIMER_COUNT; n++)
        APU.TimerEnabled[n] = (byte >> n) & 1;
    // Clears the incoming bytes in RAM; OutPorts stays as it is.
    if (byte & CONTROL_CLEAR_PORTS01) {
        ram[CPUIO1] = 0;
        ram[CPUIO0] = 0;
    }
    if (byte & CONTROL_CLEAR_PORTS23) {
        ram[CPUIO3] = 0;
        ram[CPUIO2] = 0;
    }
    const bool show = byte & CONTROL_ROM_SHOWN;
    if (show && !APU.RomShown) {
        // No save first: the write path keeps ExtraRAM current.
        std::memcpy(ram + ROM_BASE, APUROM, ROM_SIZE);
        APU.RomShown = 1;
    } else if (!show && APU.RomShown) {
        // ExtraRAM also brings back stores made while the ROM covered these bytes.
        APU.RomShown = 0;
        std::memcpy(ram + ROM_BASE, APU.ExtraRAM, ROM_SIZE);
    }
    ram[CONTROL] = byte;
}
