// Set-ups the benchmarks share: a tune run through the driver batch by
// batch, and a sounding sample in RAM for the mixers.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tune/memsurface.h"
#include "spc/spc.h"
#include "../tests/fixtures/spc_fixture.h"
#include "../tests/fixtures/temp_dir.h"

namespace bench_fixture {

// Loads the tune as the player does (map on, 44.1 kHz 16-bit stereo,
// interpolation and echo on) and times one SPC_update batch per iteration.
inline void run_driver_batches(benchmark::State &state, const fixture::Spc &spc)
{
    memsurface_alloc();
    SpcConfig cfg;
    cfg.interpolation = 1;
    cfg.echo = 1;
    int bytes = SPC_init(&cfg);
    {
        TempDir dir("bench");
        const std::string path = dir.path + "/bench.spc";
        spc.save(path);
        SPC_load(path.c_str());
    }
    last_pc = 0xFFFFFFFF;
    std::vector<uint8_t> buf(static_cast<size_t>(bytes));
    for (auto _ : state) {
        SPC_update(buf.data());
        benchmark::DoNotOptimize(buf.data());
    }
}

// A looping 32-block sample at $1000 with all four filters and varied
// nibbles, as source 0 of a directory at $0200.
inline void write_looping_sample(uint8_t *ram)
{
    const uint16_t start = 0x1000;
    uint32_t seed = 12345;
    for (int b = 0; b < 32; b++) {
        uint8_t *blk = ram + start + 9 * b;
        blk[0] = uint8_t((9 << 4) | ((b & 3) << 2) | (b == 31 ? 3 : 0));
        for (int k = 1; k < 9; k++) {
            seed = seed * 1103515245u + 12345u;
            blk[k] = uint8_t(seed >> 16);
        }
    }
    ram[0x200] = uint8_t(start);
    ram[0x201] = uint8_t(start >> 8);
    ram[0x202] = uint8_t(start);
    ram[0x203] = uint8_t(start >> 8);
}

} // namespace bench_fixture
