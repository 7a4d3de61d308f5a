#include "tools/demo/driver.h"

#include <string>

#include "apu/registers.h"

#include "tools/demo/samples.h"

using namespace dspreg;
using namespace ioreg;

namespace {

// Driver variables in the direct page.
enum : uint8_t {
    TICK = 0x00,      // tick within the step, 0..TICKS_PER_STEP-1
    STEP = 0x01,      // step within the bar, 0..15
    BAR = 0x02,       // song row
    TRANSPOSE = 0x03, // semitones, signed, read from port 0 every bar
    KON_MASK = 0x04,  // voices to key on at the end of this step
    KOF_MASK = 0x05,  // voices to key off
    EVENT = 0x06,
    VMASK = 0x07,     // bit of VOICE
    VOICE = 0x08,
    TICKS = 0x09,     // timer ticks still to handle
    CHORD_A = 0x0A,
    CHORD_B = 0x0B,
    MVOL = 0x0C,      // master volume while it fades in
    NOISE_DECAY = 0x0D, // GAIN the noise voice falls away with, 0 = none
    LEAD_PTR = 0x10,  // 16-bit pointers to this bar's patterns
    BASS_PTR = 0x12,
    DRUM_PTR = 0x14,
    VARS_END = 0xE0,
};

enum : uint8_t {
    MVOL_START = 0x18,
    MVOL_TARGET = 0x60,
    PAD_SWELL = 0xEF,  // bent-line increase, 160 ms
    PAD_FADE = 0xA9,   // exponential decrease, slow
    PAD_FADE_STEP = 3, // steps after a chord starts
};

// Noise voice sounds, 8 bytes each: FLG (noise clock), VOL(L), VOL(R), GAIN
// at the hit, GAIN one tick later.
enum { NOISE_SNARE = 0, NOISE_HAT = 1, NOISE_OPEN_HAT = 2 };
const uint8_t kNoiseSounds[3][8] = {
    {0x1C, 0x58, 0x50, 0x7F, 0xB6}, // 8 kHz, centre, exponential fall
    {0x1F, 0x20, 0x38, 0x50, 0x93}, // 32 kHz, right, quick linear fall
    {0x1E, 0x1C, 0x30, 0x48, 0xB4}, // 16 kHz, right, slower exponential fall
};

// Low-pass echo filter; the taps add up to 128 so the echo keeps its level
// at low frequencies and loses the highs on every repeat.
const uint8_t kFirTaps[8] = {40, 32, 22, 14, 10, 6, 4, 0};

std::string pattern_label(const char *track, size_t i)
{
    return std::string(track) + "_" + std::to_string(i);
}

// Two instructions: an immediate value into a DSP register.
void dsp_write(Emitter &e, uint8_t reg, uint8_t value)
{
    e.mov_dp_imm(DSPADDR, reg);
    e.mov_dp_imm(DSPDATA, value);
}

void emit_start(Emitter &e)
{
    e.label("start");
    e.clrp();
    e.mov_x_imm(0xEF);
    e.mov_sp_x();

    // Clear the driver's variables.
    e.mov_a_imm(0);
    e.mov_x_imm(0);
    e.label("clear_vars");
    e.mov_xinc_a();
    e.cmp_x_imm(VARS_END);
    e.bne("clear_vars");

    // DSP set-up from a table of register/value pairs ending in $FF.
    e.mov_x_imm(0);
    e.label("setup_loop");
    e.mov_a_absx("dsp_setup");
    e.cmp_a_imm(0xFF);
    e.beq("setup_done");
    e.mov_dp_a(DSPADDR);
    e.inc_x();
    e.mov_a_absx("dsp_setup");
    e.mov_dp_a(DSPDATA);
    e.inc_x();
    e.bra("setup_loop");
    e.label("setup_done");

    e.mov_dp_imm(MVOL, MVOL_START);
    e.mov_dp_imm(T0TARGET, TIMER_TARGET);
    // Timer 0 on; ports left alone, so the other side's bytes survive.
    e.mov_dp_imm(CONTROL, CONTROL_TIMER0);

    e.jmp("main_loop");
}

// Emitted last, at the start of a page of its own: the wait loop runs nearly
// all the time, and the access map samples the program counter only now
// and then, so this keeps the last code page from looking unused.
void emit_main_loop(Emitter &e)
{
    e.align(0x100);
    // Counter reads clear it, so A is the number of ticks since last time.
    e.label("main_loop");
    e.mov_a_dp(T0OUT);
    e.beq("main_loop");
    e.mov_dp_a(TICKS);
    e.label("tick_loop");
    e.call("tick");
    e.dbnz_dp(TICKS, "tick_loop");
    e.bra("main_loop");
}

void emit_tick(Emitter &e)
{
    e.label("tick");
    // Master volume fades in once, one step per tick (about 1.5 s).
    e.mov_a_dp(MVOL);
    e.cmp_a_imm(MVOL_TARGET);
    e.bcs("fade_done");
    e.inc_dp(MVOL);
    e.mov_dp_imm(DSPADDR, MVOLL);
    e.mov_dp_dp(DSPDATA, MVOL);
    e.mov_dp_imm(DSPADDR, MVOLR);
    e.mov_dp_dp(DSPDATA, MVOL);
    e.label("fade_done");

    // A drum hit starts at a fixed GAIN level; one tick later it falls away
    // (a falling GAIN mode right at key-on would start from zero).
    e.mov_a_dp(TICK);
    e.cmp_a_imm(1);
    e.bne("no_drum_decay");
    e.mov_a_dp(NOISE_DECAY);
    e.beq("no_drum_decay");
    e.mov_dp_imm(DSPADDR, voice(NOISE_VOICE, GAIN));
    e.mov_dp_a(DSPDATA);
    e.mov_dp_imm(NOISE_DECAY, 0);
    e.label("no_drum_decay");

    // On the last tick before a new chord, release the pad: the key-on then
    // starts from silence instead of cutting a sounding voice (a click).
    // STEP already names the coming step here; every bar opens with a chord.
    e.mov_a_dp(TICK);
    e.cmp_a_imm(TICKS_PER_STEP - 1);
    e.bne("no_pad_release");
    e.mov_a_dp(STEP);
    e.beq("pad_release");
    e.cmp_a_imm(8);
    e.bne("no_pad_release");
    e.mov_a_dp(CHORD_B);
    e.cmp_a_imm(CHORD_HOLD);
    e.beq("no_pad_release");
    e.label("pad_release");
    e.mov_dp_imm(DSPADDR, KOF);
    e.mov_dp_imm(DSPDATA, 7 << PAD_VOICE);
    e.mov_dp_imm(DSPDATA, 0);
    e.label("no_pad_release");

    e.mov_a_dp(TICK);
    e.bne("tick_advance");
    e.call("step");
    e.label("tick_advance");
    e.inc_dp(TICK);
    e.mov_a_dp(TICK);
    e.cmp_a_imm(TICKS_PER_STEP);
    e.bne("tick_done");
    e.mov_dp_imm(TICK, 0);
    e.label("tick_done");
    e.ret();
}

void emit_step(Emitter &e, const Song &song)
{
    e.label("step");
    e.mov_a_dp(STEP);
    e.bne("step_events");
    e.call("bar_start");
    e.label("step_events");
    e.mov_dp_dp(CPUIO1, STEP);
    e.mov_dp_imm(KON_MASK, 0);
    e.mov_dp_imm(KOF_MASK, 0);

    e.mov_y_dp(STEP);
    e.mov_a_dpind_y(LEAD_PTR);
    e.mov_dp_imm(VOICE, LEAD_VOICE);
    e.call("melodic_event");
    // Every lead note restarts the vibrato source, whose GAIN rises from
    // zero: long notes grow a vibrato, short ones stay plain.
    e.bbc(KON_MASK, LEAD_VOICE, "no_vibrato");
    e.or_dp_imm(KON_MASK, 1 << LFO_VOICE);
    e.label("no_vibrato");

    e.mov_y_dp(STEP);
    e.mov_a_dpind_y(BASS_PTR);
    e.mov_dp_imm(VOICE, BASS_VOICE);
    e.call("melodic_event");

    // Chords change on steps 0 and 8; a few steps in, the pad starts to fade.
    e.mov_a_dp(STEP);
    e.bne("not_chord_a");
    e.mov_a_dp(CHORD_A);
    e.call("chord_event");
    e.bra("chords_done");
    e.label("not_chord_a");
    e.cmp_a_imm(8);
    e.bne("not_chord_b");
    e.mov_a_dp(CHORD_B);
    e.call("chord_event");
    e.bra("chords_done");
    e.label("not_chord_b");
    e.and_a_imm(7);
    e.cmp_a_imm(PAD_FADE_STEP);
    e.bne("chords_done");
    for (int v = PAD_VOICE; v < PAD_VOICE + 3; v++)
        dsp_write(e, voice(v, GAIN), PAD_FADE);
    e.label("chords_done");

    e.mov_y_dp(STEP);
    e.mov_a_dpind_y(DRUM_PTR);
    e.call("drum_event");

    // Key-offs first, then clear KOF again: a key-on is held back while a
    // voice's KOF bit is still set.
    e.mov_dp_imm(DSPADDR, KOF);
    e.mov_dp_dp(DSPDATA, KOF_MASK);
    e.mov_dp_imm(DSPDATA, 0);
    e.mov_dp_imm(DSPADDR, KON);
    e.mov_dp_dp(DSPDATA, KON_MASK);

    e.inc_dp(STEP);
    e.mov_a_dp(STEP);
    e.cmp_a_imm(STEPS_PER_BAR);
    e.bne("step_done");
    e.mov_dp_imm(STEP, 0);
    e.inc_dp(BAR);
    e.mov_a_dp(BAR);
    e.cmp_a_imm(uint8_t(song.rows.size()));
    e.bne("step_done");
    e.mov_dp_imm(BAR, uint8_t(song.loop_row));
    e.label("step_done");
    e.ret();
}

void emit_bar_start(Emitter &e)
{
    e.label("bar_start");
    // The port tool's byte is a signed transposition in semitones.
    e.mov_a_dp(CPUIO0);
    e.mov_dp_a(TRANSPOSE);
    e.mov_dp_dp(CPUIO0, BAR);

    // Song rows are 8 bytes: lead, bass and drum pattern, two chords.
    e.mov_a_dp(BAR);
    e.asl_a();
    e.asl_a();
    e.asl_a();
    e.mov_x_a();
    const char *tracks[3] = {"lead", "bass", "drums"};
    const uint8_t ptrs[3] = {LEAD_PTR, BASS_PTR, DRUM_PTR};
    for (int t = 0; t < 3; t++) {
        const std::string table = std::string(tracks[t]) + "_patterns";
        e.mov_a_absx("song+" + std::to_string(t));
        e.asl_a();
        e.mov_y_a();
        e.mov_a_absy(table);
        e.mov_dp_a(ptrs[t]);
        e.mov_a_absy(table + "+1");
        e.mov_dp_a(uint8_t(ptrs[t] + 1));
    }
    e.mov_a_absx("song+3");
    e.mov_dp_a(CHORD_A);
    e.mov_a_absx("song+4");
    e.mov_dp_a(CHORD_B);
    e.ret();
}

void emit_events(Emitter &e)
{
    // A = step byte, VOICE = voice. Sets the pitch and marks the voice for
    // key-on, or marks it for key-off. Leaves X alone.
    e.label("melodic_event");
    e.mov_dp_a(EVENT);
    e.mov_y_dp(VOICE);
    e.mov_a_absy("voice_bits");
    e.mov_dp_a(VMASK);
    e.mov_a_dp(EVENT);
    e.beq("me_done");
    e.cmp_a_imm(EVT_OFF);
    e.bne("me_note");
    e.or_dp_dp(KOF_MASK, VMASK);
    e.ret();
    e.label("me_note");
    e.call("transpose_note");
    e.mov_y_a();
    e.mov_a_dp(VOICE);
    e.xcn_a();
    e.or_a_imm(PL);
    e.mov_dp_a(DSPADDR);
    e.mov_a_absy("pitch_lo");
    e.mov_dp_a(DSPDATA);
    e.inc_dp(DSPADDR);
    e.mov_a_absy("pitch_hi");
    e.mov_dp_a(DSPDATA);
    e.or_dp_dp(KON_MASK, VMASK);
    e.label("me_done");
    e.ret();

    // A = pitch index; adds the signed transposition and keeps the result
    // inside the pitch table (0..127).
    e.label("transpose_note");
    e.clrc();
    e.adc_a_dp(TRANSPOSE);
    e.bbs(TRANSPOSE, 7, "tn_down");
    e.bcs("tn_top");
    e.bmi("tn_top");
    e.ret();
    e.label("tn_down");
    e.bcc("tn_bottom");
    e.ret();
    e.label("tn_bottom");
    e.mov_a_imm(0);
    e.ret();
    e.label("tn_top");
    e.mov_a_imm(PITCH_TABLE_SIZE - 1);
    e.ret();

    // A = chord number, or CHORD_HOLD. Restarts the three pad voices on the
    // chord's notes with a swell.
    e.label("chord_event");
    e.cmp_a_imm(CHORD_HOLD);
    e.beq("ce_done");
    e.asl_a();
    e.asl_a();
    e.mov_x_a();
    e.mov_dp_imm(VOICE, PAD_VOICE);
    e.label("ce_voice");
    e.mov_a_absx("chords");
    e.call("melodic_event");
    e.mov_a_dp(VOICE);
    e.xcn_a();
    e.or_a_imm(GAIN);
    e.mov_dp_a(DSPADDR);
    e.mov_dp_imm(DSPDATA, PAD_SWELL);
    e.inc_x();
    e.inc_dp(VOICE);
    e.mov_a_dp(VOICE);
    e.cmp_a_imm(PAD_VOICE + 3);
    e.bne("ce_voice");
    e.label("ce_done");
    e.ret();

    // A = drum bits. The kick is a one-shot sample; snare and hats are the
    // noise voice with their own noise clock, panning and GAIN.
    e.label("drum_event");
    e.mov_dp_a(EVENT);
    e.bbc(EVENT, 0, "de_no_kick");
    e.or_dp_imm(KON_MASK, 1 << KICK_VOICE);
    e.label("de_no_kick");
    e.mov_x_imm(NOISE_SNARE * 8);
    e.bbs(EVENT, 1, "de_noise");
    e.mov_x_imm(NOISE_OPEN_HAT * 8);
    e.bbs(EVENT, 3, "de_noise");
    e.mov_x_imm(NOISE_HAT * 8);
    e.bbs(EVENT, 2, "de_noise");
    e.ret();
    e.label("de_noise");
    const uint8_t regs[4] = {FLG, voice(NOISE_VOICE, VOLL), voice(NOISE_VOICE, VOLR),
                             voice(NOISE_VOICE, GAIN)};
    for (uint8_t reg : regs) {
        e.mov_dp_imm(DSPADDR, reg);
        e.mov_a_absx("noise_sounds");
        e.mov_dp_a(DSPDATA);
        e.inc_x();
    }
    e.mov_a_absx("noise_sounds");
    e.mov_dp_a(NOISE_DECAY);
    e.or_dp_imm(KON_MASK, 1 << NOISE_VOICE);
    e.ret();
}

void emit_tables(Emitter &e, const DriverLayout &layout)
{
    e.org(layout.tables);
    const std::vector<uint16_t> pitches = pitch_table();
    e.label("pitch_lo");
    for (uint16_t p : pitches)
        e.db(uint8_t(p));
    e.label("pitch_hi");
    for (uint16_t p : pitches)
        e.db(uint8_t(p >> 8));

    e.label("voice_bits");
    for (int v = 0; v < 8; v++)
        e.db(uint8_t(1 << v));

    e.label("noise_sounds");
    for (const auto &s : kNoiseSounds)
        e.db(std::vector<uint8_t>(s, s + 8));

    e.label("dsp_setup");
    for (const auto &rv : driver_dsp_setup(layout)) {
        e.db(rv.first);
        e.db(rv.second);
    }
    e.db(0xFF);
    e.label("tables_end");
}

void emit_sequence(Emitter &e, const Song &song, const DriverLayout &layout)
{
    e.org(layout.sequence);
    e.label("song");
    for (const SongRow &r : song.rows)
        e.db({r.lead, r.bass, r.drums, r.chord_a, r.chord_b, 0, 0, 0});

    e.label("chords");
    for (const auto &c : song.chords)
        e.db({c[0], c[1], c[2], 0});

    const char *names[3] = {"lead", "bass", "drums"};
    const std::vector<std::vector<uint8_t>> *tracks[3] = {&song.lead, &song.bass, &song.drums};
    for (int t = 0; t < 3; t++) {
        e.label(std::string(names[t]) + "_patterns");
        for (size_t i = 0; i < tracks[t]->size(); i++)
            e.dw(pattern_label(names[t], i));
    }
    for (int t = 0; t < 3; t++) {
        for (size_t i = 0; i < tracks[t]->size(); i++) {
            e.label(pattern_label(names[t], i));
            e.db((*tracks[t])[i]);
        }
    }
    e.label("sequence_end");
}

} // namespace

