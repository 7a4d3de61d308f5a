// One hardware-timed batch (10240 cycles, 320 DSP samples, resampled to
// 441 frames), on the one-voice test tune and on the demo tune (eight
// voices, echo in RAM); the demo also in the default model with echo and
// interpolation, for comparison; and the demo's batch with stems.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "spc/spc.h"
#include "spc/spc_stems.h"
#include "tools/demo/demo_image.h"
#include "../tests/fixtures/spc_fixture.h"
#include "../tests/fixtures/temp_dir.h"

namespace {

bool load_bytes(const std::vector<uint8_t> &bytes)
{
    TempDir dir("bench");
    std::string path = dir.path + "/bench.spc";
    FILE *fp = fopen(path.c_str(), "wb");
    bool ok = fp && fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    if (fp)
        ok = fclose(fp) == 0 && ok;
    ok = ok && SPC_load(path.c_str());
    return ok;
}

// With stems, each batch also splits into the nine stems, as the renderer
// does it.
void run_batches(benchmark::State &state, const std::vector<uint8_t> &tune, SpcConfig cfg,
                 bool stems = false)
{
    int bytes = SPC_init(&cfg);
    if (!load_bytes(tune)) {
        state.SkipWithError("cannot load the tune");
        return;
    }
    const int values = bytes / 2;
    if (stems && !SPC_stems_begin(values)) {
        state.SkipWithError("cannot resample the stems");
        return;
    }
    std::vector<uint8_t> buf(static_cast<size_t>(bytes));
    std::vector<int16_t> split(stems ? 9 * size_t(values) : 0);
    auto batch = [&] {
        SPC_update(buf.data());
        if (stems)
            SPC_stems(reinterpret_cast<const int16_t *>(buf.data()), values, split.data());
    };
    for (int i = 0; i < 200; i++) // two seconds in: every voice has started
        batch();
    for (auto _ : state) {
        batch();
        benchmark::DoNotOptimize(buf.data());
        benchmark::DoNotOptimize(split.data());
    }
    if (stems)
        SPC_stems_end();
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * 0.01, benchmark::Counter::kIsRate);
    SpcConfig plain;
    SPC_init(&plain);
}

const std::vector<uint8_t> &demo_bytes()
{
    static const std::vector<uint8_t> bytes = spc_file_bytes(build_demo().snapshot);
    return bytes;
}

const std::vector<uint8_t> &square_bytes()
{
    static const std::vector<uint8_t> bytes = fixture::square_tune().bytes;
    return bytes;
}

void BM_AccurateBatchSquare(benchmark::State &state)
{
    run_batches(state, square_bytes(), {44100, 16, 2, 0, 0, 1});
}

void BM_AccurateBatchDemo(benchmark::State &state)
{
    run_batches(state, demo_bytes(), {44100, 16, 2, 0, 0, 1});
}

void BM_AccurateBatchDemoStems(benchmark::State &state)
{
    run_batches(state, demo_bytes(), {44100, 16, 2, 0, 0, 1}, true);
}

void BM_DefaultBatchDemoEchoInterpolation(benchmark::State &state)
{
    run_batches(state, demo_bytes(), {44100, 16, 2, 1, 1, 0});
}

} // namespace

BENCHMARK(BM_AccurateBatchSquare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccurateBatchDemo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccurateBatchDemoStems)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DefaultBatchDemoEchoInterpolation)->Unit(benchmark::kMicrosecond);
