// Defines one family's opcode handlers from the opcode map. Included last by
// spc700_alu.cpp, spc700_flow.cpp and spc700_word.cpp, each after it has set
// its own family to KEL_APU_HANDLER; the other families' lines expand to
// nothing, so every handler is compiled next to the shapes it inlines. It
// also ends the register shorthands of spc700_ops.h.
// No include guard: one use per file.

#define KEL_APU_HANDLER(op, ...) \
    void Apu##op() { __VA_ARGS__; }

#ifndef KEL_APU_FAMILY_ALU
#define KEL_APU_FAMILY_ALU(op, ...)
#endif
#ifndef KEL_APU_FAMILY_FLOW
#define KEL_APU_FAMILY_FLOW(op, ...)
#endif
#ifndef KEL_APU_FAMILY_WORD
#define KEL_APU_FAMILY_WORD(op, ...)
#endif

#define KEL_OPCODE(op, family, mnemonic, ...) KEL_APU_FAMILY_##family(op, __VA_ARGS__)
#include "apu/spc700_map.def"
#undef KEL_OPCODE

#undef KEL_APU_FAMILY_ALU
#undef KEL_APU_FAMILY_FLOW
#undef KEL_APU_FAMILY_WORD
#undef KEL_APU_HANDLER

#undef A_
#undef Y_
#undef X_
#undef SP_
#undef PSW_
#undef ZN_
#undef YA_
