// The echo's steps E22..E30 (the buffer in RAM, the FIR, the output pair
// and the feedback) and the global steps G27..G30 (latches, key polling,
// the counter and the noise), placed by dsp/hw_schedule.cpp.
#pragma once

#include "dsp/hw_internal.h"

#define HW_STAGE __attribute__((always_inline)) inline

namespace hw_stage {

// History entry i of a channel, h[0] the oldest and h[7] the newest.
inline int32_t hist(int ch, int i)
{
    return HwDsp.echo_hist[ch][HwDsp.echo_hist_pos + i];
}

// A new newest entry, and its mirror.
inline void push_hist(int ch, int32_t v)
{
    HwDspState &s = HwDsp;
    const int p = s.echo_hist_pos + 7; // 7..14
    s.echo_hist[ch][p] = v;
    s.echo_hist[ch][p < 8 ? p + 8 : p - 8] = v;
}

inline int32_t fir_coef(int tap) { return hw_s8(APU.DSPRAM[dspreg::FIR + tap * dspreg::VOICE_STRIDE]); }

// Tap i of both channels into the FIR sums.
HW_STAGE void fir_tap(int i)
{
    const int32_t c = fir_coef(i);
    HwDsp.t_fir[0] += (hist(0, i) * c) >> 6;
    HwDsp.t_fir[1] += (hist(1, i) * c) >> 6;
}

// E22: the echo address from the latched ESA and the offset; the left
// sample read into the history; tap 0.
HW_STAGE void e22()
{
    HwDspState &s = HwDsp;
    s.t_echo_ptr = uint16_t((s.esa_latched << 8) + s.echo_off);
    s.echo_hist_pos = uint8_t((s.echo_hist_pos + 1) & 7);
    // Echo samples sit 4-aligned, so each 16-bit value is within a page.
    push_hist(0, int16_t(hw_fetch16(s.t_echo_ptr)) >> 1);
    s.t_fir[0] = s.t_fir[1] = 0;
    fir_tap(0);
}

// E23: taps 1 and 2; the right sample.
HW_STAGE void e23()
{
    fir_tap(1);
    fir_tap(2);
    push_hist(1, int16_t(hw_fetch16(uint16_t(HwDsp.t_echo_ptr + 2))) >> 1);
}

// E24: taps 3 to 5.
HW_STAGE void e24()
{
    fir_tap(3);
    fir_tap(4);
    fir_tap(5);
}

// E25: tap 6, the 16-bit wrap of the sum, tap 7, the clamp.
HW_STAGE void e25()
{
    fir_tap(6);
    const int32_t c = fir_coef(7);
    for (int ch = 0; ch < 2; ch++) {
        const int32_t acc = hw_wrap16(HwDsp.t_fir[ch]) + hw_wrap16((hist(ch, 7) * c) >> 6);
        HwDsp.t_fir[ch] = hw_clamp16(acc) & ~1;
    }
}

inline int32_t output_value(int ch)
{
    const HwDspState &s = HwDsp;
    const uint8_t *dsp = APU.DSPRAM;
    const int32_t mvol = hw_s8(dsp[ch ? dspreg::MVOLR : dspreg::MVOLL]);
    const int32_t evol = hw_s8(dsp[ch ? dspreg::EVOLR : dspreg::EVOLL]);
    return hw_clamp16(hw_wrap16((s.main_sum[ch] * mvol) >> 7) +
                      hw_wrap16((s.t_fir[ch] * evol) >> 7));
}

// E26: the left output value; the feedback of both channels.
HW_STAGE void e26()
{
    HwDspState &s = HwDsp;
    s.t_main_out[0] = output_value(0);
    const int32_t efb = hw_s8(APU.DSPRAM[dspreg::EFB]);
    for (int ch = 0; ch < 2; ch++)
        s.t_echo_out[ch] = hw_clamp16(s.echo_sum[ch] + hw_wrap16((s.t_fir[ch] * efb) >> 7)) & ~1;
}

// E27: the right output value; the pair goes out (0 while muted) and the
// main sums start again.
HW_STAGE void e27()
{
    HwDspState &s = HwDsp;
    s.t_main_out[1] = output_value(1);
    const bool muted = (APU.DSPRAM[dspreg::FLG] & dspreg::FLG_MUTE) != 0;
    if (s.sink_room) {
        s.sink[0] = muted ? int16_t(0) : int16_t(s.t_main_out[0]);
        s.sink[1] = muted ? int16_t(0) : int16_t(s.t_main_out[1]);
        s.sink += 2;
        s.sink_room--;
    }
    if (KelHwDspKeepEmitted) {
        std::memcpy(s.emitted_voice_out, KelHwDspVoiceOut, sizeof s.emitted_voice_out);
        s.emitted_mvol[0] = APU.DSPRAM[dspreg::MVOLL];
        s.emitted_mvol[1] = APU.DSPRAM[dspreg::MVOLR];
        s.emitted_muted = muted;
    }
    s.main_sum[0] = s.main_sum[1] = 0;
}

// E28: FLG's echo-write bit.
HW_STAGE void e28()
{
    HwDsp.t_echo_enabled = !(APU.DSPRAM[dspreg::FLG] & dspreg::FLG_ECHO_OFF);
}

// E29: ESA latched; EDL latched when a pass starts; the offset moves on;
// the left feedback written; FLG's echo-write bit again.
HW_STAGE void e29()
{
    HwDspState &s = HwDsp;
    const uint8_t *dsp = APU.DSPRAM;
    s.esa_latched = dsp[dspreg::ESA];
    if (s.echo_off == 0)
        s.echo_len = uint16_t((dsp[dspreg::EDL] & dspreg::EDL_DELAY) * HW_ECHO_UNIT);
    s.echo_off = uint16_t(s.echo_off + 4);
    if (s.echo_off >= s.echo_len)
        s.echo_off = 0;
    if (s.t_echo_enabled)
        hw_store16(s.t_echo_ptr, uint16_t(s.t_echo_out[0]));
    s.echo_sum[0] = 0;
    s.t_echo_enabled = !(dsp[dspreg::FLG] & dspreg::FLG_ECHO_OFF);
}

// E30: the right feedback written.
HW_STAGE void e30()
{
    HwDspState &s = HwDsp;
    if (s.t_echo_enabled)
        hw_store16(uint16_t(s.t_echo_ptr + 2), uint16_t(s.t_echo_out[1]));
    s.echo_sum[1] = 0;
}

// G27: PMON latched, voice 0's bit dropped.
HW_STAGE void g27()
{
    HwDsp.pmon = APU.DSPRAM[dspreg::PMON] & 0xFE;
}

// G28: NON, EON and DIR latched.
HW_STAGE void g28()
{
    const uint8_t *dsp = APU.DSPRAM;
    HwDsp.non = dsp[dspreg::NON];
    HwDsp.eon = dsp[dspreg::EON];
    HwDsp.dir = dsp[dspreg::DIR];
}

// G29: the poll flag toggles; a poll drops the voices the last one keyed.
HW_STAGE void g29()
{
    HwDspState &s = HwDsp;
    s.poll ^= 1;
    if (s.poll)
        s.pending_kon &= uint8_t(~s.kon_latched);
}

// G30: a poll latches KON and KOFF; the counter steps, and the noise with
// it when its rate fires.
HW_STAGE void g30()
{
    HwDspState &s = HwDsp;
    if (s.poll) {
        s.kon_latched = s.pending_kon;
        s.koff_latched = APU.DSPRAM[dspreg::KOF];
    }
    s.fired = HwCounterStep();
}

} // namespace hw_stage
