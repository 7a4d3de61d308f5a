// Builds SPC files in memory for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace fixture {

enum : size_t {
    SPC_SIZE = 0x10200,
    RAM_AT = 0x100,
    DSP_AT = 0x10100,
    EXTRA_AT = 0x101C0,
};

struct Spc {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(SPC_SIZE, 0);

    Spc()
    {
        const char sig[] = "SNES-SPC700 Sound File Data v0.30";
        memcpy(bytes.data(), sig, sizeof sig - 1);
        bytes[0x21] = 26;
        bytes[0x22] = 26;
        bytes[0x23] = 27; // no tag unless asked for
        bytes[0x24] = 30;
        sp(0xEF);
    }
    void pc(uint16_t v) { bytes[0x25] = uint8_t(v); bytes[0x26] = uint8_t(v >> 8); }
    void a(uint8_t v) { bytes[0x27] = v; }
    void x(uint8_t v) { bytes[0x28] = v; }
    void y(uint8_t v) { bytes[0x29] = v; }
    void psw(uint8_t v) { bytes[0x2A] = v; }
    void sp(uint8_t v) { bytes[0x2B] = v; }
    uint8_t &ram(uint16_t addr) { return bytes[RAM_AT + addr]; }
    uint8_t &dsp(uint8_t reg) { return bytes[DSP_AT + reg]; }
    uint8_t &extra(int i) { return bytes[EXTRA_AT + i]; }
    void code(uint16_t addr, std::initializer_list<uint8_t> program)
    {
        for (uint8_t b : program)
            ram(addr++) = b;
    }
    // Text tag with the given fields; length is copied as given (up to 3 bytes).
    void tag(const std::string &title, const std::string &game, const std::string &dumper,
             const std::string &comment, const std::string &length)
    {
        bytes[0x23] = 26;
        put(0x2E, title, 32);
        put(0x4E, game, 32);
        put(0x6E, dumper, 16);
        put(0x7E, comment, 32);
        put(0xA9, length, 3);
    }
    void put(size_t at, const std::string &s, size_t n)
    {
        memset(&bytes[at], 0, n);
        memcpy(&bytes[at], s.data(), s.size() < n ? s.size() : n);
    }
    bool save(const std::string &path, size_t length = SPC_SIZE) const
    {
        FILE *f = fopen(path.c_str(), "wb");
        if (!f)
            return false;
        bool ok = fwrite(bytes.data(), 1, length, f) == length;
        return fclose(f) == 0 && ok;
    }
};

// A tune that keys on voice 0 from its program: a looping square-wave BRR
// sample at $1000 (directory at $0200), full volumes, then a tight loop.
inline Spc square_tune()
{
    Spc s;
    s.tag("Square Test", "Fixtures", "tests", "keys on voice 0", "5");
    s.pc(0x0400);
    s.psw(0x02);
    s.ram(0xF1) = 0x80;
    // Directory entry 0: start and loop address $1000.
    s.ram(0x0200) = 0x00; s.ram(0x0201) = 0x10;
    s.ram(0x0202) = 0x00; s.ram(0x0203) = 0x10;
    // Two BRR blocks, range 10, filter 0: half a period high, half low.
    s.ram(0x1000) = 0xA0;
    for (int i = 1; i <= 8; i++) s.ram(0x1000 + i) = 0x77;
    s.ram(0x1009) = 0xA3; // loop + end
    for (int i = 1; i <= 8; i++) s.ram(0x1009 + i) = 0x99;
    s.dsp(0x00) = 0x60; s.dsp(0x01) = 0x60;   // VOL
    s.dsp(0x02) = 0x00; s.dsp(0x03) = 0x08;   // pitch $0800
    s.dsp(0x04) = 0x00;                       // SRCN
    s.dsp(0x05) = 0x8F; s.dsp(0x06) = 0xE0;   // ADSR: fast attack, full sustain
    s.dsp(0x0C) = 0x7F; s.dsp(0x1C) = 0x7F;   // MVOL
    s.dsp(0x5D) = 0x02;                       // DIR
    s.dsp(0x6C) = 0x20;                       // FLG: echo writes off
    s.code(0x0400, {
        0x8F, 0x4C, 0xF2, // MOV $F2,#$4C (KON)
        0x8F, 0x01, 0xF3, // MOV $F3,#$01
        0x2F, 0xFE,       // BRA -2
    });
    return s;
}

inline std::string temp_dir()
{
    char tmpl[] = "/tmp/auralens-test-XXXXXX";
    const char *d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

} // namespace fixture
