// A tune with known notes: a program that plays a table of DSP register
// writes, each step after a number of timer 0 ticks (one every 10 ms, 320
// samples at 32 kHz). Two voices overlap; voice 0 slides within the bend
// range and then beyond it, changes its volume, is keyed off and is keyed
// on twice in a row; voice 1 changes source and plays a sample that ends
// by itself, and later is keyed on before its pitch is written.
#pragma once

#include <cstdint>
#include <vector>

#include "apu/registers.h"
#include "spc_fixture.h"
#include "wait_loop_fixture.h"

namespace notes_fixture {

enum { TICK_SAMPLES = 320 };
enum : uint8_t { DIR_PAGE = 0x02 };

struct Write {
    int tick; // timer ticks since the load
    uint8_t reg, value;
};

// Sources: 0 a square of period 32 (1000 Hz at pitch $1000), looping;
// 1 a square of period 64 (500 Hz), looping; 2 one period of the first,
// not looping.
inline void put_samples(fixture::Spc &s)
{
    const uint16_t starts[3] = {0x1000, 0x1100, 0x1200};
    for (int n = 0; n < 3; n++)
        s.dir_entry(DIR_PAGE, n, starts[n], starts[n]);
    // Blocks of range 10, filter 0: 16 values of +7 or of -7.
    auto block = [&](uint16_t at, bool high, uint8_t flags) {
        s.ram(at) = uint8_t(0xA0 | flags);
        for (int i = 1; i <= 8; i++)
            s.ram(uint16_t(at + i)) = high ? 0x77 : 0x99;
    };
    block(0x1000, true, 0);
    block(0x1009, false, 3); // end + loop
    block(0x1100, true, 0);
    block(0x1109, true, 0);
    block(0x1112, false, 0);
    block(0x111B, false, 3);
    block(0x1200, true, 0);
    block(0x1209, false, 1); // end, no loop
}

inline std::vector<Write> script()
{
    using namespace dspreg;
    const uint8_t v0 = 0x00, v1 = 0x10;
    // Plain storage, not logged: a write there only takes time (some 40
    // cycles a step of the table).
    const uint8_t pad = 0x1D;
    return {
        {1, uint8_t(v0 + PL), 0x00}, {1, uint8_t(v0 + PH), 0x10}, {1, KON, 0x01},
        {3, uint8_t(v1 + SRCN), 1}, {3, uint8_t(v1 + PL), 0x00}, {3, uint8_t(v1 + PH), 0x08},
        {3, KON, 0x02},
        {6, uint8_t(v0 + PL), 0x80},                                  // $1080
        {8, uint8_t(v0 + PL), 0x00}, {8, uint8_t(v0 + PH), 0x11},     // $1100
        {10, uint8_t(v0 + VOLL), 0x30}, {10, uint8_t(v0 + VOLR), 0x30},
        {12, uint8_t(v0 + PH), 0x18},                                 // $1800: a new note
        {15, KOF, 0x01}, {16, KOF, 0x00},
        {18, KOF, 0x02}, {19, KOF, 0x00},
        {20, uint8_t(v1 + SRCN), 2}, {20, uint8_t(v1 + PL), 0x00}, {20, uint8_t(v1 + PH), 0x10},
        {20, KON, 0x02},
        {25, uint8_t(v0 + VOLL), 0x60}, {25, uint8_t(v0 + VOLR), 0x60},
        {25, uint8_t(v0 + PH), 0x0C}, {25, KON, 0x01},                // $0C00
        {28, KON, 0x01},
        // Voice 1 keyed on before its pitch is written: the note has the
        // pitch written within the key-on delay.
        {30, uint8_t(v1 + SRCN), 1}, {30, KON, 0x02},
        {30, pad, 0}, {30, pad, 1}, {30, pad, 2}, {30, uint8_t(v1 + PH), 0x08},
        {31, KOF, 0x02},
        {32, KOF, 0x01}, {33, KOF, 0x00},
    };
}

// A program at $0400 that plays steps, a table at $0600, one step after
// its number of timer 0 ticks (timer 0 must run).
inline void put_table_player(fixture::Spc &s, const std::vector<Write> &steps)
{
    // The table: ticks to wait, register, value; $FF ends it.
    uint16_t at = 0x0600;
    int tick = 0;
    for (const Write &w : steps) {
        s.ram(at++) = uint8_t(w.tick - tick);
        s.ram(at++) = w.reg;
        s.ram(at++) = w.value;
        tick = w.tick;
    }
    s.ram(at) = 0xFF;

    wait_fixture::Asm a(s, 0x0400);
    a.b({0xCD, 0x00});                              // MOV X,#0
    a.label("next");
    a.b({0xF5, 0x00, 0x06});                        // MOV A,!$0600+X
    a.b({0x68, 0xFF}); a.b({0xF0}); a.rel("end");   // CMP A,#$FF / BEQ end
    a.b({0xFD});                                    // MOV Y,A
    a.b({0xF0}); a.rel("write");                    // BEQ write
    a.label("wait");
    a.b({0xE4, 0xFD}); a.b({0xF0}); a.rel("wait");  // MOV A,$FD / BEQ wait
    a.b({0xFE}); a.rel("wait");                     // DBNZ Y,wait
    a.label("write");
    a.b({0x3D, 0xF5, 0x00, 0x06, 0xC4, 0xF2});      // INC X / MOV A,!$0600+X / MOV $F2,A
    a.b({0x3D, 0xF5, 0x00, 0x06, 0xC4, 0xF3});      // INC X / MOV A,!$0600+X / MOV $F3,A
    a.b({0x3D});                                    // INC X
    a.b({0x2F}); a.rel("next");                     // BRA next
    a.label("end");
    a.b({0x2F}); a.rel("end");                      // BRA end
    a.done();
}

// The tune: voices 0 and 1 at volume $60 and $40/$20, fast attack and full
// sustain, echo writes off.
inline fixture::Spc tune()
{
    using namespace dspreg;
    fixture::Spc s;
    s.tag("Known Notes", "Fixtures", "tests", "two voices, slides, key-offs", "1");
    s.pc(0x0400);
    s.psw(0x02);
    s.ram(ioreg::T0TARGET) = 80; // 8 kHz / 80: a tick every 10 ms
    s.ram(ioreg::CONTROL) = ioreg::CONTROL_ROM_SHOWN | ioreg::CONTROL_TIMER0;
    put_samples(s);
    s.dsp(voice(0, VOLL)) = 0x60; s.dsp(voice(0, VOLR)) = 0x60;
    s.dsp(voice(1, VOLL)) = 0x40; s.dsp(voice(1, VOLR)) = 0x20;
    for (int v = 0; v < 2; v++) {
        s.dsp(voice(v, ADSR1)) = 0x8F;
        s.dsp(voice(v, ADSR2)) = 0xE0;
        s.dsp(voice(v, PH)) = 0x10;
    }
    s.dsp(MVOLL) = 0x7F; s.dsp(MVOLR) = 0x7F;
    s.dsp(DIR) = DIR_PAGE;
    s.dsp(FLG) = FLG_ECHO_OFF;

    put_table_player(s, script());
    return s;
}

// A tune that keys nothing: the same voices, a program that only waits.
inline fixture::Spc silent_tune()
{
    fixture::Spc s = tune();
    s.code(0x0400, {0x2F, 0xFE}); // BRA -2
    return s;
}

// A key-on flood: voice 0 keyed on every third instruction, about 6800
// times a batch, with a pitch write between some of them.
inline fixture::Spc kon_flood_tune()
{
    using namespace dspreg;
    fixture::Spc s = tune();
    s.tag("Key-on Flood", "Fixtures", "tests", "KON every few instructions", "1");
    wait_fixture::Asm a(s, 0x0400);
    a.label("top");
    a.b({0x8F, KON, 0xF2, 0x8F, 0x01, 0xF3});          // KON = $01
    a.b({0x8F, KON, 0xF2, 0x8F, 0x01, 0xF3});
    a.b({0x8F, voice(0, PH), 0xF2, 0xAB, 0xF3});       // INC $F3: PH + 1
    a.b({0x2F}); a.rel("top");                         // BRA top
    a.done();
    return s;
}

// 256 sources with long loops: one looping square of period 32 (1000 Hz
// at pitch $1000) fills $1000-$E7FF (some 98 000 values), and source n
// starts (and loops) at block n of it. The program keys voice 0 on with
// each source in turn, 12 samples apart (some 10 batches in all), then
// waits.
inline fixture::Spc long_loops_tune()
{
    using namespace dspreg;
    fixture::Spc s = tune();
    s.tag("Long Loops", "Fixtures", "tests", "256 sources, long loops", "5");
    const uint16_t start = 0x1000, end = 0xE800;
    for (uint16_t at = start; at < end; at = uint16_t(at + 9)) {
        const bool last = at + 9 >= end;
        s.ram(at) = uint8_t(0xA0 | (last ? 3 : 0)); // range 10, filter 0; end + loop
        const bool high = ((at - start) / 9) % 2 == 0;
        for (int i = 1; i <= 8; i++)
            s.ram(uint16_t(at + i)) = high ? 0x77 : 0x99;
    }
    // The directory: 1 KiB at $0200, below the program at $0600.
    for (int n = 0; n < 256; n++) {
        const uint16_t at = uint16_t(start + n * 9);
        s.dir_entry(DIR_PAGE, n, at, at);
    }
    s.pc(0x0600);
    s.code(0x0600, {
        0xCD, 0x00,             // MOV X,#0
        0x8F, SRCN, 0xF2,       // next: MOV $F2,#SRCN (voice 0)
        0xD8, 0xF3,             // MOV $F3,X
        0x8F, KON, 0xF2,        // MOV $F2,#KON
        0x8F, 0x01, 0xF3,       // MOV $F3,#$01
        0x8D, 0x00,             // MOV Y,#0
        0xFE, 0xFE,             // DBNZ Y,self: 256 times
        0xFE, 0xFE,             // twice more: 24 slices, beyond the key-on delay
        0xFE, 0xFE,
        0x3D,                   // INC X
        0xD0, 0xEA,             // BNE next
        0x2F, 0xFE,             // BRA -2
    });
    return s;
}

} // namespace notes_fixture
