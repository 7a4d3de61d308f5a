#include "apu/apu.h"
#include "apu/unit_state.h"

#include <cstdlib>
#include <cstring>

SIAPU IAPU;
SAPU APU;
SAPURegisters APURegisters;

const uint8_t APUROM[64] = {
    0xCD, 0xEF, 0xBD, 0xE8, 0x00, 0xC6, 0x1D, 0xD0, 0xFC, 0x8F, 0xAA, 0xF4, 0x8F, 0xBB, 0xF5, 0x78,
    0xCC, 0xF4, 0xD0, 0xFB, 0x2F, 0x19, 0xEB, 0xF4, 0xD0, 0xFC, 0x7E, 0xF4, 0xD0, 0x0B, 0xE4, 0xF5,
    0xCB, 0xF4, 0xD7, 0x00, 0xFC, 0xD0, 0xF3, 0xAB, 0x01, 0x10, 0xEF, 0x7E, 0xF4, 0x10, 0xEB, 0xBA,
    0xF6, 0xDA, 0x00, 0xBA, 0xF4, 0xC4, 0xF4, 0xDD, 0x5D, 0xD0, 0xDB, 0x1F, 0x00, 0x00, 0xC0, 0xFF,
};

// Test hook: lets a test make the next allocation fail.
bool kel_fail_next_alloc = false;

int KelInitAPU()
{
    if (!IAPU.RAM) {
        if (kel_fail_next_alloc) {
            kel_fail_next_alloc = false;
            return 0;
        }
        // A little slack past $FFFF so that an operand fetch by an
        // instruction that straddles the end of memory stays inside the block.
        IAPU.RAM = static_cast<uint8_t *>(std::malloc(0x10000 + APU_RAM_SLACK));
        if (!IAPU.RAM)
            return 0;
    }
    std::memset(IAPU.RAM, 0, 0x10000 + APU_RAM_SLACK);
    return 1;
}

void KelDeinitAPU()
{
    if (IAPU.RAM) {
        std::free(IAPU.RAM);
        IAPU.RAM = nullptr;
    }
}

void kel_hw_timer_regions(KelStateRegions &r);
void kel_dsp_register_regions(KelStateRegions &r);
void kel_bus_regions(KelStateRegions &r);

void KelApuStateRegions(KelStateRegions &r)
{
    r.of(APU);
    r.of(APURegisters);
    kel_hw_timer_regions(r);
    kel_dsp_register_regions(r);
    kel_bus_regions(r);
}
