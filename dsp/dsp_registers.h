// DSP register file behind $F2/$F3.
#pragma once

#include <cstdint>

#include "apu/dsp_port.h"

// Deferred key-on state; lives for the whole process.
extern uint8_t KeyOn;
extern uint8_t KeyOnPrev;

// Write to the DSP register selected by RAM $F2.
void KelSetAPUDSP(uint8_t byte);
// Read of the DSP register selected by RAM $F2 & $7F.
uint8_t KelGetAPUDSP();
// A store to $F3 that changes nothing in the register file or the voices.
bool KelDspStoreIsIdle(uint8_t byte);

// The default model's register file, as the processor's bus reaches it.
extern const KelDspPort KelDefaultDspPort;

// Called with every CPU store to a register $00-$7F (its number, the byte
// it held, the byte stored) before the model acts on it; null: none. The
// event feed installs it (SPC_events_enable).
extern void (*KelDspWriteSeen)(uint8_t reg, uint8_t old, uint8_t value);
// Called when the register file keys a voice on (on) or releases a keyed
// one; null: none. Installed with the one above.
extern void (*KelDspKeySeen)(bool on, int voice);
// The unit's clock in DSP samples since the load, for what the register file
// times against a key-on; null: always 0. The unit's owner installs it.
extern uint64_t (*KelDspClock)();