std::vector<std::pair<uint8_t, uint8_t>> driver_dsp_setup(const DriverLayout &layout)
{
    std::vector<std::pair<uint8_t, uint8_t>> s = {
        {FLG, FLG_ECHO_OFF}, // while the echo is set up
        {MVOLL, MVOL_START},
        {MVOLR, MVOL_START},
        {EVOLL, 0x26},
        {EVOLR, 0x26},
        {DIR, layout.dir_page},
        {ESA, layout.echo_page},
        {EDL, layout.echo_delay},
        {EFB, 0x38},
        {EON, uint8_t(1 << LEAD_VOICE | 7 << PAD_VOICE | 1 << NOISE_VOICE)},
        {NON, uint8_t(1 << NOISE_VOICE)},
        {PMON, uint8_t(1 << LEAD_VOICE)},
    };
    for (int t = 0; t < 8; t++)
        s.push_back({voice(t, FIR), kFirTaps[t]});

    auto voice_setup = [&](int v, uint8_t vl, uint8_t vr, uint16_t pitch, uint8_t src,
                           uint8_t adsr1, uint8_t adsr2, uint8_t gain) {
        s.push_back({voice(v, VOLL), vl});
        s.push_back({voice(v, VOLR), vr});
        s.push_back({voice(v, PL), uint8_t(pitch)});
        s.push_back({voice(v, PH), uint8_t(pitch >> 8)});
        s.push_back({voice(v, SRCN), src});
        s.push_back({voice(v, ADSR1), adsr1});
        s.push_back({voice(v, ADSR2), adsr2});
        s.push_back({voice(v, GAIN), gain});
    };
    // Vibrato source: silent, about 5.6 Hz, GAIN rising linearly over 380 ms.
    voice_setup(LFO_VOICE, 0, 0, 0x0017, SRC_LFO, 0x00, 0x00, 0xCB);
    // Lead: 6 ms attack, 180 ms decay to 3/4, slow fall after that.
    voice_setup(LEAD_VOICE, 0x44, 0x36, 0x1000, SRC_LEAD, 0xCE, 0xAE, 0x00);
    // Bass: instant attack, 290 ms decay to 1/2.
    voice_setup(BASS_VOICE, 0x50, 0x50, 0x1000, SRC_BASS, 0xBF, 0x6E, 0x00);
    // Pad: GAIN swell at every chord, spread left to right.
    voice_setup(PAD_VOICE + 0, 0x2C, 0x12, 0x1000, SRC_PAD, 0x00, 0x00, PAD_SWELL);
    voice_setup(PAD_VOICE + 1, 0x20, 0x20, 0x1000, SRC_PAD, 0x00, 0x00, PAD_SWELL);
    voice_setup(PAD_VOICE + 2, 0x12, 0x2C, 0x1000, SRC_PAD, 0x00, 0x00, PAD_SWELL);
    // Kick: the sample carries its own envelope; ADSR just holds full level.
    voice_setup(KICK_VOICE, 0x50, 0x50, 0x0800, SRC_KICK, 0x8F, 0xE0, 0x00);
    // Noise: volume and GAIN are set at every hit.
    voice_setup(NOISE_VOICE, 0, 0, 0x1000, SRC_LFO, 0x00, 0x00, 0x7F);

    // Unmute, echo writes on, snare noise clock. The echo region is zero in
    // the image, so there is nothing stale to hear.
    s.push_back({FLG, kNoiseSounds[NOISE_SNARE][0]});
    return s;
}

void emit_driver(Emitter &e, const Song &song, const DriverLayout &layout)
{
    e.org(layout.code);
    emit_start(e);
    emit_tick(e);
    emit_step(e, song);
    emit_bar_start(e);
    emit_events(e);
    emit_main_loop(e);
    e.label("code_end");
    emit_tables(e, layout);
    emit_sequence(e, song, layout);
}
