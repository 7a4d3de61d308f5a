// The eight voices of one sample, in hardware order: directory and block
// fetches, pitch, key-on delay, interpolation or noise, envelope, decoding,
// mixing, and the ENDX/ENVX/OUTX updates.
#include "dsp/hw_envelope.h"
#include "dsp/hw_internal.h"
#include "spc/spc_instruments.h"

namespace {

inline int32_t mix_add(int32_t sum, int32_t amp) { return hw_clamp16(sum + amp); }

} // namespace

void HwVoicesRun(uint32_t fired)
{
    HwDspState &s = HwDsp;
    uint8_t *dsp = APU.DSPRAM;
    const bool poll = s.poll != 0;
    const bool soft_reset = (dsp[dspreg::FLG] & dspreg::FLG_RESET) != 0;
    const uint16_t dir_base = uint16_t(s.dir << 8);
    const int32_t noise = int16_t(uint16_t(s.noise << 1));
    uint8_t endx = dsp[dspreg::ENDX];
    const uint8_t mask = KelHwDspVoiceOutputMask;
    // Locals: the register and map stores below would otherwise make every
    // latch be reloaded for each voice.
    const uint8_t pmon = s.pmon, non = s.non, eon = s.eon;
    const uint8_t kon = poll ? s.kon_latched : 0, koff = poll ? s.koff_latched : 0;
    int32_t main_l = 0, main_r = 0, echo_l = 0, echo_r = 0;
    int32_t prev_out = 0;

    for (int vi = 0; vi < dspreg::VOICE_COUNT; vi++) {
        HwVoice *v = &s.voice[vi];
        uint8_t *regs = dsp + vi * dspreg::VOICE_STRIDE;
        const uint8_t bit = uint8_t(1u << vi);

        // Directory: the start word during key-on delay, else the loop word.
        const uint16_t entry = uint16_t(dir_base + regs[dspreg::SRCN] * 4 + (v->delay ? 0 : 2));
        const uint16_t dir_word = hw_fetch16(entry); // entries are 4-aligned in their page
        // Header and first byte of the pair, re-read every sample.
        uint8_t header = hw_fetch_sample(v->brr_addr);
        const uint8_t first = hw_fetch_sample(uint16_t(v->brr_addr + v->brr_offset));

        int32_t pitch = regs[dspreg::PL] | (regs[dspreg::PH] & 0x3F) << 8;
        if (pmon & bit)
            pitch += ((prev_out >> 5) * pitch) >> 10;

        if (v->delay) {
            if (v->delay == HW_KON_DELAY) {
                v->brr_addr = dir_word;
                v->brr_offset = 1;
                v->ring_idx = 0;
                header = 0;
                v->env_h = 0;
            }
            v->env = 0;
            v->delay--;
            // Three of the five samples decode one group each from P = $4000.
            v->pos = (v->delay & 3) ? 0x4000 : 0;
            pitch = 0;
        }

        int32_t out = 0;
        if (v->env) {
            int32_t sample;
            if (non & bit)
                sample = noise;
            else
                sample = hw_gauss(v->ring + v->ring_idx + (v->pos >> 12), (v->pos >> 4) & 0xFF);
            out = ((sample * v->env) >> 11) & ~1;
        }
        const uint8_t envx = uint8_t(v->env >> 4);

        // End without loop mutes from the start of the block; so does soft reset.
        if (soft_reset || (header & 3) == 1) {
            v->mode = HW_RELEASE;
            v->env = 0;
        }
        // Key events of a poll sample: KOFF first, then KON.
        if (koff & bit) {
            if (v->mode != HW_RELEASE)
                KelInstrumentKeyOff(vi);
            v->mode = HW_RELEASE;
        }
        const bool keyed = (kon & bit) != 0;
        if (keyed) {
            KelInstrumentKeyOn(vi);
            v->delay = HW_KON_DELAY;
            v->mode = HW_ATTACK;
        }
        if (!v->delay)
            HwEnvelopeStep(v, regs, fired);

        bool looped = false;
        if (v->pos >= 0x4000)
            looped = HwBrrDecode(v, header, first, dir_word) != 0;
        int32_t p = (v->pos & 0x3FFF) + pitch;
        v->pos = p > 0x7FFF ? 0x7FFF : p;

        const int32_t amp_l = (out * hw_s8(regs[dspreg::VOLL])) >> 7;
        const int32_t amp_r = (out * hw_s8(regs[dspreg::VOLR])) >> 7;
        KelHwDspVoiceOut[vi][0] = amp_l;
        KelHwDspVoiceOut[vi][1] = amp_r;
        if (mask & bit) {
            main_l = mix_add(main_l, amp_l);
            main_r = mix_add(main_r, amp_r);
        }
        if (eon & bit) {
            echo_l = mix_add(echo_l, amp_l);
            echo_r = mix_add(echo_r, amp_r);
        }

        if (looped)
            endx |= bit;
        if (keyed)
            endx &= uint8_t(~bit);
        regs[dspreg::OUTX] = uint8_t(out >> 8);
        regs[dspreg::ENVX] = envx;
        v->out = out;
        prev_out = out;
    }
    dsp[dspreg::ENDX] = endx;
    s.main_sum[0] = main_l;
    s.main_sum[1] = main_r;
    s.echo_sum[0] = echo_l;
    s.echo_sum[1] = echo_r;
}
