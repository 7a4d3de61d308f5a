// Tunes whose programs spend their time in the wait loops sound drivers use:
// polling timer counters, ports and DSP registers in every addressing form,
// loops that write as they wait, and calls and returns inside the loop. Two
// voices sound with echo and a FIR filter, so every render option matters.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "spc_fixture.h"

namespace wait_fixture {

// A tiny assembler: bytes, labels and relative branches resolved at the end.
struct Asm {
    fixture::Spc &spc;
    uint16_t pc;
    std::map<std::string, uint16_t> labels;
    std::vector<std::pair<uint16_t, std::string>> rels, words;

    Asm(fixture::Spc &s, uint16_t org) : spc(s), pc(org) {}
    void b(std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t v : bytes)
            spc.ram(pc++) = v;
    }
    void label(const std::string &name) { labels[name] = pc; }
    // The displacement byte of a branch: relative to the byte after it.
    void rel(const std::string &name)
    {
        rels.push_back({pc, name});
        b({0});
    }
    void word(const std::string &name)
    {
        words.push_back({pc, name});
        b({0, 0});
    }
    void done()
    {
        for (auto &r : rels)
            spc.ram(r.first) = uint8_t(labels.at(r.second) - (r.first + 1));
        for (auto &w : words) {
            spc.ram(w.first) = uint8_t(labels.at(w.second));
            spc.ram(uint16_t(w.first + 1)) = uint8_t(labels.at(w.second) >> 8);
        }
    }
};

// Two voices of the square sample at $1000 (directory at $0200), echo on
// both, a three-tap filter, all three timers running. The program keys the
// voices on itself.
inline fixture::Spc two_voice_base(const std::string &title)
{
    fixture::Spc s;
    s.tag(title, "Fixtures", "tests", "wait loops", "12");
    s.pc(0x0400);
    s.psw(0x02);
    s.ram(0xFA) = 0x10; // timer 0: a tick every 16 x 8 slices
    s.ram(0xFB) = 0x03; // timer 1
    s.ram(0xFC) = 0x80; // timer 2: a tick every 128 slices
    s.ram(0xF1) = 0x87; // all timers, ROM shown
    s.ram(0x0200) = 0x00; s.ram(0x0201) = 0x10;
    s.ram(0x0202) = 0x00; s.ram(0x0203) = 0x10;
    s.ram(0x1000) = 0xA4; // range 10, filter 1
    for (int i = 1; i <= 8; i++) s.ram(0x1000 + i) = 0x75;
    s.ram(0x1009) = 0xA3;
    for (int i = 1; i <= 8; i++) s.ram(0x1009 + i) = 0x9B;
    for (int v = 0; v < 2; v++) {
        const uint8_t r = uint8_t(v * 16);
        s.dsp(r + 0x00) = v ? 0x20 : 0x50;
        s.dsp(r + 0x01) = v ? 0x50 : 0x20;
        s.dsp(r + 0x02) = 0x40;
        s.dsp(r + 0x03) = v ? 0x05 : 0x03; // below one sample per frame
        s.dsp(r + 0x04) = 0x00;
        s.dsp(r + 0x05) = 0x8F;
        s.dsp(r + 0x06) = 0xE0;
    }
    s.dsp(0x0C) = 0x60; s.dsp(0x1C) = 0x60; // MVOL
    s.dsp(0x2C) = 0x30; s.dsp(0x3C) = 0x30; // EVOL
    s.dsp(0x0D) = 0x50;                     // EFB
    s.dsp(0x0F) = 0x50; s.dsp(0x1F) = 0x20; s.dsp(0x2F) = 0xF0; // FIR
    s.dsp(0x4D) = 0x03;                     // EON
    s.dsp(0x5D) = 0x02;                     // DIR
    s.dsp(0x6C) = 0x00;                     // FLG: echo writes on
    s.dsp(0x7D) = 0x03;                     // EDL
    return s;
}

inline void key_on(Asm &a, uint8_t voices)
{
    a.b({0x8F, 0x4C, 0xF2, 0x8F, voices, 0xF3}); // MOV $F2,#KON / MOV $F3,#voices
}

