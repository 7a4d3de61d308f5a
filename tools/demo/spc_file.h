// Writes a sound-unit snapshot as an SPC file with a text ID666 tag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SpcTag {
    std::string title;   // 32 bytes
    std::string game;    // 32
    std::string dumper;  // 16
    std::string comment; // 32
    std::string artist;  // 32
    int seconds = 0;     // play length, 3 digits at most
    int fade_ms = 0;     // 5 digits at most
};

struct SpcSnapshot {
    uint16_t pc = 0;
    uint8_t a = 0, x = 0, y = 0, psw = 0, sp = 0xEF;
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    uint8_t dsp[128] = {};
    uint8_t extra_ram[64] = {}; // the RAM beneath the boot ROM, $FFC0-$FFFF
    SpcTag tag;
};

// The whole file, spcfile::FILE_LENGTH bytes. Texts longer than their field are cut.
std::vector<uint8_t> spc_file_bytes(const SpcSnapshot &s);
