// Telescoping stems of the hardware DSP: the main mix grown one voice at a
// time, the same sums the mix itself makes.
#include "dsp/hw_internal.h"

void KelHwDspPartialMixes(int16_t *partial, int stride)
{
    const HwDspState &s = HwDsp;
    const uint8_t mask = KelHwDspVoiceOutputMask;
    const bool muted = s.emitted_muted != 0;
    for (int ch = 0; ch < 2; ch++) {
        const int32_t mvol = hw_s8(s.emitted_mvol[ch]);
        int32_t sum = 0;
        for (int v = 0; v < dspreg::VOICE_COUNT; v++) {
            if ((mask >> v) & 1)
                sum = hw_clamp16(sum + s.emitted_voice_out[v][ch]);
            partial[v * stride + ch] = muted ? 0 : int16_t(hw_wrap16((sum * mvol) >> 7));
        }
    }
}
