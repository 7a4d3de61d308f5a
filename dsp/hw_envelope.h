// One envelope step: ADSR, the GAIN modes and release, on the 11-bit level.
// Inline: it runs for every voice in every sample.
#pragma once

#include "dsp/hw_internal.h"

// The exponential fall: 1 + (E - 1) / 256 per step, stopping at 0.
inline int32_t hw_fall_exp(int32_t e) { return e - 1 - ((e - 1) >> 8); }

// Envelope step of a voice past its key-on delay: adsr1 as latched in S2,
// ADSR2 and GAIN read now, fired = the rates firing at the counter.
__attribute__((always_inline)) inline void HwEnvelopeStep(HwVoice *v, uint8_t adsr1, const uint8_t *regs, uint32_t fired)
{
    int32_t e = v->env;
    if (v->mode == HW_RELEASE) {
        // Release ignores ADSR, GAIN and the counter.
        e -= 8;
        v->env = e < 0 ? 0 : e;
        return;
    }
    int32_t c;
    int rate;
    uint8_t x;
    if (adsr1 & 0x80) {
        x = regs[dspreg::ADSR2];
        if (v->mode == HW_ATTACK) {
            rate = 2 * (adsr1 & 0x0F) + 1;
            c = e + (rate == 31 ? 1024 : 32);
        } else if (v->mode == HW_DECAY) {
            rate = 2 * ((adsr1 >> 4) & 7) + 16;
            c = hw_fall_exp(e);
        } else {
            rate = x & 0x1F;
            c = hw_fall_exp(e);
        }
    } else {
        x = regs[dspreg::GAIN];
        if (!(x & 0x80)) {
            rate = 31;
            c = (x & 0x7F) * 16;
        } else {
            rate = x & 0x1F;
            switch ((x >> 5) & 3) {
            case 0:
                c = e - 32;
                break;
            case 1:
                c = hw_fall_exp(e);
                break;
            case 2:
                c = e + 32;
                break;
            default:
                // Bent line: the previous candidate decides, negatives count as high.
                c = e + (uint32_t(v->env_h) < 0x600 ? 32 : 8);
                break;
            }
        }
    }
    // The sustain boundary is checked every sample, on the candidate.
    if (v->mode == HW_DECAY && (c >> 8) == (x >> 5))
        v->mode = HW_SUSTAIN;
    v->env_h = c;
    if (c < 0 || c > HW_ENV_MAX) {
        c = c < 0 ? 0 : HW_ENV_MAX;
        if (v->mode == HW_ATTACK)
            v->mode = HW_DECAY;
    }
    if (fired >> rate & 1)
        v->env = c;
}
