// Small SPC files for the player's tests, built in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace player_fixture {

enum { SPC_SIZE = 66048 };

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
    size_t size = SPC_SIZE;
};

inline std::vector<uint8_t> spc_bytes(const spc_options &o)
{
    std::vector<uint8_t> d(SPC_SIZE, 0);
    memcpy(d.data(), "SNES-SPC700 Sound File Data v0.30", 33);
    d[0x21] = d[0x22] = 26;
    d[0x23] = o.tag ? 26 : 27;
    const uint8_t regs[7] = {0x00, 0x02, 0, 0, 0, 0x02, 0xEF}; // PC $0200, PSW, SP
    memcpy(&d[0x25], regs, 7);
    if (o.tag) {
        memcpy(&d[0x2E], o.title.data(), o.title.size() < 32 ? o.title.size() : 32);
        memcpy(&d[0xA9], o.length.data(), o.length.size() < 3 ? o.length.size() : 3);
    }
    uint8_t *ram = &d[0x100];
    if (o.program == TIGHT_LOOP) {
        ram[0x200] = 0x2F;
        ram[0x201] = 0xFE;
    } else {
        const uint8_t prog[] = {
            0xE4, 0xFD,       // MOV A, $FD
            0x60,             // CLRC
            0x84, 0x10,       // ADC A, $10
            0xC4, 0x10,       // MOV $10, A
            0x90, 0xF7,       // BCC $0200
            0x5F, 0x00, 0x04, // JMP $0400
        };
        memcpy(ram + 0x200, prog, sizeof prog);
        ram[0x400] = 0x2F;
        ram[0x401] = 0xFE;
        ram[0xF1] = 0x01; // timer 0 on, target 256 ($FA = 0)
    }
    d.resize(o.size);
    return d;
}

inline void write_spc(const std::string &path, const spc_options &o)
{
    std::vector<uint8_t> d = spc_bytes(o);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    fwrite(d.data(), 1, d.size(), f);
    fclose(f);
}

inline std::string make_temp_dir(const char *tag)
{
    std::string tmpl = std::string("/tmp/auralens-") + tag + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const char *p = mkdtemp(buf.data());
    return p ? std::string(p) : std::string();
}

} // namespace player_fixture
