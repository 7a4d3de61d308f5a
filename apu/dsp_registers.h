// DSP register file behind $F2/$F3.
#pragma once

#include <cstdint>

// Deferred key-on state; lives for the whole process.
extern uint8_t KeyOn;
extern uint8_t KeyOnPrev;

// Set while the cycle-timed mode runs: $F3 then reaches the hardware DSP
// (dsp/hw_dsp.h) instead of the register file below.
extern bool KelDspHardware;

// Write to the DSP register selected by RAM $F2.
void KelSetAPUDSP(uint8_t byte);
// Read of the DSP register selected by RAM $F2 & $7F.
uint8_t KelGetAPUDSP();
