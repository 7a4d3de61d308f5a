// DSP register file behind $F2/$F3.
#pragma once

#include <cstdint>

// Deferred key-on state; lives for the whole process.
extern uint8_t KeyOn;
extern uint8_t KeyOnPrev;

// Write to the DSP register selected by RAM $F2.
void KelSetAPUDSP(uint8_t byte);
// Read of the DSP register selected by RAM $F2 & $7F.
uint8_t KelGetAPUDSP();
