/*
 * Puts the synthesiser into a known state at power-up, on a change of output rate and after a
 * snapshot load. A reset writes the state in SoundData and so directly, while the other two paths
 * derive it again from the registers in APU.DSPRAM and from each voice's kept pitch_hz.
 */
#include "dsp/sound_internal.h"

#include "apu/apu.h"
#include "apu/registers.h"
#include "apu/reset.h"

void KelResetSound(bool full)
{
    for (int v = 0; v < 8; v++) {
        Channel *ch = &SoundData.voices[v];
        ch->env_state = ENV_SILENT;
        ch->env_mode = MODE_NONE;
        ch->source_kind = SOURCE_SAMPLE;
        ch->vol_left = 0;
        ch->vol_right = 0;
        ch->pitch_hz = 0;
        ch->step_frac = 0;
        ch->loop_flag = false;
        ch->env_target = 0;
        ch->env_accum = 0;
        ch->env_rate = 0;
        ch->env_level = 0;
        ch->env_fine = 0;
        ch->level_left = 0;
        ch->level_right = 0;
        ch->attack_ms = 0;
        ch->decay_ms = 0;
        ch->sustain_ms = 0;
        ch->sustain_level = 0;
    }
    SoundData.echo_pos = 0;
    SoundData.echo_fb = 0;
    // One rather than zero, since MixEchoOutput requires a nonzero length.
    SoundData.echo_length = 1;
    for (int k = 0; k < 8; k++)
        FilterTaps[k] = k == 0 ? 127 : 0;
    so.muted = true;
    so.noise_lfsr = 1;
    // A partial reset keeps the echo volumes and masks, the pitch modulation mask and noise_hz.
    if (full) {
        SoundData.echo_vol_left = 0;
        SoundData.echo_vol_right = 0;
        SoundData.echo_active = 0;
        SoundData.echo_writes_on = 0;
        SoundData.echo_voices = 0;
        SoundData.pitch_mod_mask = 0;
        SoundData.echo_vol[0] = 0;
        SoundData.echo_vol[1] = 0;
        SoundData.noise_hz = 0;
    }
    SoundData.main_vol_left = 127;
    SoundData.main_vol_right = 127;
    SoundData.main_vol[0] = 127;
    SoundData.main_vol[1] = 127;
    SoundData.fir_passthrough = true;
}

void KelSetPlaybackRate(uint32_t rate)
{
    // Stored first because KelSetSoundFrequency divides by it. A pitch_hz of 32768 gives a step of
    // 67108 at 32000 Hz and 44739 at 48000 Hz.
    so.output_rate = int32_t(rate);
    KelSetEchoDelay(APU.DSPRAM[dspreg::EDL] & dspreg::EDL_DELAY);
    for (int v = 0; v < dspreg::VOICE_COUNT; v++)
        KelSetSoundFrequency(v, int(SoundData.voices[v].pitch_hz));
}

bool KelSetSoundMute(bool on)
{
    const bool previous = so.muted;
    so.muted = on;
    return previous;
}

void KelFixSoundAfterSnapshotLoad()
{
    using namespace dspreg;
    const uint8_t *dsp = APU.DSPRAM;
    SoundData.echo_writes_on = (dsp[FLG] & FLG_ECHO_OFF) ? 0 : 1;
    KelSetEchoDelay(dsp[EDL] & EDL_DELAY);
    KelSetEchoFeedback(int8_t(dsp[EFB]));
    LoadFilterTaps();
    for (int v = 0; v < VOICE_COUNT; v++) {
        Channel *ch = &SoundData.voices[v];
        ch->decode_pending = true;
        KelSetSoundFrequency(v, int(ch->pitch_hz));
        ch->lookahead = 0;
        ch->interp_step = 0;
        // Rebuilds the 8.24 level from the whole one, so its fraction restarts at zero: 127
        // becomes 0x7F000000.
        ch->env_fine = int32_t(uint32_t(ch->env_level) << 24);
        ch->brr_history[0] = 0;
        ch->brr_history[1] = 0;
    }
    // The arrays repeat the left/right fields so that mixing code can index them by channel.
    SoundData.main_vol[0] = SoundData.main_vol_left;
    SoundData.main_vol[1] = SoundData.main_vol_right;
    SoundData.echo_vol[0] = SoundData.echo_vol_left;
    SoundData.echo_vol[1] = SoundData.echo_vol_right;
}

void KelResetUnit()
{
    KelResetAPU();
    KelResetSound(true);
    KelSetEchoEnable(0);
}
