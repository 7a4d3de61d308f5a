// One mixer batch (882 values, 10 ms at 44100 Hz) with eight sounding
// voices, echo on every voice and the FIR filter in use.
#include "apu/apu.h"
#include "apu/registers.h"
#include "dsp/sound.h"
#include "tune/memsurface.h"
#include "bench_fixture.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Storing into APU.DSPRAM is a plain memory write that triggers nothing, so volume and pitch are
// also handed over through the KelSet calls before KelPlaySample. The memset has to come before
// the register writes, or it would wipe them.
void setup_eight_voices()
{
    KelInitAPU();
    memsurface_alloc();
    std::memset(&APU, 0, sizeof APU);
    Settings.interpolate = true;
    Settings.echo_off = false;
    KelResetSound(true);
    KelSetPlaybackRate(44100);
    KelSetSoundMute(false);

    uint8_t *ram = IAPU.RAM;
    uint8_t *dsp = APU.DSPRAM;
    // AdvanceBlock reads this page again whenever a voice loops, so it must hold for the whole
    // run.
    dsp[dspreg::DIR] = 0x02; // directory at $0200
    bench_fixture::write_looping_sample(ram);

    for (int v = 0; v < 8; v++) {
        uint8_t *r = dsp + dspreg::voice(v, 0);
        r[dspreg::VOLL] = 90;
        r[dspreg::VOLR] = 70;
        const int pitch = 0x0600 + v * 0x0230; // some below, some above 1:1
        r[dspreg::PL] = uint8_t(pitch);
        r[dspreg::PH] = uint8_t(pitch >> 8);
        r[dspreg::SRCN] = 0;
        r[dspreg::ADSR1] = 0x8F; // ADSR, no attack
        r[dspreg::ADSR2] = 0xE0; // sustain at full, forever
        KelSetSoundVolume(v, 90, 70);
        // Voice 0 gets 0x0600 * 8 = 12288, voice 7 gets 0x1550 * 8 = 43648.
        KelSetSoundHertz(v, (pitch & dspreg::PITCH_MASK) * 8);
        KelPlaySample(v);
    }
    KelSetMasterVolume(100, 100);
    KelSetEchoVolume(60, 60);
    dsp[dspreg::EON] = 0xFF;
    dsp[dspreg::EDL] = 5;
    KelSetEchoFeedback(70);
    const int taps[8] = {100, 20, -10, 5, 0, -5, 3, 1};
    for (int k = 0; k < 8; k++)
        KelSetFilterCoefficient(k, taps[k]);
    KelSetEchoWriteEnable(1);
}

void BM_MixSamples8VoicesEchoFir(benchmark::State &state)
{
    setup_eight_voices();
    static int16_t buffer[882];
    for (auto _ : state) {
        KelMixSamples(buffer, 882);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    // The 882 values are 441 left and right pairs, so one item is one stereo frame.
    state.SetItemsProcessed(state.iterations() * 441);
    int sounding = 0;
    // Counted after the timing, to show whether the voices lasted through it.
    for (const Channel &c : SoundData.voices)
        sounding += c.env_state != ENV_SILENT;
    state.counters["voices_sounding"] = sounding;
}

} // namespace

BENCHMARK(BM_MixSamples8VoicesEchoFir);
