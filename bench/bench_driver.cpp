// One emulation batch (20480 instructions, timers, one mix) on a small tune
// that keeps a voice sounding.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/memsurface.h"
#include "spc/spc.h"
#include "../tests/spc_fixture.h"
#include "../tests/temp_dir.h"

static void BM_SpcUpdateBatch(benchmark::State &state)
{
    memsurface_alloc();
    SpcConfig cfg = {44100, 16, 2, 1, 1};
    int bytes = SPC_init(&cfg);
    {
        TempDir dir("bench");
        const std::string path = dir.path + "/bench.spc";
        fixture::square_tune().save(path);
        SPC_load(path.c_str());
    }
    last_pc = 0xFFFFFFFF;
    std::vector<uint8_t> buf(static_cast<size_t>(bytes));
    for (auto _ : state) {
        SPC_update(buf.data());
        benchmark::DoNotOptimize(buf.data());
    }
    // 10 ms of sound per batch.
    state.counters["x_realtime"] = benchmark::Counter(
        double(state.iterations()) * 0.01, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpcUpdateBatch)->Unit(benchmark::kMicrosecond);
