// Power-up reset of the sound unit's processor side: RAM pattern, IPL ROM,
// registers, timers, ports and the DSP register bytes. KelResetUnit
// (dsp/sound.h) resets the synthesiser with it.
#pragma once

// Requires the RAM block (KelInitAPU has succeeded). Leaves the deferred
// key-on bytes and Timer01Prescaler as they were.
void KelResetAPU();
