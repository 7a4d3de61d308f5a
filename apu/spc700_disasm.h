// SPC700 disassembly from the processor's own opcode map: each opcode's
// mnemonic text there ("MOV A,dp", "BBS dp.3,rel") names its operands, and
// their sizes give the instruction's length.
#pragma once

#include <cstddef>
#include <cstdint>

// The opcode map's text for op, operands as placeholders.
const char *KelDisasmPattern(uint8_t op);
// Instruction length in bytes (1 to 3) that the pattern's operands make.
int KelDisasmLength(uint8_t op);

// One instruction at pc, reading its bytes from ram (64 KiB; addresses
// wrap), as text with operands filled in ("MOV A,$12", "BNE $0412"); the
// length is returned.
int KelDisassemble(const uint8_t *ram, uint16_t pc, char *out, size_t out_size);

// The address of the instruction that ends before `pc` when decoding from
// `from` up to it, or from itself when no instruction ends at pc: how a
// listing finds lines above the program counter.
uint16_t KelDisasmBack(const uint8_t *ram, uint16_t pc, int lines);
