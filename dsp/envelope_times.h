// The default model's envelope times in milliseconds, by the rate fields of
// ADSR1, ADSR2 and GAIN; 0xFFFFFFFF: never. Constant tables, shown by the
// player's inspector as well.
#pragma once

#include <cstdint>

extern const uint32_t AttackRate[16];
extern const uint32_t DecayRate[8];
extern const uint32_t SustainRate[32];
extern const uint32_t IncreaseRate[32];
extern const uint32_t (&DecreaseRateExp)[32]; // the SustainRate table