// One of each kind of wait, in turn, then a pitch change, forever.
inline fixture::Spc wait_kinds_tune()
{
    fixture::Spc s = two_voice_base("Wait Kinds");
    Asm a(s, 0x0400);
    key_on(a, 0x03);
    a.label("top");
    a.label("w1"); a.b({0xE9, 0xFD, 0x00}); a.b({0xF0}); a.rel("w1");  // MOV X,!$00FD / BEQ
    a.label("w2"); a.b({0x13, 0xFD}); a.rel("w2");                     // BBC $FD.0
    a.b({0xE8, 0x00});                                                 // MOV A,#0
    a.label("w3"); a.b({0x2E, 0xFD}); a.rel("o3");                     // CBNE $FD
    a.b({0x2F}); a.rel("w3");                                          // BRA
    a.label("o3");
    a.label("w4"); a.b({0xAA, 0xFD, 0x00}); a.b({0x90}); a.rel("w4");  // MOV1 C,$00FD.0 / BCC
    a.b({0x8F, 0x7C, 0xF2});                                           // $F2 = ENDX
    a.label("w5"); a.b({0xE4, 0xF3}); a.b({0xF0}); a.rel("w5");        // MOV A,$F3 / BEQ
    a.b({0x8F, 0x00, 0xF3});                                           // clear ENDX
    a.label("w6"); a.b({0x3F}); a.word("sub"); a.b({0xF0}); a.rel("w6"); // CALL / BEQ
    a.label("w7"); a.b({0x2D, 0xAE, 0xE4, 0xFE}); a.b({0xF0}); a.rel("w7"); // PUSH A / POP A / MOV A,$FE
    a.label("w8"); a.b({0xE4, 0xFF, 0x68, 0x01}); a.b({0x90}); a.rel("w8"); // MOV A,$FF / CMP A,#1 / BCC
    a.label("w9"); a.b({0xEB, 0xFD}); a.b({0xF0}); a.rel("w9");        // MOV Y,$FD / BEQ
    a.b({0x8D, 0x20});                                                 // MOV Y,#$20
    a.label("d"); a.b({0xFE}); a.rel("d");                             // DBNZ Y
    a.b({0xAB, 0x20});                                                 // INC $20
    a.b({0x8F, 0x02, 0xF2, 0xFA, 0x20, 0xF3});                         // P(L) of voice 0 = $20
    a.b({0x8F, 0x13, 0xF2, 0xE4, 0x20, 0x28, 0x03, 0x08, 0x04, 0xC4, 0xF3}); // P(H) of voice 1
    a.b({0x5F}); a.word("top");                                        // JMP
    a.label("sub"); a.b({0xE4, 0xFD, 0x6F});                           // MOV A,$FD / RET
    a.done();
    return s;
}

// Timer 2 with target 3 ticks every third slice; the loop then ends in a wait on
// a port that never changes, while all three timers keep running.
inline fixture::Spc timer2_port_tune()
{
    fixture::Spc s = two_voice_base("Timer Two");
    s.ram(0xFC) = 0x03;
    Asm a(s, 0x0400);
    key_on(a, 0x01);
    a.label("t"); a.b({0xE4, 0xFF}); a.b({0xF0}); a.rel("t");          // MOV A,$FF / BEQ
    a.b({0x8B, 0x21, 0x8F, 0x00, 0xF2, 0xFA, 0x21, 0xF3});             // DEC $21; VOL(L) = $21
    a.b({0xE4, 0x21}); a.b({0xD0}); a.rel("t");                        // MOV A,$21 / BNE
    key_on(a, 0x02);
    a.label("p"); a.b({0xE4, 0xF4}); a.b({0xF0}); a.rel("p");          // MOV A,$F4 / BEQ
    a.b({0x2F}); a.rel("p");
    a.done();
    return s;
}

// A poll that rewrites $F2 on every pass, then a loop that returns to
// itself through RET with the stack pointer reloaded, writing nothing.
inline fixture::Spc rewrite_return_tune()
{
    fixture::Spc s = two_voice_base("Rewrite Return");
    Asm a(s, 0x0400);
    key_on(a, 0x03);
    a.label("e");
    a.b({0x8F, 0x7C, 0xF2, 0xE4, 0xF3}); a.b({0xF0}); a.rel("e");      // $F2 = ENDX / MOV A,$F3 / BEQ
    a.b({0x8F, 0x00, 0xF3});                                           // clear ENDX
    a.b({0xAB, 0x22, 0xE4, 0x22, 0x68, 0x30}); a.b({0xD0}); a.rel("e"); // INC $22 / CMP A,#$30 / BNE
    a.label("g"); a.b({0xCD, 0xEF, 0xBD, 0x6F});                       // MOV X,#$EF / MOV SP,X / RET
    a.done();
    const uint16_t g = a.labels.at("g");
    s.ram(0x01F0) = uint8_t(g);
    s.ram(0x01F1) = uint8_t(g >> 8);
    return s;
}

} // namespace wait_fixture
