// A tune with known instruments and envelopes for the SoundFont tests:
// voice 0 plays a looping sine (source 3, 500 Hz at pitch $1000) with an
// ADSR that decays to a sustain level and keeps falling, panned left;
// voice 1 a one-shot decaying sine (source 7) with a direct GAIN, panned
// right, through the echo; voice 2 the sine keyed on with a decreasing GAIN
// (silent) and raised to a direct GAIN 30 ms later, as some drivers do;
// voice 3 noise hits with a short ADSR.
#pragma once

#include <algorithm>
#include <vector>

#include "instruments_fixture.h"
#include "notes_fixture.h"

namespace soundfont_fixture {

enum : uint8_t {
    ADSR1_0 = 0x8A, ADSR2_0 = 0x4A, // AR 10, DR 0, SL 2, SR 10
    GAIN_1 = 0x40,                  // direct, half
    GAIN_2_SILENT = 0x9F,           // linear decrease, the fastest rate
    GAIN_2 = 0x7F,                  // direct, full
    ADSR1_3 = 0x8F, ADSR2_3 = 0x16, // AR 15, SL 0, SR 22
    NOISE_RATE = 0x1C,
};
enum { TICK_SAMPLES = notes_fixture::TICK_SAMPLES, END_TICK = 300 };

inline std::vector<notes_fixture::Write> script()
{
    using namespace dspreg;
    std::vector<notes_fixture::Write> w;
    auto v = [](int voice, uint8_t reg) { return uint8_t(voice * VOICE_STRIDE + reg); };
    // Voice 0: six notes of 40 ticks, at three pitches.
    const uint8_t ph0[6] = {0x10, 0x0C, 0x14, 0x10, 0x0E, 0x18};
    for (int n = 0; n < 6; n++) {
        w.push_back({5 + 40 * n, v(0, PH), ph0[n]});
        w.push_back({5 + 40 * n, KON, 0x01});
    }
    // Voice 1: four notes.
    const uint8_t ph1[4] = {0x10, 0x08, 0x0C, 0x10};
    for (int n = 0; n < 4; n++) {
        w.push_back({27 + 60 * n, v(1, PH), ph1[n]});
        w.push_back({27 + 60 * n, KON, 0x02});
    }
    // Voice 2: four notes, each raised 3 ticks after its key-on.
    for (int n = 0; n < 4; n++) {
        w.push_back({14 + 65 * n, v(2, GAIN), GAIN_2_SILENT});
        w.push_back({14 + 65 * n, KON, 0x04});
        w.push_back({17 + 65 * n, v(2, GAIN), GAIN_2});
    }
    // Voice 3: noise every 30 ticks. No two key-ons share a tick.
    for (int n = 0; n < 9; n++)
        w.push_back({10 + 30 * n, KON, 0x08});
    std::stable_sort(w.begin(), w.end(), [](const notes_fixture::Write &a,
                                            const notes_fixture::Write &b) { return a.tick < b.tick; });
    w.push_back({END_TICK - 10, KOF, 0x0F});
    w.push_back({END_TICK - 9, KOF, 0x00});
    return w;
}

inline fixture::Spc tune()
{
    using namespace dspreg;
    using namespace instruments_fixture;
    fixture::Spc s;
    s.tag("Known Instruments", "Fixtures", "tests", "envelopes, pans, a noise drum", "3");
    s.pc(0x0400);
    s.psw(0x02);
    s.ram(ioreg::T0TARGET) = 80; // a tick every 10 ms
    s.ram(ioreg::CONTROL) = ioreg::CONTROL_ROM_SHOWN | ioreg::CONTROL_TIMER0;
    s.load(LOOPED_START, looped_brr());
    s.load(ONE_SHOT_START, one_shot_brr());
    s.dir_entry(DIR_PAGE, LOOPED_SRC, LOOPED_START, LOOPED_START + 2 * BRR_BLOCK_BYTES);
    s.dir_entry(DIR_PAGE, ONE_SHOT_SRC, ONE_SHOT_START, ONE_SHOT_START);
    const uint8_t vol[4][2] = {{0x60, 0x20}, {0x28, 0x70}, {0x50, 0x50}, {0x40, 0x40}};
    const uint8_t src[4] = {LOOPED_SRC, ONE_SHOT_SRC, LOOPED_SRC, LOOPED_SRC};
    for (int v = 0; v < 4; v++) {
        s.dsp(voice(v, VOLL)) = vol[v][0];
        s.dsp(voice(v, VOLR)) = vol[v][1];
        s.dsp(voice(v, PH)) = 0x10;
        s.dsp(voice(v, SRCN)) = src[v];
    }
    s.dsp(voice(0, ADSR1)) = ADSR1_0;
    s.dsp(voice(0, ADSR2)) = ADSR2_0;
    s.dsp(voice(1, GAIN)) = GAIN_1;
    s.dsp(voice(2, GAIN)) = GAIN_2_SILENT;
    s.dsp(voice(3, ADSR1)) = ADSR1_3;
    s.dsp(voice(3, ADSR2)) = ADSR2_3;
    s.dsp(NON) = 0x08;
    s.dsp(EON) = 0x02;
    s.dsp(MVOLL) = 0x7F;
    s.dsp(MVOLR) = 0x7F;
    s.dsp(DIR) = DIR_PAGE;
    s.dsp(FLG) = uint8_t(FLG_ECHO_OFF | NOISE_RATE);
    notes_fixture::put_table_player(s, script());
    return s;
}

} // namespace soundfont_fixture
