#include "dsp/sound_internal.h"

#include "apu/apu.h"
#include "apu/registers.h"
#include "dsp/key_hooks.h"

namespace {
void key_not_seen(int) {}
} // namespace
void (*KelKeyOnSeen)(int voice) = key_not_seen;
void (*KelKeyOffSeen)(int voice) = key_not_seen;

using namespace dspreg;

// Envelope steps a state takes in one time of the rate tables, indexed by
// env_state; KelSetEnvRate turns them into a per-frame rate. Attack and the
// linear ramps: 64 steps of 2 levels span 0..127. Decay, sustain and the
// exponential decrease: 619 steps of x255/256 take 127 down to about 11
// (x0.089, -21 dB). Release: 128 steps of 1/256 of full scale. The bent
// line: 55. Silent and direct gain never step.
const int32_t steps[10] = {0, 64, 619, 619, 128, 1, 64, 55, 64, 619};

// Release runs 128 steps per 8 ms whatever ADSR or GAIN say, so a voice at
// full level is silent after some 16 ms.
enum { RELEASE_MS = 8 };

const uint32_t AttackRate[16] = {
    4100, 2600, 1500, 1000, 640, 380, 260, 160, 96, 64, 40, 24, 16, 10, 6, 1,
};

const uint32_t DecayRate[8] = {1200, 740, 440, 290, 180, 110, 74, 37};

const uint32_t SustainRate[32] = {
    0xFFFFFFFF, 38000, 28000, 24000, 19000, 14000, 12000, 9400, 7100, 5900, 4700,
    3500, 2900, 2400, 1800, 1500, 1200, 880, 740, 590, 440, 370, 290, 220,
    180, 150, 110, 92, 74, 55, 37, 18,
};

const uint32_t IncreaseRate[32] = {
    0xFFFFFFFF, 4100, 3100, 2600, 2000, 1500, 1300, 1000, 770, 640, 510,
    380, 320, 260, 190, 160, 130, 96, 80, 64, 48, 40, 32, 24,
    20, 16, 12, 10, 8, 6, 4, 2,
};

// GAIN's exponential decrease runs on the same times as ADSR's sustain (it
// takes them at half length, see KelFixEnvelope): one table, two names.
const uint32_t (&DecreaseRateExp)[32] = SustainRate;

static inline int32_t fine_of(int32_t level)
{
    return int32_t(uint32_t(level) << 24);
}

static inline void update_levels(Channel *ch)
{
    ch->level_left = scale128(ch->env_level, ch->vol_left);
    ch->level_right = scale128(ch->env_level, ch->vol_right);
}

void KelSetEnvRate(Channel *ch, uint32_t rate, int target)
{
    ch->env_target = int16_t(target);
    if (rate == 0xFFFFFFFF || rate == 0 || so.output_rate == 0) {
        ch->env_rate = 0;
        return;
    }
    // The product wraps at 32 bits; a wrapped zero would divide by zero.
    const uint32_t den = rate * uint32_t(so.output_rate);
    if (den == 0) {
        ch->env_rate = 0;
        return;
    }
    ch->env_rate = uint32_t((int64_t(steps[ch->env_state]) * 65536000) / int64_t(den));
}

void KelSetEnvelopeRate(int voice, uint32_t rate, int target)
{
    KelSetEnvRate(&SoundData.voices[voice], rate, target);
}

void KelSetSoundADSR(int voice, uint32_t attack, uint32_t decay, uint32_t sustain, int sustain_level)
{
    Channel *ch = &SoundData.voices[voice];
    ch->attack_ms = attack;
    ch->decay_ms = decay;
    ch->sustain_ms = sustain;
    ch->sustain_level = uint32_t(sustain_level + 1);
    switch (ch->env_state) {
    case ENV_ATTACK:
        KelSetEnvRate(ch, attack, 127);
        break;
    case ENV_DECAY:
        KelSetEnvRate(ch, decay, (127 * (sustain_level + 1)) >> 3);
        break;
    case ENV_SUSTAIN:
        KelSetEnvRate(ch, sustain, 0);
        break;
    default:
        break;
    }
}

void KelSetEnvelopeHeight(int voice, int level)
{
    Channel *ch = &SoundData.voices[voice];
    ch->env_fine = fine_of(level);
    ch->env_level = level;
    update_levels(ch);
    if (level == 0 && ch->env_state != ENV_SILENT && ch->env_state != ENV_DIRECT)
        KelAPUSetEndOfSample(voice, ch);
}

int KelGetEnvelopeHeight(int voice)
{
    const Channel *ch = &SoundData.voices[voice];
    return ch->env_state != ENV_SILENT ? ch->env_level : 0;
}

