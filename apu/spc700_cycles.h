// Hardware timing of the SPC700 instructions: the cycle count of every
// opcode, the extra cycles of a taken conditional branch, and the length of
// every instruction. The same handlers run in both modes; a taken branch
// only bumps a counter, which the cycle-timed run compares around each call.
#pragma once

#include <cstdint>

// Base cycles of each opcode (the not-taken count for a conditional branch).
extern const uint8_t KelApuCycles[256];
// Extra cycles of each opcode when its branch is taken: 2 for the 28
// conditional branches, 0 for everything else (BRA's 4 are in its base).
extern const uint8_t *const KelApuTakenCycles;
// Instruction length in bytes, opcode included.
extern const uint8_t KelApuLength[256];

// Bumped by every taken relative branch, BRA included.
extern uint32_t KelApuBranchesTaken;

enum { KEL_APU_TAKEN_CYCLES = 2 };

// Bxx (the eight flag branches), BBS/BBC, CBNE and DBNZ.
constexpr bool KelApuIsConditionalBranch(uint8_t op)
{
    return (op & 0x0F) == 0x03 || ((op & 0x1F) == 0x10) || op == 0x2E || op == 0xDE ||
           op == 0x6E || op == 0xFE;
}

// Cycles an instruction took, given whether it took its branch.
inline unsigned KelApuCyclesOf(uint8_t op, bool taken)
{
    return KelApuCycles[op] + (taken ? KelApuTakenCycles[op] : 0u);
}
