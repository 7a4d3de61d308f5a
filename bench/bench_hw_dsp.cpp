// The hardware-faithful DSP: 320 samples (10 ms at 32 kHz) with eight
// sounding voices, echo on every voice through a 5-unit buffer in RAM and
// the FIR filter in use.
#include "apu/apu.h"
#include "apu/registers.h"
#include "dsp/hw_dsp.h"
#include "tune/memsurface.h"
#include "bench_fixture.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// KON is written last, so each voice starts with its volume, pitch, source and envelope already in
// place. The samples run at the end keep the start of the voices out of the timing.
void setup_hw_eight_voices()
{
    KelInitAPU();
    memsurface_alloc();
    std::memset(&APU, 0, sizeof APU);
    KelHwDspReset();

    uint8_t *ram = IAPU.RAM;
    bench_fixture::write_looping_sample(ram);

    using namespace dspreg;
    KelHwDspWrite(DIR, 0x02);
    for (int v = 0; v < 8; v++) {
        // Voices 0-4 stay under 0x1000 (voice 4 has 0x0EC0), voices 5-7 pass it (voice 5 has
        // 0x10F0).
        const int pitch = 0x0600 + v * 0x0230; // some below, some above 1:1
        KelHwDspWrite(voice(v, VOLL), 90);
        KelHwDspWrite(voice(v, VOLR), 70);
        KelHwDspWrite(voice(v, PL), uint8_t(pitch));
        KelHwDspWrite(voice(v, PH), uint8_t(pitch >> 8));
        KelHwDspWrite(voice(v, SRCN), 0);
        KelHwDspWrite(voice(v, ADSR1), 0x8F); // ADSR, no attack
        KelHwDspWrite(voice(v, ADSR2), 0xE0); // sustain at full, for ever
    }
    KelHwDspWrite(MVOLL, 100);
    KelHwDspWrite(MVOLR, 100);
    KelHwDspWrite(EVOLL, 60);
    KelHwDspWrite(EVOLR, 60);
    KelHwDspWrite(EON, 0xFF);
    // The buffer takes 5 * 2 KiB from $8000 to $A7FF, clear of the sample at $1000 and its
    // directory.
    KelHwDspWrite(ESA, 0x80);
    KelHwDspWrite(EDL, 5);
    KelHwDspWrite(EFB, 70);
    // Negative taps go in as two's complement, -10 as 0xF6. Their magnitudes add up to 144/128;
    // times the feedback of 70/128 that is about 0.62, so the echo dies away.
    const int taps[8] = {100, 20, -10, 5, 0, -5, 3, 1};
    for (int k = 0; k < 8; k++)
        KelHwDspWrite(uint8_t(FIR + k * VOICE_STRIDE), uint8_t(taps[k]));
    KelHwDspWrite(FLG, 0x00);
    KelHwDspWrite(KON, 0xFF);
    int16_t l, r;
    for (int k = 0; k < 16; k++)
        KelHwDspRunSample(&l, &r);
}

void BM_HwDsp320Samples8VoicesEcho(benchmark::State &state)
{
    setup_hw_eight_voices();
    static int16_t buffer[640];
    for (auto _ : state) {
        for (int k = 0; k < 320; k++)
            KelHwDspRunSample(&buffer[2 * k], &buffer[2 * k + 1]);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 320);
    int sounding = 0;
    // Below 8, some voice's envelope had reached zero and the time covers less work.
    for (int v = 0; v < 8; v++)
        sounding += KelHwDspRead(dspreg::voice(v, dspreg::ENVX)) != 0;
    state.counters["voices_sounding"] = sounding;
}

} // namespace

BENCHMARK(BM_HwDsp320Samples8VoicesEcho);
