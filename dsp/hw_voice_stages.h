// The nine stages of a voice's sample, S1..S9, each the work the DSP does
// for that voice in one step of the window (dsp/hw_schedule.cpp places
// them). The stages hand their results on through the shared latches of
// HwDspState, as the hardware's pipeline does.
#pragma once

#include "dsp/hw_envelope.h"
#include "dsp/hw_internal.h"
#include "dsp/key_hooks.h"

#define HW_STAGE __attribute__((always_inline)) inline

namespace hw_stage {

inline uint8_t *voice_regs(int v) { return APU.DSPRAM + v * dspreg::VOICE_STRIDE; }
inline int32_t mix_add(int32_t sum, int32_t amp) { return hw_clamp16(sum + amp); }

// S1: the directory entry from SRCN and the latched DIR.
HW_STAGE void s1(int v)
{
    HwDsp.voice[v].dir_addr =
        uint16_t((HwDsp.dir << 8) + voice_regs(v)[dspreg::SRCN] * 4);
}

// S2: the directory word (start during key-on delay, else loop), ADSR1 and
// the pitch's low byte.
HW_STAGE void s2(int v)
{
    HwDspState &s = HwDsp;
    const HwVoice &x = s.voice[v];
    const uint8_t *regs = voice_regs(v);
    // Entries are 4-aligned, so the word never leaves its page. Only a
    // key-on's start or a loop at this sample's block end uses the word;
    // otherwise the fetch leaves just its marks.
    const uint16_t entry = uint16_t(x.dir_addr + (x.delay ? 0 : 2));
    if (x.delay == HW_KON_DELAY || (x.brr_offset == 7 && (x.delay || x.pos >= 0x4000)))
        s.t_brr_next_addr = hw_fetch16(entry);
    else
        hw_touch16(entry);
    s.t_adsr1 = regs[dspreg::ADSR1];
    s.t_pitch = regs[dspreg::PL];
}

// S3a: the pitch's high bits.
HW_STAGE void s3a(int v)
{
    HwDsp.t_pitch |= (voice_regs(v)[dspreg::PH] & 0x3F) << 8;
}

// S3b: the data byte at the block offset and the block's header.
HW_STAGE void s3b(int v)
{
    HwDspState &s = HwDsp;
    const HwVoice &x = s.voice[v];
    // The byte is decoded in S4 only when a group is due (S3c may set the
    // position during a key-on delay).
    const uint16_t at = uint16_t(x.brr_addr + x.brr_offset);
    if (x.delay || x.pos >= 0x4000)
        s.t_brr_byte = hw_fetch_sample(at);
    else
        hw_touch_sample(at);
    s.t_brr_header = hw_fetch_sample(x.brr_addr);
}

// S3c: pitch modulation, the key-on delay, the output sample, the
// end/reset mute, key events of a poll and the envelope step.
HW_STAGE void s3c(int v)
{
    HwDspState &s = HwDsp;
    HwVoice &x = s.voice[v];
    const uint8_t bit = uint8_t(1u << v);
    // t_output still holds voice v-1's output here.
    if (s.pmon & bit)
        s.t_pitch += ((s.t_output >> 5) * s.t_pitch) >> 10;

    if (x.delay) {
        if (x.delay == HW_KON_DELAY) {
            x.brr_addr = s.t_brr_next_addr;
            x.brr_offset = 1;
            x.ring_idx = 0;
            s.t_brr_header = 0;
            x.env_h = 0;
        }
        x.env = 0;
        x.delay--;
        // Three of the five samples decode one group each from P = $4000.
        x.pos = (x.delay & 3) ? 0x4000 : 0;
        s.t_pitch = 0;
    }

    int32_t out = 0;
    if (x.env) {
        int32_t sample;
        if (s.non & bit)
            sample = int16_t(uint16_t(s.noise << 1));
        else
            sample = hw_gauss(x.ring + x.ring_idx + (x.pos >> 12), (x.pos >> 4) & 0xFF);
        out = ((sample * x.env) >> 11) & ~1;
    }
    x.envx = uint8_t(x.env >> 4);

    // End without loop mutes from the start of the block; so does soft reset.
    if ((APU.DSPRAM[dspreg::FLG] & dspreg::FLG_RESET) || (s.t_brr_header & 3) == 1) {
        x.mode = HW_RELEASE;
        x.env = 0;
    }
    if (s.poll) {
        // KOFF first, then KON.
        if (s.koff_latched & bit) {
            if (x.mode != HW_RELEASE)
                KelKeyOffSeen(v);
            x.mode = HW_RELEASE;
            KelHwDspKeyedOff |= bit;
        }
        if (s.kon_latched & bit) {
            KelKeyOnSeen(v);
            KelHwDspKeyedOn |= bit;
            x.delay = HW_KON_DELAY;
            x.mode = HW_ATTACK;
        }
    }
    if (!x.delay)
        HwEnvelopeStep(&x, s.t_adsr1, voice_regs(v), s.fired);
    x.out = out;
    s.t_output = out;
}

// One channel's share of the mix: main (unless masked) and echo sums.
HW_STAGE void mix(int v, int ch)
{
    HwDspState &s = HwDsp;
    const uint8_t bit = uint8_t(1u << v);
    const int32_t amp = (s.t_output * hw_s8(voice_regs(v)[ch ? dspreg::VOLR : dspreg::VOLL])) >> 7;
    KelHwDspVoiceOut[v][ch] = amp;
    // Adding 0 to a sum in range leaves it as it is.
    if (!amp)
        return;
    if (KelHwDspVoiceOutputMask & bit)
        s.main_sum[ch] = mix_add(s.main_sum[ch], amp);
    if (s.eon & bit)
        s.echo_sum[ch] = mix_add(s.echo_sum[ch], amp);
}

// S4: BRR decoding and the block's end, the position, the left mix.
HW_STAGE void s4(int v)
{
    HwDspState &s = HwDsp;
    HwVoice &x = s.voice[v];
    s.t_looped = 0;
    if (x.pos >= 0x4000)
        s.t_looped = uint8_t(HwBrrDecode(&x, s.t_brr_header, s.t_brr_byte, s.t_brr_next_addr));
    const int32_t p = (x.pos & 0x3FFF) + s.t_pitch;
    x.pos = p > 0x7FFF ? 0x7FFF : p;
    mix(v, 0);
}

// S5: the right mix; ENDX into its buffer, with this voice's end, cleared
// for a voice keyed in this sample.
HW_STAGE void s5(int v)
{
    HwDspState &s = HwDsp;
    const uint8_t bit = uint8_t(1u << v);
    mix(v, 1);
    uint8_t endx = uint8_t(APU.DSPRAM[dspreg::ENDX] | (s.t_looped ? bit : 0));
    if (s.voice[v].delay == HW_KON_DELAY)
        endx &= uint8_t(~bit);
    s.t_endx_buf = endx;
}

// S6: OUTX into its buffer.
HW_STAGE void s6(int v)
{
    HwDspState &s = HwDsp;
    s.t_outx_buf = uint8_t(s.t_output >> 8);
    s.t_outx_reg = dspreg::voice(v, dspreg::OUTX);
}

// S7: ENDX from its buffer; ENVX into its buffer.
HW_STAGE void s7(int v)
{
    HwDspState &s = HwDsp;
    APU.DSPRAM[dspreg::ENDX] = s.t_endx_buf;
    s.t_envx_buf = s.voice[v].envx;
    s.t_envx_reg = dspreg::voice(v, dspreg::ENVX);
}

// S8: VxOUTX from its buffer.
HW_STAGE void s8(int v)
{
    voice_regs(v)[dspreg::OUTX] = HwDsp.t_outx_buf;
}

// S9: VxENVX from its buffer.
HW_STAGE void s9(int v)
{
    voice_regs(v)[dspreg::ENVX] = HwDsp.t_envx_buf;
}

} // namespace hw_stage
