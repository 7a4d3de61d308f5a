// The worst batch for the echo: a program that switches echo off and on in
// a tight loop with the longest delay line. Must stay far below 10 ms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_fixture.h"

static fixture::Spc echo_toggler(uint8_t reg, uint8_t on, uint8_t off)
{
    fixture::Spc s = fixture::square_tune();
    s.dsp(0x7D) = 0x0F;                  // EDL: longest delay
    s.dsp(0x6C) = 0x00;                  // FLG: echo writes on
    s.dsp(0x4D) = 0x01;                  // EON
    s.dsp(0x2C) = 0x40; s.dsp(0x3C) = 0x40;
    s.code(0x0400, {
        0x8F, 0x4C, 0xF2, // MOV $F2,#$4C (KON)
        0x8F, 0x01, 0xF3, // MOV $F3,#$01
        0x8F, reg, 0xF2,  // loop: MOV $F2,#reg
        0x8F, off, 0xF3,  // MOV $F3,#off
        0x8F, on, 0xF3,   // MOV $F3,#on
        0x2F, 0xF8,       // BRA loop
    });
    return s;
}

static void BM_EchoToggleEON(benchmark::State &state)
{
    bench_fixture::run_driver_batches(state, echo_toggler(0x4D, 0x01, 0x00));
}
BENCHMARK(BM_EchoToggleEON)->Unit(benchmark::kMicrosecond);

// FLG bit 5 switches echo writes off and on.
static void BM_EchoToggleFLG(benchmark::State &state)
{
    bench_fixture::run_driver_batches(state, echo_toggler(0x6C, 0x00, 0x20));
}
BENCHMARK(BM_EchoToggleFLG)->Unit(benchmark::kMicrosecond);
