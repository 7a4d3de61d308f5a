// The worst batch for the echo: a program that switches echo off and on in
// a tight loop with the longest delay line. Must stay far below 10 ms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "apu/registers.h"
#include "bench_fixture.h"

static fixture::Spc echo_toggler(uint8_t reg, uint8_t on, uint8_t off)
{
    fixture::Spc s = fixture::square_tune();
    s.dsp(dspreg::EDL) = 0x0F; // longest delay
    s.dsp(dspreg::FLG) = 0x00; // echo writes on
    s.dsp(dspreg::EON) = 0x01;
    s.dsp(dspreg::EVOLL) = 0x40; s.dsp(dspreg::EVOLR) = 0x40;
    const uint8_t addr = uint8_t(ioreg::DSPADDR), data = uint8_t(ioreg::DSPDATA);
    s.code(0x0400, {
        0x8F, dspreg::KON, addr, // MOV $F2,#KON
        0x8F, 0x01, data,        // MOV $F3,#$01
        0x8F, reg, addr,         // loop: MOV $F2,#reg
        0x8F, off, data,         // MOV $F3,#off
        0x8F, on, data,          // MOV $F3,#on
        0x2F, 0xF8,              // BRA loop
    });
    return s;
}

static void BM_EchoToggleEON(benchmark::State &state)
{
    bench_fixture::run_driver_batches(state, echo_toggler(dspreg::EON, 0x01, 0x00));
}
BENCHMARK(BM_EchoToggleEON)->Unit(benchmark::kMicrosecond);

// FLG bit 5 switches echo writes off and on.
static void BM_EchoToggleFLG(benchmark::State &state)
{
    bench_fixture::run_driver_batches(state, echo_toggler(dspreg::FLG, 0x00, dspreg::FLG_ECHO_OFF));
}
BENCHMARK(BM_EchoToggleFLG)->Unit(benchmark::kMicrosecond);
