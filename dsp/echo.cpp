#include "dsp/sound_internal.h"

#include "apu/apu.h"

#include <cstring>

int32_t Echo[ECHO_SIZE];
int32_t Loop[16];
int32_t Z;
int32_t FilterTaps[8] = {127, 0, 0, 0, 0, 0, 0, 0};

// Entries of Echo past this one are zero: the mixer has not written them
// since the last clear. A program that toggles echo in a loop then clears
// no more than the line the mixer has used, once per batch at most.
static int32_t echo_dirty = ECHO_SIZE;

void KelSetEchoEnable(uint8_t mask)
{
    SoundData.echo_voices = mask;
    const int32_t effective = (SoundData.echo_writes_on != 0 && !Settings.echo_off) ? mask : 0;
    if (effective != 0 && SoundData.echo_active == 0) {
        std::memset(Echo, 0, size_t(echo_dirty) * sizeof Echo[0]);
        echo_dirty = 0;
        std::memset(Loop, 0, sizeof Loop);
    }
    SoundData.echo_active = effective;
    for (int v = 0; v < 8; v++)
        SoundData.voices[v].echo_target = ((effective >> v) & 1) ? EchoBuffer : DummyEchoBuffer;
}

void KelSetEchoDelay(int delay)
{
    // 16 ms per unit, two values per frame. Kept inside the delay line for
    // output rates above 50000 Hz, where EDL 15 would not fit.
    int64_t length = (int64_t(512) * delay * so.output_rate) / 32000 * 2;
    if (length < 0)
        length = 0;
    if (length > ECHO_SIZE)
        length = ECHO_SIZE;
    SoundData.echo_length = int32_t(length);
    SoundData.echo_pos = SoundData.echo_length != 0 ? SoundData.echo_pos % SoundData.echo_length : 0;
    KelSetEchoEnable(APU.DSPRAM[0x4D]);
}

void KelSetEchoWriteEnable(uint8_t on)
{
    SoundData.echo_writes_on = on;
    KelSetEchoDelay(APU.DSPRAM[0x7D] & 15);
}

void KelSetEchoFeedback(int value)
{
    SoundData.echo_fb = value < -128 ? -128 : value > 127 ? 127 : value;
}

static void update_passthrough()
{
    bool pass = FilterTaps[0] == 127 || FilterTaps[0] == 0;
    for (int k = 1; k < 8; k++)
        pass = pass && FilterTaps[k] == 0;
    SoundData.fir_passthrough = pass;
}

void KelSetFilterCoefficient(int tap, int value)
{
    FilterTaps[tap & 7] = value;
    update_passthrough();
}

void LoadFilterTaps()
{
    for (int k = 0; k < 8; k++)
        FilterTaps[k] = int8_t(APU.DSPRAM[0x0F + 16 * k]);
    update_passthrough();
}

void MixEchoOutput(int16_t *buffer, int count)
{
    const bool pass = SoundData.fir_passthrough;
    const int32_t fb = SoundData.echo_fb;
    const int32_t length = SoundData.echo_length;
    const int32_t mv[2] = {SoundData.main_vol[0], SoundData.main_vol[1]};
    const int32_t ev[2] = {SoundData.echo_vol[0], SoundData.echo_vol[1]};
    const int32_t *c = FilterTaps;
    int32_t pos = SoundData.echo_pos;
    uint32_t z = uint32_t(Z);

    for (int i = 0; i < count; i++) {
        int32_t e = Echo[pos];
        if (!pass) {
            Loop[z & 15] = e;
            int32_t acc = wmul(e, c[0]);
            acc = wadd(acc, wmul(Loop[(z - 2) & 15], c[1]));
            acc = wadd(acc, wmul(Loop[(z - 4) & 15], c[2]));
            acc = wadd(acc, wmul(Loop[(z - 6) & 15], c[3]));
            acc = wadd(acc, wmul(Loop[(z - 8) & 15], c[4]));
            acc = wadd(acc, wmul(Loop[(z - 10) & 15], c[5]));
            acc = wadd(acc, wmul(Loop[(z - 12) & 15], c[6]));
            acc = wadd(acc, wmul(Loop[(z - 14) & 15], c[7]));
            e = div128(acc);
            z++;
        }
        Echo[pos] = wadd(div128(wmul(e, fb)), EchoBuffer[i]);
        if (++pos == length)
            pos = 0;
        const int32_t out = div128(wadd(wmul(MixBuffer[i], mv[i & 1]), wmul(e, ev[i & 1])));
        buffer[i] = int16_t(clamp16(out));
    }
    SoundData.echo_pos = pos;
    Z = int32_t(z);
    if (count > 0 && length > echo_dirty)
        echo_dirty = length;
}
