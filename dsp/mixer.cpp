#include "dsp/sound_internal.h"

#include "apu/apu.h"
#include "apu/registers.h"

#include <cstring>

int32_t MixBuffer[MIX_BUFFER_SIZE];
int32_t EchoBuffer[MIX_BUFFER_SIZE];
int32_t DummyEchoBuffer[MIX_BUFFER_SIZE];
int32_t wave[MIX_BUFFER_SIZE];

namespace {

// Interpolation increments can exceed 32 bits before the division.
inline int32_t interp_of(int32_t d, uint32_t frac)
{
    return int32_t(div65536(int64_t(d) * int64_t(frac)));
}

// floor(x / d) for x < 2^16 through a reciprocal taken once: the estimate
// is exact or one short.
struct Divider {
    uint32_t d;
    uint64_t inv;
    explicit Divider(uint32_t divisor) : d(divisor), inv(divisor ? (uint64_t(1) << 32) / divisor : 0) {}
    uint32_t of(uint32_t x) const
    {
        uint32_t q = uint32_t((uint64_t(x) * inv) >> 32);
        if (uint64_t(q + 1) * d <= x)
            q++;
        return q;
    }
};

// The voice's output values, refreshed whenever its sample or levels move.
inline void refresh_levels(const Channel *ch, int32_t sample, int32_t &VL, int32_t &VR)
{
    VL = scale128(sample, ch->level_left);
    VR = scale128(sample, ch->level_right);
}

// The one noise generator, advanced by the n source samples a noise voice
// crossed; the voice plays its low 15 bits, sign-extended.
inline int16_t noise_step(uint32_t n)
{
    uint32_t lfsr = uint32_t(so.noise_lfsr);
    for (uint32_t k = 0; k < n; k++) {
        lfsr <<= 1;
        if (lfsr & 0x80000000u)
            lfsr ^= 0x40001;
    }
    so.noise_lfsr = int32_t(lfsr);
    return int16_t(int32_t(lfsr << 17) >> 17);
}

// First block after key-on or load: start on sample 0, look ahead to the
// sample the first frame's step reaches.
void start_voice(Channel *ch, uint32_t freq0, bool interpolate, bool mod)
{
    DecodeBlock(ch);
    ch->decode_pending = false;
    ch->cur_sample = ch->block_samples[0];
    uint32_t pos = freq0 >> 16;
    if (pos == 0)
        pos = 1;
    if (pos > 15)
        pos = 15;
    ch->block_pos = pos;
    ch->lookahead = ch->block_samples[pos];
    ch->interp_step = (interpolate && freq0 <= 0xFFFF && !mod)
        ? interp_of(ch->lookahead - ch->cur_sample, freq0)
        : 0;
}

// One voice through the batch. MOD: pitch-modulated by the previous voice.
// ECHO: the voice feeds the echo (otherwise its echo share, which nothing
// reads, is dropped). The hot fields live in locals and go back to the
// record around the rare calls that read or change them.
template <bool MOD, bool ECHO>
void mix_voice(int J, Channel *ch, uint32_t freq0, bool feeds_next, bool interpolate, int count)
{
    const bool noise = ch->source_kind == SOURCE_NOISE;
    // Neither buffer overlaps the voice record.
    int32_t *__restrict mix = VoiceMixTarget(J);
    int32_t *__restrict echo = ch->echo_target;
    int32_t *__restrict mod_wave = wave;

    uint32_t frac = ch->step_frac;
    uint32_t eacc = ch->env_accum;
    uint32_t erate = ch->env_rate;
    int32_t cur = ch->cur_sample;
    int32_t istep = ch->interp_step;
    int32_t la = ch->lookahead;
    int32_t VL, VR;
    refresh_levels(ch, cur, VL, VR);
    // Frames left before the next envelope step and the next source-sample
    // crossing, counted down instead of divided out at every crossing.
    // After a crossing the fraction is below the step, so the count is
    // either the whole-frame quotient or one less.
    constexpr uint32_t NEVER = 0xFFFFFFFFu;
    Divider env_div(erate);
    const auto env_frames = [&]() -> uint32_t {
        if (erate == 0)
            return NEVER;
        if (erate != env_div.d)
            env_div = Divider(erate);
        return eacc <= 0xFFFF ? env_div.of(0xFFFFu - eacc) : 0;
    };
    uint32_t env_left = 0, pos_left = 0, pos_whole = 0, pos_rest = 0;
    if (!MOD) {
        env_left = env_frames();
        if (freq0 == 0) {
            pos_left = NEVER;
        } else {
            pos_whole = 0xFFFFu / freq0;
            pos_rest = 0xFFFFu - pos_whole * freq0;
            pos_left = Divider(freq0).of(0xFFFFu - frac);
        }
    }

    for (int i = 0; i < count; i += 2) {
        if (!MOD) {
            // Frames before the next envelope step or source-sample
            // crossing change nothing but the two accumulators and, when
            // interpolating, the sample: run them in one go.
            uint32_t quiet = uint32_t(count - i) / 2;
            if (env_left < quiet)
                quiet = env_left;
            if (pos_left < quiet)
                quiet = pos_left;
            if (quiet != 0) {
                eacc += quiet * erate;
                frac += quiet * freq0;
                env_left -= quiet;
                pos_left -= quiet;
                const int stop = i + 2 * int(quiet);
                if (istep == 0) {
                    if (feeds_next) {
                        const int32_t w = cur * ch->env_level;
                        for (int k = i >> 1; k < (stop >> 1); k++)
                            mod_wave[k] = w;
                    }
                    for (; i < stop; i += 2) {
                        mix[i] += VL;
                        mix[i + 1] += VR;
                        if (ECHO) {
                            echo[i] += VL;
                            echo[i + 1] += VR;
                        }
                    }
                } else {
                    for (; i < stop; i += 2) {
                        cur = int16_t(clamp16(cur + istep));
                        refresh_levels(ch, cur, VL, VR);
                        if (feeds_next)
                            mod_wave[i >> 1] = cur * ch->env_level;
                        mix[i] += VL;
                        mix[i + 1] += VR;
                        if (ECHO) {
                            echo[i] += VL;
                            echo[i + 1] += VR;
                        }
                    }
                }
                if (i >= count)
                    break;
            }
        }
        const int f = i >> 1;
        uint32_t freq = freq0;
        if (MOD)
            freq = (((uint32_t(mod_wave[f]) + 0x800000u) >> 16) * freq0) >> 7;

        // Envelope: one add and compare unless a step is due.
        const uint32_t esum = eacc + erate;
        if (esum <= 0xFFFF) {
            eacc = esum;
            env_left--;
        } else {
            ch->env_accum = eacc;
            const int r = EnvelopeStep(J, ch);
            eacc = ch->env_accum;
            erate = ch->env_rate;
            if (r == ENV_STEP_ENDED)
                break;
            refresh_levels(ch, cur, VL, VR);
            if (!MOD)
                env_left = env_frames();
        }

        const uint32_t sum = frac + freq;
        if (sum <= 0xFFFF) {
            frac = sum;
            pos_left--;
            if (istep != 0) {
                cur = int16_t(clamp16(cur + istep));
                refresh_levels(ch, cur, VL, VR);
            }
        } else {
            const uint32_t n = sum >> 16;
            frac = sum & 0xFFFF;
            pos_left = frac <= pos_rest ? pos_whole : pos_whole - 1;
            const uint32_t pos = ch->block_pos + n;
            ch->block_pos = pos;
            cur = la;
            if (pos <= 15) {
                // Still inside the decoded block: the common case.
                la = ch->block_samples[pos];
            } else {
                ch->cur_sample = int16_t(cur);
                const bool alive = AdvanceBlock(J, ch);
                cur = ch->cur_sample;
                la = ch->lookahead;
                if (!alive)
                    break;
            }
            if (noise) {
                cur = noise_step(n);
                istep = 0;
            } else if (interpolate && freq <= 0xFFFF && !MOD) {
                const int32_t d = la - cur;
                istep = interp_of(d, freq);
                cur = int16_t(cur + interp_of(d, frac));
            } else {
                istep = 0;
            }
            refresh_levels(ch, cur, VL, VR);
        }

        if (feeds_next)
            mod_wave[f] = cur * ch->env_level;

        mix[i] += VL;
        mix[i + 1] += VR;
        if (ECHO) {
            echo[i] += VL;
            echo[i + 1] += VR;
        }
    }
    ch->step_frac = frac;
    ch->env_accum = eacc;
    ch->cur_sample = int16_t(cur);
    ch->interp_step = istep;
    ch->lookahead = int16_t(la);
}

} // namespace

