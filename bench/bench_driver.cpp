// One emulation batch (20480 instructions, timers, one mix) on a small tune
// that keeps a voice sounding.
#include <benchmark/benchmark.h>

#include "bench_fixture.h"

static void BM_SpcUpdateBatch(benchmark::State &state)
{
    bench_fixture::run_driver_batches(state, fixture::square_tune());
    // 10 ms of sound per batch.
    state.counters["x_realtime"] = benchmark::Counter(
        double(state.iterations()) * 0.01, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpcUpdateBatch)->Unit(benchmark::kMicrosecond);
