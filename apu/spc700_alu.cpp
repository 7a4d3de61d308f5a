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

void Apu04() { alu_r<op_or, RA, Dp>(); }
void Apu05() { alu_r<op_or, RA, Abs>(); }
void Apu06() { alu_r<op_or, RA, IndX>(); }
void Apu07() { alu_r<op_or, RA, IdxInd>(); }
void Apu08() { alu_r<op_or, RA, Imm>(); }
void Apu09() { alu_m<op_or, DpDp>(); }
void Apu0B() { rmw_m<op_asl, Dp>(); }
void Apu0C() { rmw_m<op_asl, Abs>(); }
void Apu14() { alu_r<op_or, RA, DpX>(); }
void Apu15() { alu_r<op_or, RA, AbsX>(); }
void Apu16() { alu_r<op_or, RA, AbsY>(); }
void Apu17() { alu_r<op_or, RA, IndIdx>(); }
void Apu18() { alu_m<op_or, DpImm>(); }
void Apu19() { alu_m<op_or, XY>(); }
void Apu1B() { rmw_m<op_asl, DpX>(); }
void Apu1C() { rmw_r<op_asl, RA>(); }
void Apu1D() { rmw_r<op_dec, RX>(); }
void Apu1E() { alu_r<op_cmp, RX, Abs, false>(); }
void Apu24() { alu_r<op_and, RA, Dp>(); }
void Apu25() { alu_r<op_and, RA, Abs>(); }
void Apu26() { alu_r<op_and, RA, IndX>(); }
void Apu27() { alu_r<op_and, RA, IdxInd>(); }
void Apu28() { alu_r<op_and, RA, Imm>(); }
void Apu29() { alu_m<op_and, DpDp>(); }
void Apu2B() { rmw_m<op_rol, Dp>(); }
void Apu2C() { rmw_m<op_rol, Abs>(); }
void Apu34() { alu_r<op_and, RA, DpX>(); }
void Apu35() { alu_r<op_and, RA, AbsX>(); }
void Apu36() { alu_r<op_and, RA, AbsY>(); }
void Apu37() { alu_r<op_and, RA, IndIdx>(); }
void Apu38() { alu_m<op_and, DpImm>(); }
void Apu39() { alu_m<op_and, XY>(); }
void Apu3B() { rmw_m<op_rol, DpX>(); }
void Apu3C() { rmw_r<op_rol, RA>(); }
void Apu3D() { rmw_r<op_inc, RX>(); }
void Apu3E() { alu_r<op_cmp, RX, Dp, false>(); }
void Apu44() { alu_r<op_eor, RA, Dp>(); }
void Apu45() { alu_r<op_eor, RA, Abs>(); }
void Apu46() { alu_r<op_eor, RA, IndX>(); }
void Apu47() { alu_r<op_eor, RA, IdxInd>(); }
void Apu48() { alu_r<op_eor, RA, Imm>(); }
void Apu49() { alu_m<op_eor, DpDp>(); }
void Apu4B() { rmw_m<op_lsr, Dp>(); }
void Apu4C() { rmw_m<op_lsr, Abs>(); }
void Apu54() { alu_r<op_eor, RA, DpX>(); }
void Apu55() { alu_r<op_eor, RA, AbsX>(); }
void Apu56() { alu_r<op_eor, RA, AbsY>(); }
void Apu57() { alu_r<op_eor, RA, IndIdx>(); }
void Apu58() { alu_m<op_eor, DpImm>(); }
void Apu59() { alu_m<op_eor, XY>(); }
void Apu5B() { rmw_m<op_lsr, DpX>(); }
void Apu5C() { rmw_r<op_lsr, RA>(); }
void Apu5D() { transfer<RX, RA>(); }
void Apu5E() { alu_r<op_cmp, RY, Abs, false>(); }
void Apu64() { alu_r<op_cmp, RA, Dp, false>(); }
void Apu65() { alu_r<op_cmp, RA, Abs, false>(); }
void Apu66() { alu_r<op_cmp, RA, IndX, false>(); }
void Apu67() { alu_r<op_cmp, RA, IdxInd, false>(); }
void Apu68() { alu_r<op_cmp, RA, Imm, false>(); }
void Apu69() { alu_m<op_cmp, DpDp, false>(); }
void Apu6B() { rmw_m<op_ror, Dp>(); }
void Apu6C() { rmw_m<op_ror, Abs>(); }
void Apu74() { alu_r<op_cmp, RA, DpX, false>(); }
void Apu75() { alu_r<op_cmp, RA, AbsX, false>(); }
void Apu76() { alu_r<op_cmp, RA, AbsY, false>(); }
void Apu77() { alu_r<op_cmp, RA, IndIdx, false>(); }
void Apu78() { alu_m<op_cmp, DpImm, false>(); }
void Apu79() { alu_m<op_cmp, XY, false>(); }
void Apu7B() { rmw_m<op_ror, DpX>(); }
void Apu7C() { rmw_r<op_ror, RA>(); }
void Apu7D() { transfer<RA, RX>(); }
void Apu7E() { alu_r<op_cmp, RY, Dp, false>(); }
void Apu84() { alu_r<op_adc, RA, Dp>(); }
void Apu85() { alu_r<op_adc, RA, Abs>(); }
void Apu86() { alu_r<op_adc, RA, IndX>(); }
void Apu87() { alu_r<op_adc, RA, IdxInd>(); }
void Apu88() { alu_r<op_adc, RA, Imm>(); }
void Apu89() { alu_m<op_adc, DpDp>(); }
void Apu8B() { rmw_m<op_dec, Dp>(); }
void Apu8C() { rmw_m<op_dec, Abs>(); }
void Apu8D() { load<RY, Imm>(); }
void Apu8F() { mov_dp_imm(); }
void Apu94() { alu_r<op_adc, RA, DpX>(); }
void Apu95() { alu_r<op_adc, RA, AbsX>(); }
void Apu96() { alu_r<op_adc, RA, AbsY>(); }
void Apu97() { alu_r<op_adc, RA, IndIdx>(); }
void Apu98() { alu_m<op_adc, DpImm>(); }
void Apu99() { alu_m<op_adc, XY>(); }
void Apu9B() { rmw_m<op_dec, DpX>(); }
void Apu9C() { rmw_r<op_dec, RA>(); }
void Apu9D() { transfer<RX, RSP>(); }
void Apu9F() { rmw_r<op_xcn, RA>(); }
void ApuA4() { alu_r<op_sbc, RA, Dp>(); }
void ApuA5() { alu_r<op_sbc, RA, Abs>(); }
void ApuA6() { alu_r<op_sbc, RA, IndX>(); }
void ApuA7() { alu_r<op_sbc, RA, IdxInd>(); }
void ApuA8() { alu_r<op_sbc, RA, Imm>(); }
void ApuA9() { alu_m<op_sbc, DpDp>(); }
void ApuAB() { rmw_m<op_inc, Dp>(); }
void ApuAC() { rmw_m<op_inc, Abs>(); }
void ApuAD() { alu_r<op_cmp, RY, Imm, false>(); }
void ApuAF() { mov_xinc_a(); }
void ApuB4() { alu_r<op_sbc, RA, DpX>(); }
void ApuB5() { alu_r<op_sbc, RA, AbsX>(); }
void ApuB6() { alu_r<op_sbc, RA, AbsY>(); }
void ApuB7() { alu_r<op_sbc, RA, IndIdx>(); }
void ApuB8() { alu_m<op_sbc, DpImm>(); }
void ApuB9() { alu_m<op_sbc, XY>(); }
void ApuBB() { rmw_m<op_inc, DpX>(); }
void ApuBC() { rmw_r<op_inc, RA>(); }
void ApuBD() { transfer<RSP, RX, false>(); }
void ApuBF() { mov_a_xinc(); }
void ApuC4() { store<Dp, RA>(); }
void ApuC5() { store<Abs, RA>(); }
void ApuC6() { store<IndX, RA>(); }
void ApuC7() { store<IdxInd, RA>(); }
void ApuC8() { alu_r<op_cmp, RX, Imm, false>(); }
void ApuC9() { store<Abs, RX>(); }
void ApuCB() { store<Dp, RY>(); }
void ApuCC() { store<Abs, RY>(); }
void ApuCD() { load<RX, Imm>(); }
void ApuD4() { store<DpX, RA>(); }
void ApuD5() { store<AbsX, RA>(); }
void ApuD6() { store<AbsY, RA>(); }
void ApuD7() { store<IndIdx, RA>(); }
void ApuD8() { store<Dp, RX>(); }
void ApuD9() { store<DpY, RX>(); }
void ApuDB() { store<DpX, RY>(); }
void ApuDC() { rmw_r<op_dec, RY>(); }
void ApuDD() { transfer<RA, RY>(); }
void ApuE4() { load<RA, Dp>(); }
void ApuE5() { load<RA, Abs>(); }
void ApuE6() { load<RA, IndX>(); }
void ApuE7() { load<RA, IdxInd>(); }
void ApuE8() { load<RA, Imm>(); }
void ApuE9() { load<RX, Abs>(); }
void ApuEB() { load<RY, Dp>(); }
void ApuEC() { load<RY, Abs>(); }
void ApuF4() { load<RA, DpX>(); }
void ApuF5() { load<RA, AbsX>(); }
void ApuF6() { load<RA, AbsY>(); }
void ApuF7() { load<RA, IndIdx>(); }
void ApuF8() { load<RX, Dp>(); }
void ApuF9() { load<RX, DpY>(); }
void ApuFA() { mov_dp_dp(); }
void ApuFB() { load<RY, DpX>(); }
void ApuFC() { rmw_r<op_inc, RY>(); }
void ApuFD() { transfer<RY, RA>(); }
