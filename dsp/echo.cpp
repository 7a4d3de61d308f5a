#include "dsp/sound_internal.h"

#include "apu/apu.h"
#include "apu/registers.h"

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
    KelSetEchoEnable(APU.DSPRAM[dspreg::EON]);
}

void KelSetEchoWriteEnable(uint8_t on)
{
    SoundData.echo_writes_on = on;
    KelSetEchoDelay(APU.DSPRAM[dspreg::EDL] & dspreg::EDL_DELAY);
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
        FilterTaps[k] = int8_t(APU.DSPRAM[dspreg::voice(k, dspreg::FIR)]);
    update_passthrough();
}

namespace {

// One output value: the dry mix at the main volume plus the echo return at
// the echo volume, clipped.
inline int16_t echo_out(int32_t dry, int32_t mv, int32_t e, int32_t ev)
{
    return int16_t(clamp16(div128(wadd(wmul(dry, mv), wmul(e, ev)))));
}

// One batch's echo settings, read once.
struct echo_levels {
    int32_t fb, length, mvl, mvr, evl, evr;
};

inline echo_levels current_levels()
{
    return {SoundData.echo_fb, SoundData.echo_length, SoundData.main_vol[0],
            SoundData.main_vol[1], SoundData.echo_vol[0], SoundData.echo_vol[1]};
}

// Frame i of the batch: the echo values el/er go back into the line with
// feedback and this frame's echo input, and out with the dry mix. The
// length and the position are even, so a frame never straddles the end of
// the delay line.
inline void echo_frame(const echo_levels &e, int16_t *buffer, int i, int32_t el, int32_t er,
                       int32_t &pos)
{
    Echo[pos] = wadd(div128(wmul(el, e.fb)), EchoBuffer[i]);
    Echo[pos + 1] = wadd(div128(wmul(er, e.fb)), EchoBuffer[i + 1]);
    pos += 2;
    if (pos == e.length)
        pos = 0;
    buffer[i] = echo_out(MixBuffer[i], e.mvl, el, e.evl);
    buffer[i + 1] = echo_out(MixBuffer[i + 1], e.mvr, er, e.evr);
}

// The delay line without the filter.
void echo_unfiltered(int16_t *buffer, int count)
{
    const echo_levels e = current_levels();
    int32_t pos = SoundData.echo_pos;
    for (int i = 0; i < count; i += 2)
        echo_frame(e, buffer, i, Echo[pos], Echo[pos + 1], pos);
    SoundData.echo_pos = pos;
}

// The filter's input per channel for one batch: seven values from before
// the batch, oldest first, then one per frame.
int32_t fir_line[2][MIX_BUFFER_SIZE / 2 + 8];
// The filter's output per channel, when a batch is filtered in one go.
int32_t fir_out[2][MIX_BUFFER_SIZE / 2];

// The filter at frame n of a line: the sums wrap at 32 bits, so the order
// of the products does not matter.
inline int32_t fir_at(const int32_t *line, const int32_t *c, int n)
{
    const int32_t *x = line + n + 7; // the newest value
    uint32_t acc = 0;
#pragma GCC unroll 8
    for (int k = 0; k < 8; k++)
        acc += uint32_t(x[-k]) * uint32_t(c[k]);
    return div128(int32_t(acc));
}

// The delay line through the 8-tap filter. Loop is the filter's history, a
// 16-entry ring of interleaved values: with Z at a left value, Loop[Z & 15]
// is the newest left one, Loop[(Z - 2k) & 15] the left one k frames back,
// and the odd entries hold the right channel the same way. For the batch
// each channel's history runs along a line of its own, and the ring is
// written back at the end, entry for entry as the ring itself would be.
void echo_filtered(int16_t *buffer, int count)
{
    if (count <= 0)
        return;
    const echo_levels e = current_levels();
    const int32_t length = e.length;
    int32_t c[8];
    for (int k = 0; k < 8; k++)
        c[k] = FilterTaps[k];
    int32_t pos = SoundData.echo_pos;
    const uint32_t z = uint32_t(Z);
    int32_t *__restrict left = fir_line[0];
    int32_t *__restrict right = fir_line[1];
    for (int k = 1; k < 8; k++) {
        left[7 - k] = Loop[(z - 2 * uint32_t(k)) & 15];
        right[7 - k] = Loop[(z + 1 - 2 * uint32_t(k)) & 15];
    }
    const int frames = count / 2;
    if (length >= count) {
        // The batch visits no place in the line twice, so every value can
        // be read first and filtered in one loop that runs in vectors.
        int32_t p = pos;
        for (int n = 0; n < frames; n++) {
            left[n + 7] = Echo[p];
            right[n + 7] = Echo[p + 1];
            p += 2;
            if (p == length)
                p = 0;
        }
        int32_t *__restrict out_l = fir_out[0];
        int32_t *__restrict out_r = fir_out[1];
        for (int n = 0; n < frames; n++) {
            out_l[n] = fir_at(left, c, n);
            out_r[n] = fir_at(right, c, n);
        }
        for (int n = 0; n < frames; n++)
            echo_frame(e, buffer, 2 * n, out_l[n], out_r[n], pos);
    } else {
        // A short line comes round within the batch: each value is read
        // after the write that feeds it.
        for (int n = 0; n < frames; n++) {
            left[n + 7] = Echo[pos];
            right[n + 7] = Echo[pos + 1];
            echo_frame(e, buffer, 2 * n, fir_at(left, c, n), fir_at(right, c, n), pos);
        }
    }
    // The last eight values of each line go back into the ring.
    const uint32_t end = z + uint32_t(count);
    for (int k = 0; k < 8; k++) {
        Loop[(end - 2 - 2 * uint32_t(k)) & 15] = left[frames + 6 - k];
        Loop[(end - 1 - 2 * uint32_t(k)) & 15] = right[frames + 6 - k];
    }
    SoundData.echo_pos = pos;
    Z = int32_t(end);
}

} // namespace

void MixEchoOutput(int16_t *buffer, int count)
{
    if (SoundData.fir_passthrough)
        echo_unfiltered(buffer, count);
    else
        echo_filtered(buffer, count);
    if (count > 0 && SoundData.echo_length > echo_dirty)
        echo_dirty = SoundData.echo_length;
}
