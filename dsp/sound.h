// Synthesiser: eight register-driven voices with envelopes, BRR samples,
// noise, pitch modulation, echo with an 8-tap FIR filter, and the mixer.
// Everything here is driven from one thread at a time.
#pragma once

#include <cstdint>

// Envelope states; the value also indexes the steps table.
enum {
    ENV_SILENT = 0,
    ENV_ATTACK = 1,
    ENV_DECAY = 2,
    ENV_SUSTAIN = 3,
    ENV_RELEASE = 4,
    ENV_DIRECT = 5,
    ENV_INCREASE = 6,
    ENV_BENT = 7,
    ENV_DECREASE = 8,
    ENV_EXP_DECREASE = 9,
};

// Envelope modes (env_mode); 5..9 equal the state they put a voice in.
enum {
    MODE_NONE = 0,
    MODE_ADSR = 1,
    MODE_RELEASE = 4,
    MODE_GAIN_DIRECT = 5,
    MODE_INCREASE_LINEAR = 6,
    MODE_INCREASE_BENT = 7,
    MODE_DECREASE_LINEAR = 8,
    MODE_DECREASE_EXP = 9,
};

enum { SOURCE_SAMPLE = 0, SOURCE_NOISE = 1 };

// block_pos once a non-looping sample has played its last block.
enum : uint32_t { BLOCK_END_MARKER = 0xFFFFFF };

struct Channel {
    int32_t env_state;
    int32_t source_kind;
    int16_t vol_left;
    int16_t vol_right;
    uint32_t pitch_hz;
    uint32_t step;       // 16.16 source samples per output frame
    uint32_t step_frac;  // 0..0xFFFF
    bool loop_flag;
    int32_t env_level;   // 0..127
    int16_t level_left;
    int16_t level_right;
    int16_t env_target;
    uint32_t env_accum;  // 16.16
    uint32_t env_rate;
    uint32_t attack_ms;
    uint32_t decay_ms;
    uint32_t sustain_ms;
    uint32_t sustain_level; // 1..8 eighths
    int16_t cur_sample;
    int16_t block_samples[16];
    uint16_t source_number;
    bool end_block;
    bool decode_pending;
    uint32_t brr_addr;
    uint32_t block_pos;
    int32_t *echo_target;
    int32_t env_mode;
    int32_t env_fine;    // 8.24
    int16_t lookahead;
    int32_t interp_step;
    int32_t brr_history[2]; // newest first
};

struct SSoundData {
    int16_t main_vol_left;
    int16_t main_vol_right;
    int16_t echo_vol_left;
    int16_t echo_vol_right;
    int32_t echo_active;
    int32_t echo_fb;
    int32_t echo_pos;
    int32_t echo_length;
    int32_t echo_writes_on;
    int32_t echo_voices;
    int32_t pitch_mod_mask;
    Channel voices[8];
    bool fir_passthrough;
    int32_t main_vol[2];
    int32_t echo_vol[2];
    int32_t noise_hz;
};

struct SSoundOutput {
    int32_t output_rate;
    int32_t batch_bytes;
    int32_t noise_lfsr;
    bool muted;
};

struct SSoundSettings {
    bool interpolate;
    bool echo_off;
};

extern SSoundData SoundData;
extern SSoundOutput so;
extern SSoundSettings Settings;

extern const int32_t NoiseFreq[32];

// Voices (voice numbers 0..7; the caller guarantees the range).
void KelAPUSetEndOfSample(int voice, Channel *ch);
void KelAPUSetEndX(int voice);
void KelSetSoundVolume(int voice, int16_t left, int16_t right);
void KelSetMasterVolume(int16_t left, int16_t right);
void KelSetEchoVolume(int16_t left, int16_t right);
// Pitch value: (14-bit pitch register) * 8.
void KelSetSoundHertz(int voice, int hz);
void KelSetSoundFrequency(int voice, int hz);
void KelSetSoundType(int voice, int kind);
void KelSetFrequencyModulationEnable(uint8_t mask);

// Envelope generator. Times in milliseconds, 0xFFFFFFFF = never.
void KelSetEnvRate(Channel *ch, uint32_t rate, int target);
void KelSetEnvelopeRate(int voice, uint32_t rate, int target);
void KelSetSoundADSR(int voice, uint32_t attack, uint32_t decay, uint32_t sustain, int sustain_level);
void KelSetEnvelopeHeight(int voice, int level);
int KelGetEnvelopeHeight(int voice);
bool KelSetSoundMode(int voice, int mode);
void KelPlaySample(int voice);       // key-on
// The key-on's envelope again from the registers as they are now (the
// sample's position is left alone): for envelope registers that arrive
// before the console's DSP would have taken the key-on.
void KelRestartEnvelope(int voice);
void KelSetSoundKeyOff(int voice);   // key-off
void KelFixEnvelope(int voice, uint8_t gain, uint8_t adsr1, uint8_t adsr2);

// Echo and FIR filter.
void KelSetEchoEnable(uint8_t mask);
void KelSetEchoDelay(int delay);
void KelSetEchoWriteEnable(uint8_t on);
void KelSetEchoFeedback(int value);
void KelSetFilterCoefficient(int tap, int value);

// Reset and output rate.
void KelResetSound(bool full);
// The power-up reset of the whole unit: KelResetAPU (apu/reset.h), then the
// synthesiser completely and echo off for every voice.
void KelResetUnit();
void KelSetPlaybackRate(uint32_t rate);
bool KelSetSoundMute(bool on); // returns the previous value
void KelFixSoundAfterSnapshotLoad();

// One batch: count interleaved left/right 16-bit values (even, <= 16384).
void KelMixSamples(int16_t *buffer, int count);

// Voice v is heard while bit v is set; a voice left out keeps running (its
// envelope, ENDX, echo input and access marks go on) and only its dry
// contribution to the output is dropped. All voices are heard by default.
extern uint8_t KelVoiceOutputMask;
// Sets the mask of this synthesiser and of the hardware-faithful one.
void KelSetVoiceOutputMask(uint8_t mask);
// While on, every batch keeps each voice's dry values apart for
// KelVoiceStems. The output stays the same to the bit.
void KelCaptureVoiceOutput(bool on);
// Splits the batch just mixed (out, count values) into nine stems of count
// values each, stem-major: voices 0..7 after the main volume, then the rest
// of the output (echo return). Summed they give out exactly wherever
// neither out nor a stem clips; a voice left out has a silent stem.
void KelVoiceStems(const int16_t *out, int count, int16_t *stems);
