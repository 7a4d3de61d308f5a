#include "dsp/sound_internal.h"
#include "dsp/wide_vectors.h"

#include "apu/apu.h"
#include "apu/registers.h"
#include "apu/unit_state.h"

#include <algorithm>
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
    // output rates above 192000 Hz, where EDL 15 would not fit.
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

// The filter's input for one batch, interleaved as in the line: fourteen
// values from before the batch (seven frames), then the batch's own.
int32_t fir_line[MIX_BUFFER_SIZE + 14];

// The filter for value v of the batch, its own channel's eight newest
// values. The sums wrap at 32 bits, so the order of the products does not
// matter.
inline int32_t fir_at(const int32_t *c, int v)
{
    const int32_t *x = fir_line + v + 14; // the newest value
    uint32_t acc = 0;
#pragma GCC unroll 8
    for (int k = 0; k < 8; k++)
        acc += uint32_t(x[-2 * k]) * uint32_t(c[k]);
    return div128(int32_t(acc));
}

// Values [i, i + n) of the batch against the run of the delay line that
// starts at pos and does not wrap: each echo value goes back into the line
// with feedback and this value's echo input, and out with the dry mix. The
// run is a straight stretch of interleaved frames in every array, so the
// loop runs in vectors. Unfiltered, the echo value is the line's own, read
// before it is overwritten.
template <bool Filtered>
KEL_WIDE_INLINE void echo_run(const echo_levels &e, const int32_t *c, int16_t *__restrict buffer, int i,
                          int32_t pos, int n)
{
    for (int j = 0; j < n; j += 2) {
        const int32_t l = Filtered ? fir_at(c, i + j) : Echo[pos + j];
        const int32_t r = Filtered ? fir_at(c, i + j + 1) : Echo[pos + j + 1];
        Echo[pos + j] = wadd(div128(wmul(l, e.fb)), EchoBuffer[i + j]);
        Echo[pos + j + 1] = wadd(div128(wmul(r, e.fb)), EchoBuffer[i + j + 1]);
        buffer[i + j] = echo_out(MixBuffer[i + j], e.mvl, l, e.evl);
        buffer[i + j + 1] = echo_out(MixBuffer[i + j + 1], e.mvr, r, e.evr);
    }
}

// The batch in runs of the delay line: up to its end, then on from the
// start. A line shorter than the batch comes round more than once; each run
// reads its values only after the runs before it have written theirs.
//
// Filtered, the line passes through the 8-tap filter first. Loop is the
// filter's history, a 16-entry ring of interleaved values: with Z at a left
// value, Loop[(Z - 2k) & 15] is the left one k frames back and the odd
// entries hold the right channel the same way. For the batch the history
// runs along fir_line, and the ring is written back at the end, entry for
// entry as the ring itself would be.
template <bool Filtered>
KEL_WIDE_INLINE void echo_pass(int16_t *buffer, int count)
{
    // The batch holds whole stereo frames; the length and the position are
    // even, so a run never splits a frame.
    count &= ~1;
    if (count <= 0)
        return;
    const echo_levels e = current_levels();
    int32_t c[8];
    for (int k = 0; k < 8; k++)
        c[k] = FilterTaps[k];
    const uint32_t z = uint32_t(Z);
    if (Filtered)
        for (int m = 0; m < 14; m++)
            fir_line[m] = Loop[(z - 14 + uint32_t(m)) & 15];
    int32_t pos = SoundData.echo_pos;
    for (int i = 0; i < count;) {
        const int n = std::min(count - i, e.length - pos);
        if (Filtered)
            std::memcpy(fir_line + 14 + i, Echo + pos, size_t(n) * sizeof Echo[0]);
        echo_run<Filtered>(e, c, buffer, i, pos, n);
        i += n;
        pos += n;
        if (pos == e.length)
            pos = 0;
    }
    SoundData.echo_pos = pos;
    if (Filtered) {
        // The last eight frames go back into the ring.
        for (int m = count - 2; m < count + 14; m++)
            Loop[(z - 14 + uint32_t(m)) & 15] = fir_line[m];
        Z = int32_t(z + uint32_t(count));
    }
}

KEL_WIDE_INLINE void echo_batch(int16_t *buffer, int count)
{
    if (SoundData.fir_passthrough)
        echo_pass<false>(buffer, count);
    else
        echo_pass<true>(buffer, count);
}

void echo_plain(int16_t *buffer, int count) { echo_batch(buffer, count); }

// The same pass for processors with 256-bit integer vectors: there a 32-bit
// product is one instruction, where the baseline needs six for it.
#if KEL_HAS_WIDE
__attribute__((target("avx2"))) void echo_wide(int16_t *buffer, int count)
{
    echo_batch(buffer, count);
}
#endif

} // namespace

bool EchoWide = KelWideSupported();

void MixEchoOutput(int16_t *buffer, int count)
{
#if KEL_HAS_WIDE
    if (EchoWide)
        echo_wide(buffer, count);
    else
#endif
        echo_plain(buffer, count);
    if (count > 0 && SoundData.echo_length > echo_dirty)
        echo_dirty = SoundData.echo_length;
}

void kel_echo_regions(KelStateRegions &r)
{
    r.of(Loop);
    r.of(Z);
    r.of(FilterTaps);
    r.of(echo_dirty);
    r.region(Echo, size_t(echo_dirty) * sizeof Echo[0]);
}

void KelDspBeforeSave()
{
    // Entries past echo_dirty are zero; so may be the last ones before it
    // (the line starts out counted as written through). The mark may come
    // down to them: it only bounds the next clear.
    while (echo_dirty > 0 && Echo[echo_dirty - 1] == 0)
        echo_dirty--;
}

void KelDspBeforeRestore()
{
    std::memset(Echo, 0, size_t(echo_dirty) * sizeof Echo[0]);
}