bool KelSetSoundMode(int voice, int mode)
{
    Channel *ch = &SoundData.voices[voice];
    switch (mode) {
    case MODE_ADSR:
        if (ch->env_mode != MODE_NONE && ch->env_mode != MODE_ADSR)
            return false;
        ch->env_mode = MODE_ADSR;
        return true;
    case MODE_RELEASE:
        if (ch->env_mode == MODE_NONE)
            return false;
        ch->env_mode = MODE_RELEASE;
        return true;
    case MODE_GAIN_DIRECT:
    case MODE_INCREASE_LINEAR:
    case MODE_INCREASE_BENT:
    case MODE_DECREASE_LINEAR:
    case MODE_DECREASE_EXP:
        if (ch->env_mode == MODE_RELEASE)
            return false;
        ch->env_mode = mode;
        if (ch->env_state != ENV_SILENT)
            ch->env_state = mode;
        return true;
    default:
        return false;
    }
}

// A key-on's envelope, from silence: the mode and times from the voice's
// registers, then the state it starts in.
static void start_envelope(int voice, Channel *ch, const uint8_t *regs)
{
    ch->env_fine = 0;
    ch->env_mode = MODE_NONE;
    ch->env_level = 0;
    ch->env_state = ENV_SILENT;
    // Silent here, so this only picks the mode and stores the times.
    KelFixEnvelope(voice, regs[GAIN], regs[ADSR1], regs[ADSR2]);
}

static void enter_envelope(int voice, Channel *ch, const uint8_t *regs)
{
    if (ch->env_mode == MODE_ADSR) {
        if (ch->attack_ms == 0) {
            if (ch->decay_ms == 0 || ch->sustain_level == 8) {
                ch->env_state = ENV_SUSTAIN;
                ch->env_level = int32_t(127 * ch->sustain_level) >> 3;
                KelSetEnvRate(ch, ch->sustain_ms, 0);
            } else {
                ch->env_state = ENV_DECAY;
                ch->env_level = 127;
                KelSetEnvRate(ch, ch->decay_ms, int32_t(127 * ch->sustain_level) >> 3);
            }
            update_levels(ch);
        } else {
            ch->env_state = ENV_ATTACK;
            ch->env_level = 0;
            ch->level_left = 0;
            ch->level_right = 0;
            KelSetEnvRate(ch, ch->attack_ms, 127);
        }
        ch->env_fine = fine_of(ch->env_level);
    } else if (ch->env_mode >= MODE_GAIN_DIRECT && ch->env_mode <= MODE_DECREASE_EXP) {
        ch->env_state = ch->env_mode;
    }

    // Again, now that the state is known, so every rate is right.
    KelFixEnvelope(voice, regs[GAIN], regs[ADSR1], regs[ADSR2]);
}

void KelRestartEnvelope(int voice)
{
    Channel *ch = &SoundData.voices[voice];
    const uint8_t *regs = APU.DSPRAM + voice * VOICE_STRIDE;
    start_envelope(voice, ch, regs);
    ch->env_accum = 0;
    enter_envelope(voice, ch, regs);
}

void KelPlaySample(int voice)
{
    Channel *ch = &SoundData.voices[voice];
    const uint8_t *dsp = APU.DSPRAM;
    const uint8_t *regs = dsp + voice * VOICE_STRIDE;

    start_envelope(voice, ch, regs);

    ch->source_number = regs[SRCN];
    ch->source_kind = (dsp[NON] >> voice) & 1;
    KelSetSoundFrequency(voice, int(ch->pitch_hz));

    ch->loop_flag = false;
    ch->decode_pending = true;
    ch->end_block = false;
    ch->brr_history[0] = 0;
    ch->brr_history[1] = 0;
    const uint16_t entry = uint16_t((dsp[DIR] << 8) + ch->source_number * 4);
    ch->brr_addr = uint32_t(IAPU.RAM[entry]) | uint32_t(IAPU.RAM[uint16_t(entry + 1)]) << 8;
    ch->block_pos = 0;
    ch->env_accum = 0;
    ch->lookahead = 0;
    ch->interp_step = 0;

    enter_envelope(voice, ch, regs);
    KelKeyOnSeen(voice);
}

void KelSetSoundKeyOff(int voice)
{
    Channel *ch = &SoundData.voices[voice];
    if (ch->env_state == ENV_SILENT)
        return;
    KelKeyOffSeen(voice);
    ch->env_mode = MODE_RELEASE;
    ch->env_state = ENV_RELEASE;
    KelSetEnvRate(ch, RELEASE_MS, 0);
}

// One step of 1/256 of full scale on the fine level, up (bent line above
// 94) or down (release), n times.
static void step_fine(Channel *ch, uint32_t sum, uint32_t n, bool up)
{
    const uint32_t delta = n * 0x7F0000u;
    ch->env_fine = int32_t(up ? uint32_t(ch->env_fine) + delta : uint32_t(ch->env_fine) - delta);
    ch->env_accum = sum & 0xFFFF;
    ch->env_level = ch->env_fine >> 24;
}

// Steps of 2 levels: attack and the linear ramps.
static void step_linear(Channel *ch, uint32_t sum, int32_t delta)
{
    ch->env_accum = sum & 0xFFFF;
    ch->env_level += delta;
    ch->env_fine = fine_of(ch->env_level);
}

