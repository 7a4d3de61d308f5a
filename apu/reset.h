// Power-up reset of the sound unit and the synthesiser.
#pragma once

// Requires the RAM block (KelInitAPU has succeeded). Leaves the deferred
// key-on bytes and Timer01Prescaler as they were.
void KelResetAPU();
