/*
 * Checks the envelope of a single voice: how long times become step rates, how the states follow
 * one another, and which changes a voice refuses. Tests put DSP register values in place, key
 * voice 0 on, then call EnvelopeStep directly, so no samples are mixed and one call stands for one
 * output frame. They usually overwrite the computed rate with 0x10000, which makes each call
 * exactly one envelope step and lets steps be counted. The voice lives in the global SoundData, so
 * fields written by a test are what the synthesiser reads next, and SetUp resets that state before
 * each test.
 */
#include "dsp_fixture.h"

namespace {

struct EnvelopeTest : ::testing::Test {
    void SetUp() override
    {
        dsp_fresh();
        set_dir_entry(0, FIX_SAMPLES, FIX_SAMPLES);
        // Header 0x03 sets the BRR end and loop bits, and the directory entry loops back to the
        // same block, so the silent source never runs out and a voice ends only through its
        // envelope.
        put_flat_block(FIX_SAMPLES, 0x03, 0);
    }
    Channel &ch(int v = 0) { return SoundData.voices[v]; }

    // Key-on of voice 0 in ADSR mode.
    void key_on_adsr(uint8_t adsr1, uint8_t adsr2)
    {
        // The registers must be filled before KelPlaySample, which picks the envelope from them.
        // Bit 7 of adsr1 has to be set by the caller; with it clear, GAIN would be used instead.
        APU.DSPRAM[0x05] = adsr1;
        APU.DSPRAM[0x06] = adsr2;
        APU.DSPRAM[0x07] = 0;
        KelSetSoundVolume(0, 127, 127);
        KelPlaySample(0);
    }
};

// expected is a 16.16 count of envelope steps per output frame: steps * 65536000 / (ms *
// output_rate), rounded down. Release over 8 ms at 32000 Hz gives 128 * 65536000 / 256000 = 32768,
// half a step per frame.
struct RateCase {
    int state;
    uint32_t ms;
    int32_t output_rate;
    uint32_t expected;
};

TEST_F(EnvelopeTest, RateIsStepsOverTimeAtTheOutputRate)
{
    const RateCase cases[] = {
        {ENV_RELEASE, 8, 44100, 23777},
        {ENV_ATTACK, 4100, 44100, 23},       // 64 * 65536000 / (4100 * 44100)
        {ENV_DECAY, 1200, 44100, 766},
        {ENV_BENT, 2, 44100, 40867},
        {ENV_SILENT, 1000, 44100, 0},        // steps[0] is 0
        {ENV_SUSTAIN, 0xFFFFFFFF, 44100, 0}, // never
        {ENV_SUSTAIN, 0, 44100, 0},
        {ENV_RELEASE, 8, 0, 0},
        {ENV_RELEASE, 8, 32000, 32768},
        // The denominator is a wrapping 32-bit product: 0x7FFFFFFF * 44100
        // is 2^32 - 44100, so this "slowest" decrease still moves.
        {ENV_EXP_DECREASE, 0x7FFFFFFF, 44100, 9},
    };
    for (const RateCase &c : cases) {
        so.output_rate = c.output_rate;
        Channel v{};
        v.env_state = c.state;
        // A non-zero start value shows that the cases expecting 0 really store it. The target must
        // be stored even then.
        v.env_rate = 12345;
        KelSetEnvRate(&v, c.ms, 77);
        EXPECT_EQ(v.env_rate, c.expected) << "state " << c.state << " ms " << c.ms << " rate " << c.output_rate;
        EXPECT_EQ(v.env_target, 77);
    }
}

TEST_F(EnvelopeTest, AttackReaches127AndSwitchesToDecayInTheSameFrame)
{
    key_on_adsr(0x80 | (2 << 4) | 0x0E, 3 << 5); // attack 6 ms, decay 440 ms, SL 3
    ASSERT_EQ(ch().env_state, ENV_ATTACK);
    ASSERT_EQ(ch().env_level, 0);
    EXPECT_EQ(ch().env_rate, uint32_t(64LL * 65536000 / (6 * 44100)));

    ch().env_rate = 0x10000; // one step per frame
    for (int k = 1; k <= 62; k++) {
        ASSERT_EQ(EnvelopeStep(0, &ch()), ENV_STEP_TAKEN);
        ASSERT_EQ(ch().env_level, 2 * k);
        ASSERT_EQ(ch().env_state, ENV_ATTACK);
    }
    // The 62nd step left the level at 124. The 63rd would make 126, yet the attack finishes there
    // and the level is set to 127, with the fine level kept in step as level << 24.
    EXPECT_EQ(EnvelopeStep(0, &ch()), ENV_STEP_TAKEN);
    EXPECT_EQ(ch().env_level, 127);
    EXPECT_EQ(ch().env_fine, 127 << 24);
    EXPECT_EQ(ch().env_state, ENV_DECAY);
    // Sustain level 3 means 4/8 of full scale: 508 >> 3 = 63.
    EXPECT_EQ(ch().env_target, (127 * 4) >> 3);
    EXPECT_EQ(ch().env_rate, uint32_t(619LL * 65536000 / (440 * 44100)));
    EXPECT_EQ(ch().level_left, 127 * 127 / 128);
}

TEST_F(EnvelopeTest, AttackWithSustainLevel8GoesStraightToSustain)
{
    // Sustain level field 7 means 8/8 of 127, which is the peak itself, so there is nothing to
    // decay. Sustain index 0x1F is 18 ms.
    key_on_adsr(0x80 | 0x0E, (7 << 5) | 0x1F);
    ch().env_rate = 0x10000 * 63; // all 63 steps in one frame
    EXPECT_EQ(EnvelopeStep(0, &ch()), ENV_STEP_TAKEN);
    EXPECT_EQ(ch().env_level, 127);
    EXPECT_EQ(ch().env_state, ENV_SUSTAIN);
    EXPECT_EQ(ch().env_rate, uint32_t(619LL * 65536000 / (18 * 44100)));
}

TEST_F(EnvelopeTest, KeyOnWithoutAttackTimeSkipsAttack)
{
    // Attack index 15 is passed as time 0.
    key_on_adsr(0x8F, 2 << 5);
    EXPECT_EQ(ch().attack_ms, 0u);
    EXPECT_EQ(ch().env_state, ENV_DECAY);
    EXPECT_EQ(ch().env_level, 127);
    EXPECT_EQ(ch().env_fine, 127 << 24);
    // Field 2 gives (127 * 3) >> 3 = 47.
    EXPECT_EQ(ch().env_target, 47);

    key_on_adsr(0x8F, (7 << 5) | 0x03);
    EXPECT_EQ(ch().env_state, ENV_SUSTAIN);
    EXPECT_EQ(ch().env_level, 127);
    EXPECT_EQ(ch().env_rate, uint32_t(619LL * 65536000 / (24000ULL * 44100)));
}

TEST_F(EnvelopeTest, DecayEndsAtTheSustainTarget)
{
    // Each target is (127 * (sl + 1)) >> 3. Field 7 is left out because it skips decay.
    const int targets[7] = {15, 31, 47, 63, 79, 95, 111};
    for (int sl = 0; sl < 7; sl++) {
        key_on_adsr(0x8F, uint8_t(sl << 5) | 0x01); // sustain time 38000 ms
        ASSERT_EQ(ch().env_state, ENV_DECAY) << sl;
        ASSERT_EQ(ch().env_target, targets[sl]);
        ch().env_rate = 0x10000;
        int prev = ch().env_level;
        while (ch().env_state == ENV_DECAY) {
            prev = ch().env_level;
            ASSERT_EQ(EnvelopeStep(0, &ch()), ENV_STEP_TAKEN);
        }
        // The last decay step must start above the target and finish at or below it, so the state
        // changes neither early nor late.
        EXPECT_GT(prev, targets[sl]) << sl;
        EXPECT_LE(ch().env_level, targets[sl]) << sl;
        EXPECT_EQ(ch().env_state, ENV_SUSTAIN) << sl;
        EXPECT_EQ(ch().env_rate, uint32_t(619LL * 65536000 / (38000ULL * 44100))) << sl;
    }
}

TEST_F(EnvelopeTest, ReleaseRuns254StepsFrom127WhateverTheRegistersSay)
{
    key_on_adsr(0x8F, 0xE0 | 0x00); // sustain forever at 127
    ASSERT_EQ(ch().env_level, 127);
    KelSetSoundKeyOff(0);
    EXPECT_EQ(ch().env_state, ENV_RELEASE);
    EXPECT_EQ(ch().env_mode, MODE_RELEASE);
    EXPECT_EQ(ch().env_rate, 23777u);

    // Envelope register writes are refused during release.
    KelFixEnvelope(0, 0x40, 0x00, 0x00);
    KelFixEnvelope(0, 0xC0 | 0x1F, 0x00, 0x00);
    KelFixEnvelope(0, 0x00, 0x8F, 0xE0);
    EXPECT_EQ(ch().env_state, ENV_RELEASE);
    EXPECT_EQ(ch().env_level, 127);
    EXPECT_EQ(ch().env_rate, 23777u);

    // Register 0x7C holds one end flag per voice. Clearing it first proves that the final step
    // sets bit 0.
    APU.DSPRAM[0x7C] = 0;
    ch().env_rate = 0x10000;
    int taken = 0;
    int r;
    while ((r = EnvelopeStep(0, &ch())) == ENV_STEP_TAKEN)
        taken++;
    EXPECT_EQ(r, ENV_STEP_ENDED);
    // The step that ends the voice returns ENV_STEP_ENDED and is not counted in taken. 127 levels
    // over 254 steps is half a level per step.
    EXPECT_EQ(taken + 1, 254);
    EXPECT_EQ(ch().env_state, ENV_SILENT);
    EXPECT_EQ(APU.DSPRAM[0x7C], 0x01);
}

TEST_F(EnvelopeTest, FallingStatesEndTheVoiceAtLevelZero)
{
    struct Case {
        const char *name;
        uint8_t adsr1, adsr2, gain; // GAIN written after a key-on at 127
        int state;
        int steps_to_end;
    };
    // From 127: linear steps of 2, or x 255/256 until the level is 0.
    const Case cases[] = {
        {"linear decrease", 0x00, 0x00, 0x80 | 0x1F, ENV_DECREASE, 64},
        {"exponential decrease", 0x00, 0x00, 0xA0 | 0x1F, ENV_EXP_DECREASE, 1238},
        {"sustain", 0x8F, 0xE0 | 0x1F, 0x00, ENV_SUSTAIN, 1238},
    };
    for (const Case &c : cases) {
        APU.DSPRAM[0x05] = c.adsr1;
        APU.DSPRAM[0x06] = c.adsr2;
        APU.DSPRAM[0x07] = 0x7F;
        KelSetSoundVolume(0, 127, 127);
        KelPlaySample(0);
        ASSERT_EQ(ch().env_level, 127) << c.name;
        // A gain of 0 marks the case whose key-on already lands in the wanted state: sustain level
        // field 7 with no attack time.
        if (c.gain != 0)
            KelFixEnvelope(0, c.gain, c.adsr1, c.adsr2);
        ASSERT_EQ(ch().env_state, c.state) << c.name;
        ASSERT_NE(ch().env_rate, 0u) << c.name;

        APU.DSPRAM[0x7C] = 0;
        ch().env_rate = 0x10000;
        int n = 0;
        int r;
        // The bound on n stops an envelope that never falls; r is then still ENV_STEP_TAKEN and
        // the check below fails.
        while ((r = EnvelopeStep(0, &ch())) == ENV_STEP_TAKEN && n < 5000) {
            ASSERT_GT(ch().env_level, 0) << c.name;
            n++;
        }
        EXPECT_EQ(r, ENV_STEP_ENDED) << c.name;
        EXPECT_EQ(n + 1, c.steps_to_end) << c.name;
        EXPECT_EQ(ch().env_state, ENV_SILENT) << c.name;
        EXPECT_EQ(APU.DSPRAM[0x7C], 0x01) << c.name;
    }
}

TEST_F(EnvelopeTest, KeyOffOfASilentVoiceChangesNothing)
{
    // Arbitrary non-zero values, so that a key-off which cleared or restarted anything would show
    // in the comparison.
    ch().env_level = 55;
    ch().env_rate = 99;
    ch().env_mode = MODE_ADSR;
    const Channel before = ch();
    KelSetSoundKeyOff(0);
    EXPECT_EQ(std::memcmp(&before, &ch(), sizeof before), 0);
}

TEST_F(EnvelopeTest, EnvelopeHeightOfASilentVoiceReadsZero)
{
    key_on_adsr(0x8F, 0xE0);
    EXPECT_EQ(KelGetEnvelopeHeight(0), 127);
    KelAPUSetEndOfSample(0, &ch());
    // Ending the voice leaves the old level in the field, so the height reported must depend on
    // the state and not on env_level alone.
    EXPECT_EQ(ch().env_level, 127);
    EXPECT_EQ(KelGetEnvelopeHeight(0), 0);
}

TEST_F(EnvelopeTest, ModeChangesFollowTheCurrentMode)
{
    struct Case {
        int from;
        int mode;
        bool accepted;
        int after;
    };
    const Case cases[] = {
        {MODE_NONE, MODE_ADSR, true, MODE_ADSR},
        {MODE_ADSR, MODE_ADSR, true, MODE_ADSR},
        {MODE_GAIN_DIRECT, MODE_ADSR, false, MODE_GAIN_DIRECT},
        {MODE_RELEASE, MODE_ADSR, false, MODE_RELEASE},
        {MODE_ADSR, MODE_DECREASE_EXP, true, MODE_DECREASE_EXP},
        {MODE_NONE, MODE_GAIN_DIRECT, true, MODE_GAIN_DIRECT},
        {MODE_RELEASE, MODE_INCREASE_LINEAR, false, MODE_RELEASE},
        {MODE_ADSR, MODE_RELEASE, true, MODE_RELEASE},
        {MODE_NONE, MODE_RELEASE, false, MODE_NONE},
        {MODE_ADSR, 0, false, MODE_ADSR},
        {MODE_ADSR, 2, false, MODE_ADSR},
        {MODE_ADSR, 3, false, MODE_ADSR},
        {MODE_ADSR, 10, false, MODE_ADSR},
    };
    for (const Case &c : cases) {
        // A silent voice records an accepted mode but must not start sounding; a sustaining one
        // shows whether the state moves.
        for (int state : {ENV_SILENT, ENV_SUSTAIN}) {
            ch().env_mode = c.from;
            ch().env_state = state;
            EXPECT_EQ(KelSetSoundMode(0, c.mode), c.accepted) << c.from << "->" << c.mode;
            EXPECT_EQ(ch().env_mode, c.after) << c.from << "->" << c.mode;
            // Gain modes carry a sounding voice into their state at once.
            const bool moves = c.accepted && c.mode >= MODE_GAIN_DIRECT && state != ENV_SILENT;
            // The expected state is the mode number itself, so the gain modes and their envelope
            // states must keep equal values.
            EXPECT_EQ(ch().env_state, moves ? c.mode : state) << c.from << "->" << c.mode;
        }
    }
}

TEST_F(EnvelopeTest, IncreaseModesEndInDirectGainAt127)
{
    struct Case {
        uint8_t gain;
        int steps_to_top;
    };
    // Linear: 63 steps of 2. Bent line: 48 steps of 2 to 96, then 61 steps
    // of 127/256 to pass 125.
    const Case cases[] = {{0xC0 | 0x1F, 63}, {0xE0 | 0x1F, 48 + 61}};
    for (const Case &c : cases) {
        APU.DSPRAM[0x05] = 0;
        APU.DSPRAM[0x07] = c.gain;
        KelPlaySample(0);
        ASSERT_EQ(ch().env_level, 0);
        ch().env_rate = 0x10000;
        int n = 0;
        while (ch().env_state != ENV_DIRECT && n < 1000) {
            ASSERT_EQ(EnvelopeStep(0, &ch()), ENV_STEP_TAKEN);
            n++;
        }
        EXPECT_EQ(n, c.steps_to_top) << int(c.gain);
        EXPECT_EQ(ch().env_level, 127);
        EXPECT_EQ(ch().env_mode, MODE_GAIN_DIRECT);
        // A zero rate holds the voice at 127, since direct gain has no further steps to take.
        EXPECT_EQ(ch().env_rate, 0u);
    }
}

TEST_F(EnvelopeTest, DirectGainSetsTheLevelAndZeroHeightEndsOtherStates)
{
    APU.DSPRAM[0x07] = 0x40;
    KelSetSoundVolume(0, -128, 64);
    KelPlaySample(0);
    EXPECT_EQ(ch().env_state, ENV_DIRECT);
    EXPECT_EQ(ch().env_level, 0x40);
    // Volume is scaled by level / 128: -128 * 64 / 128 = -64 on the left and 64 * 64 / 128 = 32 on
    // the right.
    EXPECT_EQ(ch().level_left, -64);
    EXPECT_EQ(ch().level_right, 32);

    KelSetEnvelopeHeight(0, 0); // direct gain at 0 keeps sounding
    EXPECT_EQ(ch().env_state, ENV_DIRECT);

    APU.DSPRAM[0x07] = 0xC0 | 0x10;
    KelPlaySample(0);
    ASSERT_EQ(ch().env_state, ENV_INCREASE);
    // The level is already 0 just after this key-on; it is setting the height to 0 outside direct
    // gain that silences the voice.
    KelSetEnvelopeHeight(0, 0);
    EXPECT_EQ(ch().env_state, ENV_SILENT);
}

} // namespace
