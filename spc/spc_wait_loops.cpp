#include "spc/spc_wait_loops.h"

#include "apu/apu.h"
#include "apu/hw_timers.h"
#include "apu/registers.h"
#include "spc/spc.h"
#include "spc/spc_accurate.h"

namespace {

// The loop whose first instruction ran for real in this run; -1 when none.
int32_t marked = -1;

struct Shape {
    int counter;      // $FD-$FF
    uint8_t *reg;     // the register a MOV loads, or null
    uint32_t period;  // cycles per round
    uint32_t read;    // the counter is read in cycle t + read of a round from t
    uint32_t last;    // the round's last instruction starts at t + last
    uint16_t last_pc; // and is at this address
};

bool shape_at(uint16_t pc, Shape &s)
{
    const uint8_t *ram = IAPU.RAM;
    if (IAPU.DirectPage != ram)
        return false;
    const uint8_t op = ram[pc];
    const uint8_t d = ram[uint16_t(pc + 1)];
    if (d < ioreg::T0OUT)
        return false;
    s.counter = d - ioreg::T0OUT;
    s.read = 3;
    s.period = 7;
    if (op == 0x13) { // BBC d.0,self: 5 cycles + 2 taken
        if (ram[uint16_t(pc + 2)] != 0xFD)
            return false;
        s.reg = nullptr;
        s.last = 0;
        s.last_pc = pc;
        return true;
    }
    // MOV r,d (3 cycles) / BEQ back (4 taken).
    if (ram[uint16_t(pc + 2)] != 0xF0 || ram[uint16_t(pc + 3)] != 0xFC)
        return false;
    s.reg = op == 0xE4 ? &APURegisters.YA.B.A : op == 0xF8 ? &APURegisters.X : &APURegisters.YA.B.Y;
    s.last = 3;
    s.last_pc = uint16_t(pc + 2);
    return true;
}

} // namespace

void SPC_wait_loops_begin() { marked = -1; }

bool SPC_wait_loop_skip(uint16_t pc, uint64_t end)
{
    Shape s;
    if (!spc_accurate_skip_waits || !shape_at(pc, s))
        return false;
    if (int32_t(pc) != marked) {
        marked = pc; // it runs now, lighting its marks
        return false;
    }
    const uint64_t t = spc_accurate_cycles;
    if (end <= t + s.last)
        return false;
    KelHwTimersCatchUp(t);
    if (IAPU.RAM[ioreg::T0OUT + s.counter] != 0)
        return false;
    const uint64_t step = KelHwTimerNextStep(s.counter);
    if (step <= t + s.read)
        return false;
    // Round j reads in cycle t + 7j + read: 0 while that is before the step.
    const uint64_t zero_rounds = (step - t - s.read - 1) / s.period + 1;
    const uint64_t window_rounds = (end - t - s.last - 1) / s.period + 1;
    const uint64_t rounds = zero_rounds < window_rounds ? zero_rounds : window_rounds;
    spc_accurate_cycles = t + rounds * s.period;
    if (s.reg) {
        *s.reg = 0;
        IAPU.ZeroNegative = 0;
    }
    last_pc = s.last_pc;
    return true;
}
