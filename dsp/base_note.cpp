#include "dsp/base_note.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

enum {
    MIN_LAG = 2,        // 16 kHz
    MAX_LAG = 2048,     // 15.6 Hz
    // Values compared per lag: four cycles of the lowest pitch. A longer
    // loop is measured on its first MAX_WINDOW + MAX_LAG values.
    MAX_WINDOW = 4 * MAX_LAG,
    ONE_SHOT_SPAN = 8000, // a quarter second
    SHORT_LOOP = 32,
    VERY_HIGH = 10,
};

// First dip of the normalised difference under this is taken as the period.
constexpr double DIP = 0.12;
// Best dip above this: the sound does not repeat well.
constexpr double NOISY = 0.3;
// Above this: no period at all.
constexpr double NONE = 0.6;

// Squared difference raw(tau) and its cumulative-mean-normalised form
// d(tau) for tau = 0..max_lag over the first window values of x, which
// holds at least window + max_lag values. Integer sums: exact. The lags
// after the first clear dip's bottom (and the one after it, which refines
// it) cannot change the period found, so they are left at d = 1; *lags
// counts those computed.
std::vector<double> normalised_difference(const int16_t *x, int window, int max_lag,
                                          std::vector<double> *raw, int *lags)
{
    std::vector<double> d(size_t(max_lag) + 1, 1.0);
    raw->assign(size_t(max_lag) + 1, 0.0);
    double running = 0;
    bool dipped = false;
    int tau = 1;
    for (; tau <= max_lag; tau++) {
        uint64_t sum = 0;
        const int16_t *y = x + tau;
        for (int i = 0; i < window; i++) {
            // |x - y| <= 65535: its square fits 32 unsigned bits.
            const int32_t v = int32_t(x[i]) - int32_t(y[i]);
            const uint32_t a = uint32_t(v < 0 ? -v : v);
            sum += a * a;
        }
        (*raw)[size_t(tau)] = double(sum);
        running += double(sum);
        d[size_t(tau)] = running > 0 ? double(sum) * tau / running : 1.0;
        if (dipped && d[size_t(tau)] >= d[size_t(tau) - 1])
            break;
        if (tau >= MIN_LAG && d[size_t(tau)] < DIP)
            dipped = true;
    }
    *lags = tau < max_lag ? tau : max_lag;
    return d;
}

// The lag of the first clear dip (or the deepest one) in d, refined between
// neighbouring lags on the plain difference, which (unlike d) is symmetric
// round a true period.
double pick_period(const std::vector<double> &d, const std::vector<double> &raw, int max_lag,
                   double *depth)
{
    int best = -1;
    for (int tau = MIN_LAG; tau <= max_lag; tau++) {
        if (d[size_t(tau)] < DIP) {
            while (tau + 1 <= max_lag && d[size_t(tau) + 1] < d[size_t(tau)])
                tau++;
            best = tau;
            break;
        }
    }
    if (best < 0) {
        best = MIN_LAG;
        for (int tau = MIN_LAG; tau <= max_lag; tau++)
            if (d[size_t(tau)] < d[size_t(best)])
                best = tau;
    }
    *depth = d[size_t(best)];
    double tau = best;
    if (best > 1 && best < max_lag) {
        const double a = raw[size_t(best) - 1], b = raw[size_t(best)], c = raw[size_t(best) + 1];
        const double den = a - 2 * b + c;
        if (den > 0)
            tau += 0.5 * (a - c) / den;
    }
    return tau;
}

double note_of(double hz) { return 69.0 + 12.0 * std::log2(hz / 440.0); }

} // namespace

