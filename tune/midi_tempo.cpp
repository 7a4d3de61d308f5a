#include "tune/midi_tempo.h"

#include <cmath>

namespace {

constexpr double RATE = 32000;
constexpr double MERGE_S = 0.005;  // onsets closer than this are one
constexpr double STEP_MIN_S = 0.04, STEP_MAX_S = 1.5;
constexpr double KEEP = 0.85;      // of the best coherence, for a longer step to win
constexpr size_t ONSETS_MIN = 8;
constexpr size_t ONSETS_USED = 4096; // the first ones: enough for any beat

double coherence(const std::vector<double> &t, double step)
{
    double re = 0, im = 0;
    const double w = 2 * M_PI / step;
    for (double x : t) {
        re += std::cos(w * x);
        im += std::sin(w * x);
    }
    return std::sqrt(re * re + im * im) / double(t.size());
}

} // namespace

uint32_t midi_tempo_us(double bpm)
{
    if (!(bpm >= 1 && bpm <= 1000))
        bpm = 120;
    return uint32_t(std::lround(60e6 / bpm));
}

midi_tempo_guess midi_estimate_tempo(const std::vector<uint64_t> &onsets)
{
    midi_tempo_guess g{120, 0, 0};
    std::vector<double> t;
    for (uint64_t o : onsets) {
        const double s = double(o) / RATE;
        if (t.empty() || s - t.back() >= MERGE_S)
            t.push_back(s);
        if (t.size() >= ONSETS_USED)
            break;
    }
    if (t.size() < ONSETS_MIN)
        return g;
    // Steps on a logarithmic scale, 1/2000 of an octave apart.
    std::vector<double> steps, score;
    for (double s = STEP_MIN_S; s <= STEP_MAX_S; s *= std::pow(2.0, 1.0 / 2000)) {
        steps.push_back(s);
        score.push_back(coherence(t, s));
    }
    double best = 0;
    for (double c : score)
        best = std::max(best, c);
    // Every fraction of the grid's step fits as well as the step itself:
    // the longest step that fits nearly as well as the best is the grid's.
    size_t pick = 0;
    for (size_t i = 0; i < steps.size(); i++)
        if (score[i] >= KEEP * best) {
            // The peak around this step, not its shoulder.
            size_t j = i;
            while (j + 1 < steps.size() && score[j + 1] >= score[j])
                j++;
            pick = j;
            i = j;
        }
    // The search's steps lie 1/2000 octave apart: a long tune drifts off
    // its grid between them, so the peak is looked for more finely.
    double beat = steps[pick], fit = score[pick];
    for (int k = -50; k <= 50; k++) {
        const double s = steps[pick] * std::pow(2.0, k / 100000.0);
        const double c = coherence(t, s);
        if (c > fit) {
            fit = c;
            beat = s;
        }
    }
    g.step_s = beat;
    g.coherence = fit;
    while (60 / beat >= 180)
        beat *= 2;
    while (60 / beat < 90)
        beat /= 2;
    g.bpm = 60 / beat;
    return g;
}
