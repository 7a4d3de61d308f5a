#include "spc/spc_wait_loops.h"

#include <cstring>

#include "apu/exec_marks.h"
#include "apu/apu.h"
#include "apu/hw_timers.h"
#include "apu/registers.h"
#include "apu/spc700.h"
#include "apu/spc700_bus.h"
#include "apu/spc700_cycles.h"
#include "dsp/hw_dsp.h"
#include "spc/spc.h"
#include "spc/spc_accurate.h"

namespace {

enum {
    MAX_ROUND_INSTRUCTIONS = 16,
    MAX_ROUND_CYCLES = 256,
    RETRY_AFTER = 32, // arrivals at a loop that did work before it is tried again
    RETRY_SOON = 2,   // the same for a loop that only left a register changed
};

// For each address where a loop was found doing more than waiting:
// arrivals left until it is tried again.
uint8_t retry_countdown[0x10000];

struct Registers {
    uint8_t a, x, y, sp, psw;
    uint16_t pc;
};

Registers registers_now()
{
    KelAPUPackStatus();
    return Registers{APURegisters.YA.B.A, APURegisters.X, APURegisters.YA.B.Y, APURegisters.SP,
                     APURegisters.PSW, uint16_t(IAPU.PCPtr - IAPU.RAM)};
}

bool operator==(const Registers &l, const Registers &r)
{
    return l.a == r.a && l.x == r.x && l.y == r.y && l.sp == r.sp && l.psw == r.psw && l.pc == r.pc;
}

bool code_in_echo(uint16_t pc, int len)
{
    for (int i = 0; i < len; i++) {
        const uint16_t a = uint16_t(pc + i);
        if (uint16_t(a - KelApuTraceEchoLo[0]) < KelApuTraceEchoSize ||
            uint16_t(a - KelApuTraceEchoLo[1]) < KelApuTraceEchoSize)
            return true;
    }
    return false;
}

} // namespace

uint64_t spc_wait_loop_rounds = 0;

void SPC_wait_loops_reset()
{
    std::memset(retry_countdown, 0, sizeof retry_countdown);
    spc_wait_loop_rounds = 0;
}

void SPC_wait_loop(uint64_t end)
{
    const uint16_t head = uint16_t(IAPU.PCPtr - IAPU.RAM);
    if (!spc_accurate_skip_waits || spc_accurate_cycles >= end)
        return;
    if (retry_countdown[head] && --retry_countdown[head])
        return;
    const Registers before = registers_now();
    KelHwDspEchoReach(KelApuTraceEchoLo, &KelApuTraceEchoSize);

    // One round for real, every access checked.
    const uint64_t start = spc_accurate_cycles;
    int32_t counter_last[3] = {-1, -1, -1}; // last read of each counter, from the round's start
    uint32_t last_start = 0;
    uint16_t last = head;
    bool quiet = true;
    for (int i = 0; i < MAX_ROUND_INSTRUCTIONS; i++) {
        const uint16_t pc = uint16_t(IAPU.PCPtr - IAPU.RAM);
        const uint8_t op = *IAPU.PCPtr;
        mark_exec_once(pc, KelApuLength[op]);
        last_pc = pc;
        last = pc;
        last_start = uint32_t(spc_accurate_cycles - start);
        quiet &= !code_in_echo(pc, KelApuLength[op]);
        KelApuTraceNow.quiet = true;
        KelApuTraceNow.counter_read[0] = KelApuTraceNow.counter_read[1] =
            KelApuTraceNow.counter_read[2] = -1;
        const uint32_t cycles = KelApuStepTraced();
        for (int n = 0; n < 3; n++)
            if (KelApuTraceNow.counter_read[n] >= 0)
                counter_last[n] = int32_t(last_start) + KelApuTraceNow.counter_read[n] + 1;
        spc_accurate_cycles += cycles;
        quiet &= KelApuTraceNow.quiet;
        if (KelApuBusHalted) {
            spc_accurate_halted = true;
            return;
        }
        if (!quiet || IAPU.PCPtr == IAPU.RAM + head || spc_accurate_cycles >= end ||
            spc_accurate_cycles - start > MAX_ROUND_CYCLES)
            break;
    }
    if (!quiet) {
        retry_countdown[head] = RETRY_AFTER;
        return;
    }
    if (!(registers_now() == before)) {
        // Often the first round after the loop was entered (a register
        // still holding what the last read brought): try again soon.
        retry_countdown[head] = RETRY_SOON;
        return;
    }

    // Round j from now starts in cycle t + j * period; it reads counter n
    // last in cycle t + j * period + counter_last[n], and runs its last
    // instruction from t + j * period + last_start.
    const uint64_t t = spc_accurate_cycles;
    const uint64_t period = t - start;
    if (end <= t + last_start)
        return;
    uint64_t rounds = (end - t - last_start - 1) / period + 1;
    for (int n = 0; n < 3; n++) {
        if (counter_last[n] < 0)
            continue;
        // The round's read left 0; a counter that is not 0 now stepped
        // since, with timers brought up to date by a later access.
        const uint64_t step = IAPU.RAM[ioreg::T0OUT + n] ? 0 : KelHwTimerNextStep(n);
        const uint64_t read = t + uint64_t(counter_last[n]);
        const uint64_t zero = step > read ? (step - read - 1) / period + 1 : 0;
        if (zero < rounds)
            rounds = zero;
    }
    spc_accurate_cycles = t + rounds * period;
    spc_wait_loop_rounds += rounds;
    last_pc = last;
}
