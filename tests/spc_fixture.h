// Builds SPC files in memory for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apu/registers.h"
#include "spc/spc_format.h"

namespace fixture {

enum : size_t { SPC_SIZE = spcfile::FILE_LENGTH };

struct Spc {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(SPC_SIZE, 0);

    Spc()
    {
        using namespace spcfile;
        memcpy(&bytes[SIGNATURE_OFFSET], SIGNATURE, SIGNATURE_LENGTH);
        bytes[MARKS_OFFSET] = MARK;
        bytes[MARKS_OFFSET + 1] = MARK;
        bytes[HAS_TAG_OFFSET] = HAS_TAG + 1; // no tag unless asked for
        bytes[VERSION_OFFSET] = MINOR_VERSION;
        sp(0xEF);
    }
    void pc(uint16_t v)
    {
        bytes[spcfile::PC_OFFSET] = uint8_t(v);
        bytes[spcfile::PC_OFFSET + 1] = uint8_t(v >> 8);
    }
    void a(uint8_t v) { bytes[spcfile::A_OFFSET] = v; }
    void x(uint8_t v) { bytes[spcfile::X_OFFSET] = v; }
    void y(uint8_t v) { bytes[spcfile::Y_OFFSET] = v; }
    void psw(uint8_t v) { bytes[spcfile::PSW_OFFSET] = v; }
    void sp(uint8_t v) { bytes[spcfile::SP_OFFSET] = v; }
    uint8_t &ram(uint16_t addr) { return bytes[spcfile::RAM_OFFSET + addr]; }
    uint8_t &dsp(uint8_t reg) { return bytes[spcfile::DSP_OFFSET + reg]; }
    uint8_t &extra(int i) { return bytes[spcfile::EXTRA_OFFSET + i]; }
    void code(uint16_t addr, std::initializer_list<uint8_t> program)
    {
        for (uint8_t b : program)
            ram(addr++) = b;
    }
    // bytes into sound RAM from addr on (wrapping at the end).
    void load(uint16_t addr, const std::vector<uint8_t> &data)
    {
        for (uint8_t b : data)
            ram(addr++) = b;
    }
    // Sample directory entry src of the directory in page dir_page.
    void dir_entry(uint8_t dir_page, int src, uint16_t start, uint16_t loop)
    {
        const uint16_t e = uint16_t(dir_page * 256 + src * 4);
        ram(e) = uint8_t(start);
        ram(uint16_t(e + 1)) = uint8_t(start >> 8);
        ram(uint16_t(e + 2)) = uint8_t(loop);
        ram(uint16_t(e + 3)) = uint8_t(loop >> 8);
    }
    // Text tag with the given fields; length is copied as given (up to 3 bytes).
    void tag(const std::string &title, const std::string &game, const std::string &dumper,
             const std::string &comment, const std::string &length)
    {
        using namespace spcfile;
        bytes[HAS_TAG_OFFSET] = HAS_TAG;
        put(TITLE_OFFSET, title, TITLE_LENGTH);
        put(GAME_OFFSET, game, GAME_LENGTH);
        put(DUMPER_OFFSET, dumper, DUMPER_LENGTH);
        put(COMMENT_OFFSET, comment, COMMENT_LENGTH);
        put(SECONDS_OFFSET, length, SECONDS_LENGTH);
    }
    void put(size_t at, const std::string &s, size_t n)
    {
        memset(&bytes[at], 0, n);
        memcpy(&bytes[at], s.data(), s.size() < n ? s.size() : n);
    }
    // The first length bytes (at most the whole file).
    bool save(const std::string &path, size_t length = SPC_SIZE) const
    {
        if (length > bytes.size())
            length = bytes.size();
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
    using namespace dspreg;
    Spc s;
    s.tag("Square Test", "Fixtures", "tests", "keys on voice 0", "5");
    s.pc(0x0400);
    s.psw(0x02);
    s.ram(ioreg::CONTROL) = ioreg::CONTROL_ROM_SHOWN;
    // Directory entry 0: start and loop address $1000.
    s.dir_entry(0x02, 0, 0x1000, 0x1000);
    // Two BRR blocks, range 10, filter 0: half a period high, half low.
    s.ram(0x1000) = 0xA0;
    for (int i = 1; i <= 8; i++) s.ram(0x1000 + i) = 0x77;
    s.ram(0x1009) = 0xA3; // loop + end
    for (int i = 1; i <= 8; i++) s.ram(0x1009 + i) = 0x99;
    s.dsp(VOLL) = 0x60; s.dsp(VOLR) = 0x60;
    s.dsp(PL) = 0x00; s.dsp(PH) = 0x08;       // pitch $0800
    s.dsp(SRCN) = 0x00;
    s.dsp(ADSR1) = 0x8F; s.dsp(ADSR2) = 0xE0; // fast attack, full sustain
    s.dsp(MVOLL) = 0x7F; s.dsp(MVOLR) = 0x7F;
    s.dsp(DIR) = 0x02;
    s.dsp(FLG) = FLG_ECHO_OFF;
    s.code(0x0400, {
        0x8F, 0x4C, 0xF2, // MOV $F2,#$4C (KON)
        0x8F, 0x01, 0xF3, // MOV $F3,#$01
        0x2F, 0xFE,       // BRA -2
    });
    return s;
}

// Square_tune's voice keyed on with ADSR1 and GAIN both 0 (a direct GAIN
// of silence), as a driver that writes KON first: ADSR1 and ADSR2 follow
// four instructions (some 10 us) later.
inline Spc late_adsr_tune()
{
    using namespace dspreg;
    Spc s = square_tune();
    s.dsp(ADSR1) = 0x00;
    s.dsp(ADSR2) = 0x00;
    s.dsp(GAIN) = 0x00;
    s.code(0x0400, {
        0x8F, 0x4C, 0xF2, // MOV $F2,#$4C (KON)
        0x8F, 0x01, 0xF3, // MOV $F3,#$01
        0x8F, 0x05, 0xF2, // MOV $F2,#$05 (ADSR1)
        0x8F, 0x8F, 0xF3, // MOV $F3,#$8F
        0x8F, 0x06, 0xF2, // MOV $F2,#$06 (ADSR2)
        0x8F, 0xE0, 0xF3, // MOV $F3,#$E0
        0x2F, 0xFE,       // BRA -2
    });
    return s;
}

} // namespace fixture