// Steps of x255/256 for decay, sustain and the exponential decrease; decay
// hands over to sustain at its target. True when the voice ends.
static bool step_exponential(Channel *ch, uint32_t sum, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++)
        ch->env_fine = (ch->env_fine >> 8) * 255;
    ch->env_accum = sum & 0xFFFF;
    ch->env_level = ch->env_fine >> 24;
    if (ch->env_state != ENV_DECAY)
        return ch->env_level <= 0;
    if (ch->env_level > ch->env_target)
        return false;
    if (ch->env_level <= 0)
        return true;
    ch->env_state = ENV_SUSTAIN;
    KelSetEnvRate(ch, ch->sustain_ms, 0);
    return false;
}

// The n steps now due in the voice's state. True when the voice ends.
static bool take_steps(Channel *ch, uint32_t sum, uint32_t n)
{
    switch (ch->env_state) {
    case ENV_BENT:
        if (ch->env_level > 94) {
            step_fine(ch, sum, n, true);
            return false;
        }
        step_linear(ch, sum, int32_t(2 * n));
        return false;
    case ENV_ATTACK:
    case ENV_INCREASE:
        step_linear(ch, sum, int32_t(2 * n));
        return false;
    case ENV_DECREASE:
        step_linear(ch, sum, -int32_t(2 * n));
        return ch->env_level <= 0;
    case ENV_DECAY:
    case ENV_SUSTAIN:
    case ENV_EXP_DECREASE:
        return step_exponential(ch, sum, n);
    case ENV_RELEASE:
        step_fine(ch, sum, n, false);
        return ch->env_level <= 0;
    case ENV_DIRECT:
        ch->env_accum = sum;
        ch->env_target = 0;
        ch->env_rate = 0;
        return false;
    default:
        return false;
    }
}

// Past 125 the rising states stop at 127: attack moves on to decay (or
// straight to sustain at sustain level 8), the gain ramps hold as direct gain.
static void apply_ceiling(Channel *ch)
{
    if (ch->env_level <= 125)
        return;
    if (ch->env_state == ENV_ATTACK) {
        ch->env_level = 127;
        ch->env_fine = fine_of(127);
        if (ch->sustain_level != 8) {
            ch->env_state = ENV_DECAY;
            KelSetEnvRate(ch, ch->decay_ms, int32_t(127 * ch->sustain_level) >> 3);
        } else {
            ch->env_state = ENV_SUSTAIN;
            KelSetEnvRate(ch, ch->sustain_ms, 0);
        }
    } else if (ch->env_state == ENV_INCREASE || ch->env_state == ENV_BENT) {
        ch->env_level = 127;
        ch->env_fine = fine_of(127);
        ch->env_state = ENV_DIRECT;
        ch->env_mode = MODE_GAIN_DIRECT;
        ch->env_target = 0;
        ch->env_rate = 0;
    }
}

int EnvelopeStep(int voice, Channel *ch)
{
    const uint32_t sum = ch->env_accum + ch->env_rate;
    if (sum <= 0xFFFF) {
        ch->env_accum = sum;
        return ENV_STEP_NONE;
    }
    if (take_steps(ch, sum, sum >> 16)) {
        KelAPUSetEndOfSample(voice, ch);
        return ENV_STEP_ENDED;
    }
    apply_ceiling(ch);
    update_levels(ch);
    return ENV_STEP_TAKEN;
}

void KelFixEnvelope(int voice, uint8_t gain, uint8_t adsr1, uint8_t adsr2)
{
    if (adsr1 & ADSR1_ENABLE) {
        if (KelSetSoundMode(voice, MODE_ADSR)) {
            uint32_t attack = AttackRate[adsr1 & ADSR1_ATTACK];
            if (attack == 1)
                attack = 0;
            KelSetSoundADSR(voice, attack, DecayRate[(adsr1 & ADSR1_DECAY) >> 4],
                            SustainRate[adsr2 & ADSR2_SUSTAIN_RATE],
                            (adsr2 & ADSR2_SUSTAIN_LEVEL) >> 5);
        }
    } else if (gain & GAIN_MODE) {
        const int i = gain & GAIN_RATE;
        if (gain & GAIN_INCREASE) {
            const int mode = (gain & GAIN_CURVED) ? MODE_INCREASE_BENT : MODE_INCREASE_LINEAR;
            if (KelSetSoundMode(voice, mode))
                KelSetEnvelopeRate(voice, IncreaseRate[i], 127);
        } else {
            const int mode = (gain & GAIN_CURVED) ? MODE_DECREASE_EXP : MODE_DECREASE_LINEAR;
            const uint32_t time = mode == MODE_DECREASE_EXP ? DecreaseRateExp[i] / 2 : IncreaseRate[i];
            if (KelSetSoundMode(voice, mode))
                KelSetEnvelopeRate(voice, time, 0);
        }
    } else {
        if (KelSetSoundMode(voice, MODE_GAIN_DIRECT)) {
            KelSetEnvelopeRate(voice, 0, gain & GAIN_LEVEL);
            KelSetEnvelopeHeight(voice, gain & GAIN_LEVEL);
        }
    }
}
