#include "tools/demo/samples.h"

#include <cmath>

#include "tools/demo/brr_encoder.h"

namespace {

const double kPi = 3.14159265358979323846;

// cycles of a waveform made of the given harmonic amplitudes, scaled so its
// largest magnitude is peak.
std::vector<int16_t> periodic(int period, int cycles, const std::vector<double> &harmonics,
                              double peak)
{
    std::vector<double> w(static_cast<size_t>(period), 0.0);
    double top = 0;
    for (int i = 0; i < period; i++) {
        double s = 0;
        for (size_t h = 0; h < harmonics.size(); h++)
            s += harmonics[h] * std::sin(2 * kPi * double(h + 1) * i / period);
        w[size_t(i)] = s;
        top = std::max(top, std::fabs(s));
    }
    std::vector<int16_t> out;
    for (int c = 0; c < cycles; c++)
        for (int i = 0; i < period; i++)
            out.push_back(int16_t(std::lround(w[size_t(i)] / top * peak)));
    return out;
}

// A falling sine with a soft click on top, at 16000 samples per second.
std::vector<int16_t> kick()
{
    const double rate = 16000;
    const int n = 4800;
    std::vector<int16_t> out;
    double phase = 0;
    for (int i = 0; i < n; i++) {
        const double t = i / rate;
        const double f = 45 + 120 * std::exp(-t / 0.035);
        phase += 2 * kPi * f / rate;
        const double body = std::exp(-t / 0.09) * std::sin(phase);
        const double click = std::exp(-t / 0.004) * std::sin(2 * kPi * 900 * t) * 0.25;
        // Fade the tail so the end of the sample is silent.
        const double tail = i > n - 800 ? double(n - i) / 800 : 1.0;
        out.push_back(int16_t(std::lround((body + click) * tail * 22000)));
    }
    // One silent block: the voice holds its last value until it ends.
    out.resize(out.size() + 16, 0);
    return out;
}

} // namespace

std::vector<DemoSample> make_demo_samples()
{
    std::vector<DemoSample> s(SRC_COUNT);

    // The pitch bend is taken from this voice's raw output, so it is tiny and
    // raised a little: the bend then swings evenly around the true pitch.
    s[SRC_LFO].name = "lfo";
    s[SRC_LFO].pcm = periodic(32, 1, {1.0}, 700);
    for (int16_t &v : s[SRC_LFO].pcm)
        v = int16_t(v + 258);
    s[SRC_LFO].loop_block = 0;

    // Reedy lead: odd harmonics strong, even ones half as strong.
    s[SRC_LEAD].name = "lead";
    s[SRC_LEAD].pcm = periodic(LEAD_PERIOD, 1,
                               {1.0, 0.25, 0.33, 0.12, 0.2, 0.08, 0.14, 0.06, 0.1, 0.04}, 15000);
    s[SRC_LEAD].loop_block = 0;

    // Mellow pad: falling harmonics.
    s[SRC_PAD].name = "pad";
    s[SRC_PAD].pcm = periodic(PAD_PERIOD, 1, {1.0, 0.5, 0.35, 0.2, 0.12, 0.06}, 15000);
    s[SRC_PAD].loop_block = 0;

    // Round bass with a little bite from the 2nd and 3rd harmonics.
    s[SRC_BASS].name = "bass";
    s[SRC_BASS].pcm = periodic(BASS_PERIOD, 1, {1.0, 0.6, 0.3, 0.15, 0.08}, 15000);
    s[SRC_BASS].loop_block = 0;

    s[SRC_KICK].name = "kick";
    s[SRC_KICK].pcm = kick();
    s[SRC_KICK].loop_block = -1;

    for (DemoSample &d : s)
        d.brr = brr_encode(d.pcm, d.loop_block);
    return s;
}