void MixStereo(int count)
{
    // A noise voice is never pitch-modulated.
    const uint32_t pmask = uint32_t(SoundData.pitch_mod_mask) & ~uint32_t(APU.DSPRAM[dspreg::NON]);
    const bool interpolate = Settings.interpolate;

    for (int J = 0; J < dspreg::VOICE_COUNT; J++) {
        Channel *ch = &SoundData.voices[J];
        if (ch->env_state == ENV_SILENT)
            continue;

        const uint32_t freq0 = uint32_t(double(ch->step) * 0.985);
        const bool mod = (pmask >> J) & 1;
        const bool feeds_next = (pmask >> (J + 1)) & 1;
        const bool to_echo = ch->echo_target == EchoBuffer;
        if (ch->decode_pending)
            start_voice(ch, freq0, interpolate, mod);
        if (mod)
            to_echo ? mix_voice<true, true>(J, ch, freq0, feeds_next, interpolate, count)
                    : mix_voice<true, false>(J, ch, freq0, feeds_next, interpolate, count);
        else
            to_echo ? mix_voice<false, true>(J, ch, freq0, feeds_next, interpolate, count)
                    : mix_voice<false, false>(J, ch, freq0, feeds_next, interpolate, count);
    }
}

void KelMixSamples(int16_t *buffer, int count)
{
    if (so.muted) {
        std::memset(buffer, 0, size_t(count) * sizeof *buffer);
        return;
    }
    std::memset(MixBuffer, 0, size_t(count) * sizeof *MixBuffer);
    if (SoundData.echo_active != 0)
        std::memset(EchoBuffer, 0, size_t(count) * sizeof *EchoBuffer);
    PrepareVoiceMix(count);
    MixStereo(count);
    GatherVoiceMix(count);

    if (SoundData.echo_active != 0 && SoundData.echo_length != 0) {
        MixEchoOutput(buffer, count);
        return;
    }
    const int32_t vl = SoundData.main_vol[0], vr = SoundData.main_vol[1];
    for (int i = 0; i + 1 < count; i += 2) {
        buffer[i] = int16_t(clamp16(div128(wmul(MixBuffer[i], vl))));
        buffer[i + 1] = int16_t(clamp16(div128(wmul(MixBuffer[i + 1], vr))));
    }
    if (count & 1)
        buffer[count - 1] = int16_t(clamp16(div128(wmul(MixBuffer[count - 1], vl))));
}
