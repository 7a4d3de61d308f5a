// The hardware timers' tempo: quarters of a tick per prescaler period, set
// by the player's tempo (spc/spc_tempo.cpp); hw_timers.cpp gathers them.
#include "apu/hw_timers.h"

uint32_t KelHwTimerQuarters = 4;
