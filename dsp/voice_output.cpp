// Which voices reach the output, and each voice's share of it for stems.
// A voice left out still runs, feeds the echo and marks the map; only its
// dry contribution to the mix is dropped.
#include "dsp/sound_internal.h"

#include "dsp/hw_dsp.h"

#include <cstring>

uint8_t KelVoiceOutputMask = 0xFF;
bool KelVoiceCapture = false;
int32_t VoiceMix[8][MIX_BUFFER_SIZE];
int32_t DummyMixBuffer[MIX_BUFFER_SIZE];

void KelSetVoiceOutputMask(uint8_t mask)
{
    // Both synthesisers, whichever of them is running.
    KelVoiceOutputMask = mask;
    KelHwDspVoiceOutputMask = mask;
}

void KelCaptureVoiceOutput(bool on)
{
    KelVoiceCapture = on;
}

void PrepareVoiceMix(int count)
{
    const size_t bytes = size_t(count) * sizeof(int32_t);
    if (KelVoiceCapture) {
        for (int v = 0; v < 8; v++)
            std::memset(VoiceMix[v], 0, bytes);
    } else if (KelVoiceOutputMask != 0xFF) {
        // Muted voices add into this; cleared so the sums never overflow.
        std::memset(DummyMixBuffer, 0, bytes);
    }
}

void GatherVoiceMix(int count)
{
    if (!KelVoiceCapture)
        return;
    for (int v = 0; v < 8; v++) {
        if (!((KelVoiceOutputMask >> v) & 1))
            continue;
        const int32_t *src = VoiceMix[v];
        for (int i = 0; i < count; i++)
            MixBuffer[i] += src[i];
    }
}

void KelVoiceStems(const int16_t *out, int count, int16_t *stems)
{
    // Voice v's stem is how much the mix after the main volume grows when v
    // joins voices 0..v-1. The divisions truncate, so this telescoping
    // split, unlike dividing each voice alone, adds up to the dry mix
    // exactly; the last stem is what the output holds beyond that (the echo
    // return, and clipping).
    const int32_t *mv = SoundData.main_vol;
    for (int i = 0; i < count; i++) {
        const int32_t vol = mv[i & 1];
        int32_t sum = 0, before = 0;
        for (int v = 0; v < 8; v++) {
            if ((KelVoiceOutputMask >> v) & 1)
                sum += VoiceMix[v][i];
            const int32_t after = div128(wmul(sum, vol));
            stems[v * count + i] = int16_t(clamp16(after - before));
            before = after;
        }
        stems[8 * count + i] = int16_t(clamp16(out[i] - before));
    }
}
