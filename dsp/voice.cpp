/*
 * Turns register-level settings into the values the mixer works with: levels, steps and masks in
 * SoundData. Setters store their input beside the derived value, so that a later change of
 * envelope, output rate or noise rate can derive it again.
 */
#include "dsp/sound_internal.h"

#include "apu/apu.h"
#include "apu/registers.h"
#include "apu/unit_state.h"

SSoundData SoundData;
SSoundOutput so;
SSoundSettings Settings;

const int32_t NoiseFreq[32] = {
    0, 16, 21, 25, 31, 42, 50, 63, 84, 100, 125, 167, 200, 250, 333, 400,
    500, 667, 800, 1000, 1300, 1600, 2000, 2700, 3200, 4000, 5300, 6400, 8000, 10700, 16000, 32000,
};

// Silences the voice and marks its end in ENDX. Its key-on, key-off and KeyedVoices bits go too,
// so no pending key event outlives the sample; voice 3 uses bit 0x08.
void KelAPUSetEndOfSample(int voice, Channel *ch)
{
    const uint8_t bit = uint8_t(1u << voice);
    ch->env_state = ENV_SILENT;
    ch->env_mode = MODE_NONE;
    APU.DSPRAM[dspreg::ENDX] |= bit;
    APU.DSPRAM[dspreg::KON] &= uint8_t(~bit);
    APU.DSPRAM[dspreg::KOF] &= uint8_t(~bit);
    APU.KeyedVoices &= uint8_t(~bit);
}

void KelAPUSetEndX(int voice)
{
    APU.DSPRAM[dspreg::ENDX] |= uint8_t(1u << voice);
}

void KelSetSoundVolume(int voice, int16_t left, int16_t right)
{
    Channel *ch = &SoundData.voices[voice];
    ch->vol_left = left;
    ch->vol_right = right;
    // Levels 127 and 127 give 16129 / 128 = 126, so full volume stays just below the input.
    ch->level_left = scale128(ch->env_level, left);
    ch->level_right = scale128(ch->env_level, right);
}

void KelSetMasterVolume(int16_t left, int16_t right)
{
    SoundData.main_vol_left = left;
    SoundData.main_vol_right = right;
    SoundData.main_vol[0] = left;
    SoundData.main_vol[1] = right;
}

void KelSetEchoVolume(int16_t left, int16_t right)
{
    SoundData.echo_vol_left = left;
    SoundData.echo_vol_right = right;
    SoundData.echo_vol[0] = left;
    SoundData.echo_vol[1] = right;
}

void KelSetSoundHertz(int voice, int hz)
{
    SoundData.voices[voice].pitch_hz = uint32_t(hz);
    KelSetSoundFrequency(voice, hz);
}

// pitch_hz counts PITCH x 8, so $1000 (one source sample per DSP sample,
// 32000 Hz) stands for 32768 Hz; the mixer scales every step by 0.985,
// which brings that down to about 32280 Hz. Voices play some 15 cents sharp
// of the hardware, and that tuning is the player's: keep both factors.
void KelSetSoundFrequency(int voice, int hz)
{
    // Without an output rate there is nothing to divide by; step stays as it was until
    // KelSetPlaybackRate computes it.
    if (so.output_rate == 0)
        return;
    Channel *ch = &SoundData.voices[voice];
    // Noise ignores the voice's pitch and takes its rate from FLG.
    if (ch->source_kind == SOURCE_NOISE)
        hz = NoiseFreq[APU.DSPRAM[dspreg::FLG] & dspreg::FLG_NOISE_RATE];
    // The product needs 64 bits: 32768 * 65536 is already 2^31.
    ch->step = uint32_t((int64_t(hz) * 65536) / so.output_rate);
}

void KelSetSoundType(int voice, int kind)
{
    SoundData.voices[voice].source_kind = kind;
}

void KelSetFrequencyModulationEnable(uint8_t mask)
{
    // Voice 0 has no voice before it to be modulated by, so its bit is dropped.
    SoundData.pitch_mod_mask = mask & 0xFE;
}

void kel_echo_regions(KelStateRegions &r);
void kel_hw_dsp_regions(KelStateRegions &r);

void KelDspStateRegions(KelStateRegions &r)
{
    r.of(SoundData);
    r.of(so);
    kel_echo_regions(r);
    kel_hw_dsp_regions(r);
}
