// Layout of an SPC snapshot file: header, processor registers, ID666 tag,
// the 64 KiB RAM image, the DSP registers and the RAM under the IPL ROM.
#pragma once

#include <cstddef>

namespace spcfile {

enum : size_t {
    SIGNATURE_OFFSET = 0x00,   // "SNES-SPC700 Sound File Data v0.30"
    SIGNATURE_LENGTH = 33,
    MARKS_OFFSET = 0x21,       // two bytes of 26 after the signature
    HAS_TAG_OFFSET = 0x23,     // HAS_TAG when the file carries an ID666 tag
    VERSION_OFFSET = 0x24,     // minor version, 30
    PC_OFFSET = 0x25,          // little-endian word
    A_OFFSET = 0x27,
    X_OFFSET = 0x28,
    Y_OFFSET = 0x29,
    PSW_OFFSET = 0x2A,
    SP_OFFSET = 0x2B,
    REGS_OFFSET = PC_OFFSET,   // PC, A, X, Y, PSW, SP in that order
    REGS_LENGTH = 7,
    TAG_OFFSET = 0x2E,         // ID666 tag, up to the RAM image
    TAG_LENGTH = 0xD2,
    // Text fields of the tag, zero-padded.
    TITLE_OFFSET = 0x2E,
    TITLE_LENGTH = 32,
    GAME_OFFSET = 0x4E,
    GAME_LENGTH = 32,
    DUMPER_OFFSET = 0x6E,
    DUMPER_LENGTH = 16,
    COMMENT_OFFSET = 0x7E,
    COMMENT_LENGTH = 32,
    SECONDS_OFFSET = 0xA9,     // play length, decimal digits
    SECONDS_LENGTH = 3,
    FADE_OFFSET = 0xAC,        // fade length in ms, decimal digits
    FADE_LENGTH = 5,
    ARTIST_OFFSET = 0xB1,
    ARTIST_LENGTH = 32,
    RAM_OFFSET = 0x100,
    RAM_LENGTH = 0x10000,
    DSP_OFFSET = 0x10100,
    DSP_LENGTH = 128,
    EXTRA_OFFSET = 0x101C0,    // the 64 bytes of RAM under the IPL ROM
    EXTRA_LENGTH = 64,
    FILE_LENGTH = 0x10200,     // 66048: everything a player needs
    XID6_OFFSET = FILE_LENGTH, // extended tag chunk, when present
};

enum : unsigned char { HAS_TAG = 26, MARK = 26, MINOR_VERSION = 30 };

constexpr char SIGNATURE[] = "SNES-SPC700 Sound File Data v0.30";
static_assert(sizeof SIGNATURE - 1 == SIGNATURE_LENGTH, "signature length");

} // namespace spcfile
