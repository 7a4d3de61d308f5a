// BRR block decoding: the 32-block looping sample played over and over from
// its steady history (blocks found decoded), and the same blocks with one
// data byte rewritten before every decode (each one decoded afresh).
#include "apu/apu.h"
#include "dsp/sound_internal.h"
#include "tune/memsurface.h"
#include "bench_fixture.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const uint32_t kStart = 0x1000;

Channel &setup_voice()
{
    KelInitAPU();
    memsurface_alloc();
    bench_fixture::write_looping_sample(IAPU.RAM);
    Channel &ch = SoundData.voices[0];
    ch.brr_history[0] = ch.brr_history[1] = 0;
    return ch;
}

void decode_loop(Channel &ch, bool rewrite)
{
    for (int b = 0; b < 32; b++) {
        if (rewrite)
            IAPU.RAM[kStart + 9 * b + 1 + (b & 7)]++;
        ch.brr_addr = kStart + 9 * b;
        DecodeBlock(&ch);
    }
    benchmark::DoNotOptimize(ch.block_samples);
}

void BM_DecodeBlockLooped(benchmark::State &state)
{
    Channel &ch = setup_voice();
    for (auto _ : state)
        decode_loop(ch, false);
    state.SetItemsProcessed(state.iterations() * 32);
}

void BM_DecodeBlockRewritten(benchmark::State &state)
{
    Channel &ch = setup_voice();
    for (auto _ : state)
        decode_loop(ch, true);
    state.SetItemsProcessed(state.iterations() * 32);
}

} // namespace

BENCHMARK(BM_DecodeBlockLooped);
BENCHMARK(BM_DecodeBlockRewritten);