KelBaseNote KelEstimateBaseNote(const int16_t *pcm, size_t count, long loop_start)
{
    KelBaseNote r{false, 0, 0, 0, 0, 0, 0};
    const bool looped = loop_start >= 0 && size_t(loop_start) < count;
    // A one-shot is measured after its attack, on at most its first quarter
    // second beyond that, where the tone is steadiest.
    size_t from = looped ? size_t(loop_start) : count / 8;
    size_t n = count - from;
    if (!looped && n > ONE_SHOT_SPAN + MAX_LAG)
        n = ONE_SHOT_SPAN + MAX_LAG;
    const int16_t *x = pcm + from;

    bool silent = true;
    for (size_t i = 0; i < n && silent; i++)
        silent = x[i] == 0;
    if (silent) {
        r.doubts = BASE_NOTE_SILENT;
        return r;
    }

    std::vector<double> d, raw;
    int max_lag;
    if (looped) {
        // The loop repeats for ever: a circle of its values, whose period
        // divides its length when the loop holds whole cycles.
        const int len = int(n);
        max_lag = len < MAX_LAG ? len : MAX_LAG;
        const int window = len < MAX_WINDOW ? len : MAX_WINDOW;
        std::vector<int16_t> circle(size_t(window) + size_t(max_lag));
        for (size_t i = 0; i < circle.size(); i++)
            circle[i] = x[i % size_t(len)];
        int lags = 0;
        d = normalised_difference(circle.data(), window, max_lag, &raw, &lags);
        r.work = uint64_t(window) * uint64_t(lags);
        if (len < SHORT_LOOP)
            r.doubts |= BASE_NOTE_SHORT_LOOP;
    } else {
        r.doubts |= BASE_NOTE_NO_LOOP;
        if (n < size_t(4 * MIN_LAG + 16)) {
            r.doubts |= BASE_NOTE_TOO_SHORT;
            return r;
        }
        max_lag = int(n / 2) < MAX_LAG ? int(n / 2) : MAX_LAG;
        // n is at most ONE_SHOT_SPAN + MAX_LAG: the window at most
        // ONE_SHOT_SPAN.
        const int window = int(n) - max_lag;
        int lags = 0;
        d = normalised_difference(x, window, max_lag, &raw, &lags);
        r.work = uint64_t(window) * uint64_t(lags);
    }
    if (max_lag < MIN_LAG) {
        r.doubts |= BASE_NOTE_TOO_SHORT;
        return r;
    }

    double depth = 1;
    double period = pick_period(d, raw, max_lag, &depth);
    if (looped) {
        // Whole cycles in the loop: the period is exactly the loop over k.
        const double k = double(n) / period;
        const double whole = std::round(k);
        if (whole >= 1 && std::fabs(k - whole) < 0.1)
            period = double(n) / whole;
    }
    r.clarity = depth < 1 ? 1 - depth : 0;
    if (depth > NONE) {
        r.doubts |= BASE_NOTE_NOISY;
        return r;
    }
    if (depth > NOISY)
        r.doubts |= BASE_NOTE_NOISY;
    if (period < VERY_HIGH)
        r.doubts |= BASE_NOTE_VERY_HIGH;
    r.found = true;
    r.period = period;
    r.hz = BASE_NOTE_RATE / period;
    r.note = note_of(r.hz);
    return r;
}

void KelNoteSplit(double note, int *whole, int *cents)
{
    const double w = std::floor(note + 0.5);
    *whole = int(w);
    *cents = int(std::lround((note - w) * 100.0));
    if (*cents > 50) {
        *cents -= 100;
        ++*whole;
    }
}

void KelNoteText(double note, char *out, size_t size)
{
    static const char *const names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                          "F#", "G",  "G#", "A",  "A#", "B"};
    if (!std::isfinite(note) || note < 0 || note > 131) {
        snprintf(out, size, "?");
        return;
    }
    int whole, cents;
    KelNoteSplit(note, &whole, &cents);
    snprintf(out, size, "%s%d%+d", names[whole % 12], whole / 12 - 1, cents);
}

double KelSoundingNote(double base_note, int pitch)
{
    return base_note + 12.0 * std::log2(double(pitch) / BASE_NOTE_PITCH_UNITY);
}
