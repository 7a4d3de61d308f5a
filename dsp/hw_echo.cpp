// Echo: the buffer in sound RAM at ESA, the 8-tap FIR over what is read
// back, the output pair and the feedback written over what was read.
#include "dsp/hw_internal.h"

namespace {

// Echo samples sit at a multiple of 4 from a page start, so each is within
// one page.
inline int32_t read16(uint16_t a) { return int16_t(hw_fetch16(a)); }

inline void write16(uint16_t a, int32_t v) { hw_store16(a, uint16_t(v)); }

// FIR0 weights the oldest entry (h[0]) and FIR7 the newest (h[7]).
inline int32_t fir(const int32_t *h, const uint8_t *dsp)
{
    int32_t acc = 0;
    for (int i = 0; i < 7; i++)
        acc += (h[i] * hw_s8(dsp[dspreg::FIR + i * dspreg::VOICE_STRIDE])) >> 6;
    acc = hw_wrap16(acc);
    acc += hw_wrap16((h[7] * hw_s8(dsp[dspreg::FIR + 7 * dspreg::VOICE_STRIDE])) >> 6);
    return hw_clamp16(acc) & ~1;
}

} // namespace

void HwEchoRun(int16_t *left, int16_t *right)
{
    HwDspState &s = HwDsp;
    const uint8_t *dsp = APU.DSPRAM;
    const uint8_t flg = dsp[dspreg::FLG];
    // Address from the ESA latched last sample; it wraps at 16 bits.
    const uint16_t addr = uint16_t((s.esa_latched << 8) + s.echo_off);

    // History entries live at pos..pos+7 (oldest first), mirrored at +8.
    const int pos = s.echo_hist_pos = uint8_t((s.echo_hist_pos + 1) & 7);
    int32_t in[2] = {read16(addr) >> 1, read16(uint16_t(addr + 2)) >> 1};
    int32_t f[2];
    for (int ch = 0; ch < 2; ch++) {
        int32_t *h = s.echo_hist[ch];
        h[pos + 7] = in[ch];
        if (pos + 7 >= 8)
            h[pos - 1] = in[ch];
        else
            h[pos + 15] = in[ch];
        f[ch] = fir(h + pos, dsp);
    }

    const uint8_t mvol[2] = {dsp[dspreg::MVOLL], dsp[dspreg::MVOLR]};
    const uint8_t evol[2] = {dsp[dspreg::EVOLL], dsp[dspreg::EVOLR]};
    const int32_t efb = hw_s8(dsp[dspreg::EFB]);
    int32_t o[2], w[2];
    for (int ch = 0; ch < 2; ch++) {
        o[ch] = hw_clamp16(hw_wrap16((s.main_sum[ch] * hw_s8(mvol[ch])) >> 7) +
                           hw_wrap16((f[ch] * hw_s8(evol[ch])) >> 7));
        w[ch] = hw_clamp16(s.echo_sum[ch] + hw_wrap16((f[ch] * efb) >> 7)) & ~1;
        s.main_sum[ch] = 0;
        s.echo_sum[ch] = 0;
    }
    if (flg & dspreg::FLG_MUTE)
        o[0] = o[1] = 0;
    *left = int16_t(o[0]);
    *right = int16_t(o[1]);

    // ESA is latched for the next sample; EDL only when a pass starts.
    s.esa_latched = dsp[dspreg::ESA];
    if (s.echo_off == 0)
        s.echo_len = uint16_t((dsp[dspreg::EDL] & 0x0F) * HW_ECHO_UNIT);
    s.echo_off = uint16_t(s.echo_off + 4);
    if (s.echo_off >= s.echo_len)
        s.echo_off = 0;

    if (!(flg & dspreg::FLG_ECHO_OFF)) {
        write16(addr, w[0]);
        write16(uint16_t(addr + 2), w[1]);
    }
}
