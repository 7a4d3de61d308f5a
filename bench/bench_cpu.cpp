// SPC700 dispatch speed: one batch of 20480 instructions of a timer wait
// loop, run slice by slice the way the driver runs it, with marking on.
#include <benchmark/benchmark.h>

#include <cstring>

#include "apu/apu.h"
#include "apu/memory.h"
#include "apu/reset.h"
#include "apu/spc700.h"
#include "player/memsurface.h"

namespace {

enum { SLICES = 640, PER_SLICE = 32 };

uint32_t bench_last_pc;

void setup_wait_loop()
{
    memsurface_alloc();
    KelInitAPU();
    KelResetAPU();
    // $0400: MOV A,$FD / BEQ $0400 / BRA $0400
    static const uint8_t code[] = {0xE4, 0xFD, 0xF0, 0xFC, 0x2F, 0xFA};
    std::memcpy(IAPU.RAM + 0x0400, code, sizeof code);
    IAPU.RAM[0xFA] = 0x10;
    KelSetAPUControl(0x01); // timer 0 on, ROM hidden
    IAPU.PCPtr = IAPU.RAM + 0x0400;
    APURegisters.PC = 0x0400;
    IAPU.Timer01Prescaler = 0;
    bench_last_pc = 0xFFFFFFFF;
}

// The driver's slice: dispatch, execution marks only when the PC moved,
// then the timers.
void run_batch()
{
    for (int slice = 0; slice < SLICES; slice++) {
        for (int i = 0; i < PER_SLICE; i++) {
            uint32_t pc = APURegisters.PC;
            if (pc != bench_last_pc) {
                mark_exec(uint16_t(pc));
                bench_last_pc = pc;
            }
            KelApuOpcodes[*IAPU.PCPtr]();
        }
        IAPU.Timer01Prescaler++;
        APURegisters.PC = uint16_t(IAPU.PCPtr - IAPU.RAM);
        if (IAPU.Timer01Prescaler > 7) {
            IAPU.Timer01Prescaler = 0;
            if (APU.TimerEnabled[0] && ++APU.TimerCount[0] >= APU.TimerTarget[0]) {
                IAPU.RAM[0xFD] = (IAPU.RAM[0xFD] + 1) & 0x0F;
                APU.TimerCount[0] = 0;
            }
        }
    }
}

void BM_CpuTimerWaitLoop(benchmark::State &state)
{
    setup_wait_loop();
    for (auto _ : state) {
        run_batch();
        benchmark::DoNotOptimize(APURegisters.YA.W);
    }
    const double instructions = double(SLICES * PER_SLICE);
    state.SetItemsProcessed(int64_t(state.iterations() * instructions));
    // Time per emulated instruction.
    state.counters["per_insn"] = benchmark::Counter(
        instructions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CpuTimerWaitLoop);

} // namespace
