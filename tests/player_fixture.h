// Small SPC files for the player's tests.
#pragma once

#include <string>

#include "spc_fixture.h"
#include "temp_dir.h"

namespace player_fixture {

enum program_kind {
    // BRA -2 at $0200: executes page $02, reads nothing.
    TIGHT_LOOP,
    // Adds timer 0's counter ($FD) into $10 until it carries, about 8.2 s
    // of tune time, then loops at $0400. Page $04 is used only by a tune
    // that ran that long.
    TIMER_MARCH,
};

struct spc_options {
    bool tag = true;
    std::string title;
    std::string length; // the three play-length bytes at $A9, as text
    program_kind program = TIGHT_LOOP;
    size_t size = fixture::SPC_SIZE; // shorter cuts the file off
};

inline fixture::Spc spc_tune(const spc_options &o)
{
    fixture::Spc s;
    s.pc(0x0200);
    s.psw(0x02);
    if (o.tag)
        s.tag(o.title, "", "", "", o.length);
    if (o.program == TIGHT_LOOP) {
        s.code(0x0200, {0x2F, 0xFE});
    } else {
        s.code(0x0200, {
            0xE4, 0xFD,       // MOV A, $FD
            0x60,             // CLRC
            0x84, 0x10,       // ADC A, $10
            0xC4, 0x10,       // MOV $10, A
            0x90, 0xF7,       // BCC $0200
            0x5F, 0x00, 0x04, // JMP $0400
        });
        s.code(0x0400, {0x2F, 0xFE});
        s.ram(ioreg::CONTROL) = ioreg::CONTROL_TIMER0; // target 256 ($FA = 0)
    }
    return s;
}

inline void write_spc(const std::string &path, const spc_options &o)
{
    spc_tune(o).save(path, o.size);
}

} // namespace player_fixture
