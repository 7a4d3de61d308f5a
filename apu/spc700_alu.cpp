// Data movement and 8-bit arithmetic: MOV, the ALU matrix, compares with
// X and Y, INC/DEC, shifts and rotates, XCN.
#include "apu/spc700_ops.h"

using namespace spc;

namespace {

// MOV A,(X)+: read at the old X, then step X.
inline void mov_a_xinc()
{
    uint8_t v = KelAPUGetByteZ(X_);
    X_++;
    A_ = ZN_ = v;
    advance(1);
}

inline void mov_xinc_a()
{
    KelAPUSetByteZ(A_, X_);
    X_++;
    advance(1);
}

// Source offset first, destination second; the destination is not read.
inline void mov_dp_dp()
{
    uint8_t d = op2();
    KelAPUSetByteZ(KelAPUGetByteZ(op1()), d);
    advance(3);
}

inline void mov_dp_imm()
{
    KelAPUSetByteZ(op1(), op2());
    advance(3);
}

} // namespace

// This family's handlers, from the opcode map.
#define KEL_APU_FAMILY_ALU KEL_APU_HANDLER
#include "apu/spc700_handlers.h"
