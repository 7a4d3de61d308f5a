// The hardware's envelope and noise rates: samples (32 kHz) between steps
// of rate r, 0..31; 0 means the rate never steps. A constant table, read by
// the DSP's rate counter and by what models its envelopes outside the DSP.
#pragma once

#include <cstdint>

extern const uint16_t KelRatePeriod[32];
