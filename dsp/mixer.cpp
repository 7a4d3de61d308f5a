#include "dsp/sound_internal.h"

#include "apu/apu.h"

#include <cstring>

int32_t MixBuffer[MIX_BUFFER_SIZE];
int32_t EchoBuffer[MIX_BUFFER_SIZE];
int32_t DummyEchoBuffer[MIX_BUFFER_SIZE];
int32_t wave[MIX_BUFFER_SIZE];

// Interpolation increments can exceed 32 bits before the division.
static inline int32_t interp_of(int32_t d, uint32_t frac)
{
    return int32_t(div65536(int64_t(d) * int64_t(frac)));
}

void MixStereo(int count)
{
    const uint32_t pmask = uint32_t(SoundData.pitch_mod_mask) & ~uint32_t(APU.DSPRAM[0x3D]);
    const bool interpolate = Settings.interpolate;

    for (int J = 0; J < 8; J++) {
        Channel *ch = &SoundData.voices[J];
        if (ch->env_state == ENV_SILENT)
            continue;

        const uint32_t freq0 = uint32_t(double(ch->step) * 0.985);
        const bool mod = (pmask >> J) & 1;
        const bool feeds_next = (pmask >> (J + 1)) & 1;
        const bool noise = ch->source_kind == SOURCE_NOISE;
        // Neither buffer overlaps the voice record, so its fields can stay
        // in registers across the stores.
        int32_t *__restrict mix = MixBuffer;
        int32_t *__restrict echo = ch->echo_target ? ch->echo_target : DummyEchoBuffer;

        if (ch->decode_pending) {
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

        int32_t VL = scale128(ch->cur_sample, ch->level_left);
        int32_t VR = scale128(ch->cur_sample, ch->level_right);

        for (int i = 0; i < count; i += 2) {
            const int f = i >> 1;
            uint32_t freq = freq0;
            if (mod)
                freq = (((uint32_t(wave[f]) + 0x800000u) >> 16) * freq0) >> 7;

            // Envelope: one add and compare unless a step is due.
            const uint32_t esum = ch->env_accum + ch->env_rate;
            if (esum <= 0xFFFF) {
                ch->env_accum = esum;
            } else {
                if (EnvelopeStep(J, ch) == ENV_STEP_ENDED)
                    break;
                VL = scale128(ch->cur_sample, ch->level_left);
                VR = scale128(ch->cur_sample, ch->level_right);
            }

            const uint32_t sum = ch->step_frac + freq;
            if (sum <= 0xFFFF) {
                ch->step_frac = sum;
                if (ch->interp_step != 0) {
                    ch->cur_sample = int16_t(clamp16(ch->cur_sample + ch->interp_step));
                    VL = scale128(ch->cur_sample, ch->level_left);
                    VR = scale128(ch->cur_sample, ch->level_right);
                }
            } else {
                const uint32_t n = sum >> 16;
                ch->step_frac = sum & 0xFFFF;
                ch->block_pos += n;
                ch->cur_sample = ch->lookahead;
                if (!AdvanceBlock(J, ch))
                    break;
                if (!noise) {
                    if (interpolate && freq <= 0xFFFF && !mod) {
                        const int32_t d = ch->lookahead - ch->cur_sample;
                        ch->interp_step = interp_of(d, freq);
                        ch->cur_sample = int16_t(ch->cur_sample + interp_of(d, ch->step_frac));
                    } else {
                        ch->interp_step = 0;
                    }
                } else {
                    uint32_t lfsr = uint32_t(so.noise_lfsr);
                    for (uint32_t k = 0; k < n; k++) {
                        lfsr <<= 1;
                        if (lfsr & 0x80000000u)
                            lfsr ^= 0x40001;
                    }
                    so.noise_lfsr = int32_t(lfsr);
                    ch->cur_sample = int16_t(int32_t(lfsr << 17) >> 17);
                    ch->interp_step = 0;
                }
                VL = scale128(ch->cur_sample, ch->level_left);
                VR = scale128(ch->cur_sample, ch->level_right);
            }

            if (feeds_next)
                wave[f] = ch->cur_sample * ch->env_level;

            mix[i] += VL;
            mix[i + 1] += VR;
            // The dummy target is never cleared, so let it wrap.
            echo[i] = wadd(echo[i], VL);
            echo[i + 1] = wadd(echo[i + 1], VR);
        }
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
    MixStereo(count);

    if (SoundData.echo_active != 0 && SoundData.echo_length != 0) {
        MixEchoOutput(buffer, count);
        return;
    }
    const int32_t *vol = SoundData.main_vol;
    for (int i = 0; i < count; i++)
        buffer[i] = int16_t(clamp16(div128(wmul(MixBuffer[i], vol[i & 1]))));
}
