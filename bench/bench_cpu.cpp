// SPC700 speed on a timer wait loop: one batch of 20480 instructions, run
// slice by slice through the driver's own steps, with marking on.
#include <benchmark/benchmark.h>

#include <cstring>

#include "apu/apu.h"
#include "apu/memory.h"
#include "apu/reset.h"
#include "apu/spc700.h"
#include "apu/registers.h"
#include "spc/spc.h"
#include "spc/spc_slice.h"

namespace {

void setup_wait_loop()
{
    KelInitAPU();
    KelResetAPU();
    // $0400: MOV A,$FD / BEQ $0400 / BRA $0400
    static const uint8_t code[] = {0xE4, 0xFD, 0xF0, 0xFC, 0x2F, 0xFA};
    std::memcpy(IAPU.RAM + 0x0400, code, sizeof code);
    IAPU.RAM[ioreg::T0TARGET] = 0x10;
    KelSetAPUControl(ioreg::CONTROL_TIMER0); // ROM hidden
    IAPU.PCPtr = IAPU.RAM + 0x0400;
    APURegisters.PC = 0x0400;
    IAPU.Timer01Prescaler = 0;
    last_pc = 0xFFFFFFFF;
}

// state.range(0): 1 with the idle fast-forward, 0 with every instruction run.
void BM_CpuTimerWaitLoop(benchmark::State &state)
{
    setup_wait_loop();
    const bool saved = spc_fast_forward;
    spc_fast_forward = state.range(0) != 0;
    for (auto _ : state) {
        SPC_run_slices(); // the driver's batch without the mix
        benchmark::DoNotOptimize(APURegisters.YA.W);
    }
    spc_fast_forward = saved;
    const double instructions = double(SPC_SLICES_PER_BATCH * SPC_SLICE_INSTRUCTIONS);
    state.SetItemsProcessed(int64_t(state.iterations() * instructions));
    // Time per emulated instruction.
    state.counters["per_insn"] = benchmark::Counter(
        instructions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CpuTimerWaitLoop)->Arg(1)->Arg(0);

} // namespace
