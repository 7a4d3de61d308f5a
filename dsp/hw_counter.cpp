// The global rate counter shared by the envelopes and the noise, and the
// noise generator it clocks.
#include "dsp/hw_internal.h"
#include "dsp/rate_periods.h"

const uint16_t KelRatePeriod[32] = {
    0,   2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256, 192, 160, 128, 96, 80,
    64,  48,   40,   32,   24,   20,  16,  12,  10,  8,   6,   5,   4,   3,   2,  1,
};

namespace {

// Phase offset of rate r.
const uint16_t RATE_OFFSET[32] = {
    0,    0,    1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536,
    0,    1040, 536,  0,   1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 0, 0,
};

// Every period divides the counter's, so one pass of the counter holds the
// whole pattern: one mask of firing rates per counter value.
uint32_t fire_table[HW_COUNTER_PERIOD];

bool build_fire_table()
{
    // Rate r fires where (c + offset) is a multiple of its period: step
    // through those counter values instead of testing every one.
    for (uint32_t c = 0; c < HW_COUNTER_PERIOD; c++)
        fire_table[c] = 0;
    for (int r = 1; r < 32; r++) {
        const uint32_t period = KelRatePeriod[r];
        const uint32_t first = (period - RATE_OFFSET[r] % period) % period;
        for (uint32_t c = first; c < HW_COUNTER_PERIOD; c += period)
            fire_table[c] |= 1u << r;
    }
    return true;
}

// Built before main, so the DSP can run without a reset first.
const bool fire_table_built = build_fire_table();

} // namespace

uint32_t HwRatesFiring(uint16_t c)
{
    return fire_table_built ? fire_table[c % HW_COUNTER_PERIOD] : 0;
}

uint16_t HwNoiseNext(uint16_t l)
{
    return uint16_t((l >> 1) | (((l ^ (l >> 1)) & 1) << 14));
}

uint32_t HwCounterStep()
{
    HwDspState &s = HwDsp;
    s.counter = s.counter == 0 ? HW_COUNTER_PERIOD - 1 : s.counter - 1;
    const uint32_t fired = fire_table[s.counter];
    if (fired >> (APU.DSPRAM[dspreg::FLG] & dspreg::FLG_NOISE_RATE) & 1)
        s.noise = HwNoiseNext(s.noise);
    return fired;
}
