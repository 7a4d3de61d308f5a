// BRR samples and their directory laid out in sound RAM, for the tests of
// both synthesisers.
#pragma once

#include "apu/apu.h"

#include <cstdint>
#include <cstring>

enum { BRR_DIR_PAGE = 0x02 }; // sample directory at $0200

inline void put_block(uint16_t addr, uint8_t header, const uint8_t data[8])
{
    IAPU.RAM[addr] = header;
    std::memcpy(IAPU.RAM + addr + 1, data, 8);
}

// A block whose 16 nibbles all equal nib.
inline void put_flat_block(uint16_t addr, uint8_t header, int nib)
{
    uint8_t d[8];
    std::memset(d, uint8_t((nib & 15) * 0x11), 8);
    put_block(addr, header, d);
}

inline void set_dir_entry(int srcn, uint16_t start, uint16_t loop)
{
    uint8_t *e = IAPU.RAM + BRR_DIR_PAGE * 256 + srcn * 4;
    e[0] = uint8_t(start);
    e[1] = uint8_t(start >> 8);
    e[2] = uint8_t(loop);
    e[3] = uint8_t(loop >> 8);
}
