// The DSP as the processor's bus reaches it through $F2/$F3. The model a
// unit runs puts its register file here when the unit is set up
// (SPC_set_state); the default model's is in place from the start
// (dsp/dsp_registers.cpp).
#pragma once

#include <cstdint>

struct KelDspPort {
    void (*write)(uint8_t byte);         // a store to $F3: the register RAM[$F2] selects
    uint8_t (*read)();                   // a read of $F3
    bool (*store_is_idle)(uint8_t byte); // a $F3 store that would change nothing
};

extern KelDspPort KelApuDsp;
