/*
 * Steps the hardware's envelope sample by sample into a curve of levels, then searches a grid of
 * decay times and sustain depths for the SoundFont envelope that lies closest to it in decibels.
 * The single-level query and the fit both take their levels from that one stepping function, so
 * they agree on how the hardware moves. The last function plays a fitted envelope back with the
 * same decibel slope the search used. Nothing is kept between calls.
 */
#include "tune/envelope_model.h"

#include <algorithm>
#include <cmath>

#include "apu/registers.h"
#include "dsp/rate_periods.h"

using namespace dspreg;

namespace {

constexpr double RATE = 32000;
constexpr int ENV_TOP = 0x7FF;
// Levels below this count as silence when fitting (decibels).
constexpr double FLOOR_DB = -60;


double level_db(double level)
{
    return level > 0 ? std::max(FLOOR_DB, 20 * std::log10(level)) : FLOOR_DB;
}

} // namespace

std::vector<float> hardware_envelope_curve(uint16_t shape, size_t samples,
                                           const std::vector<envelope_change> &changes)
{
    std::vector<float> out(samples);
    bool adsr = (shape & 0x8000) != 0;
    uint8_t a1 = uint8_t(shape >> 8), a2 = uint8_t(shape), gain = uint8_t(shape);
    int e = 0;
    enum { ATTACK, DECAY, SUSTAIN } mode = ATTACK;
    // The last computed level before clamping, kept even when the rate did not store it in e.
    // Compared as unsigned, a negative value picks the small step of 8.
    int h = 0;
    size_t next = 0;
    for (size_t n = 0; n < samples; n++) {
        // The mode and the level go on from where they are.
        while (next < changes.size() && changes[next].first <= n) {
            const uint16_t s = changes[next++].second;
            adsr = (s & 0x8000) != 0;
            a1 = uint8_t(s >> 8);
            a2 = gain = uint8_t(s);
        }
        int r, c;
        int x;
        if (adsr) {
            x = a2;
            if (mode == ATTACK) {
                r = 2 * (a1 & 0x0F) + 1;
                // With a low nibble of 15, r is 31 and two steps suffice: 0, 1024, then 2048,
                // which is clamped to 2047 and ends the attack.
                c = e + (r == 31 ? 1024 : 32);
            } else if (mode == DECAY) {
                r = 2 * ((a1 >> 4) & 7) + 16;
                // Falls by about 1/256 of the level: 2047 gives 2047 - 1 - 7 = 2039. At 0 the
                // shift yields -1, so the level stays at 0.
                c = e - 1 - ((e - 1) >> 8);
            } else {
                r = a2 & 0x1F;
                c = e - 1 - ((e - 1) >> 8);
            }
        } else {
            x = gain;
            if (!(gain & GAIN_MODE)) {
                r = 31;
                c = (gain & GAIN_LEVEL) * 16;
            } else {
                r = gain & GAIN_RATE;
                switch ((gain >> 5) & 3) {
                case 0: c = e - 32; break;
                case 1: c = e - 1 - ((e - 1) >> 8); break;
                case 2: c = e + 32; break;
                default: c = e + ((unsigned)h < 0x600 ? 32 : 8); break;
                }
            }
        }
        // Compares the top three bits of the 11-bit level with those of x: 0x60 gives 3, reached
        // once the level falls to 0x3FF.
        if (mode == DECAY && (c >> 8) == (x >> 5))
            mode = SUSTAIN;
        h = c;
        if (c < 0 || c > ENV_TOP) {
            c = c < 0 ? 0 : ENV_TOP;
            if (mode == ATTACK)
                mode = DECAY;
        }
        const int p = KelRatePeriod[r];
        // The mode above changes on the computed level, but e takes it only when the period is
        // due. A period of 0 holds e still.
        if (p && (n + 1) % size_t(p) == 0)
            e = c;
        out[n] = float(e) / ENV_TOP;
    }
    return out;
}

double hardware_envelope_level(uint16_t shape, double t)
{
    // One sample more than the index wanted, so back() is that sample and the curve is not empty
    // at t = 0.
    const size_t n = size_t(std::max(0.0, t) * RATE) + 1;
    return hardware_envelope_curve(shape, n).back();
}

sf2_envelope sf2_envelope_for(uint16_t shape, double note_s)
{
    sf2_envelope env;
    note_s = std::min(30.0, std::max(0.05, note_s));
    const size_t samples = size_t(note_s * RATE);
    const std::vector<float> curve = hardware_envelope_curve(shape, samples + 1);
    // The attack: up to the curve's top.
    size_t peak = 0;
    float top = 0;
    for (size_t n = 0; n < curve.size(); n++) {
        // Only a real rise moves the peak, so a plateau counts from its first sample.
        if (curve[n] > top + 1e-6f) {
            top = curve[n];
            peak = n;
        }
        if (curve[n] >= 1)
            break;
    }
    env.attack_s = double(peak + 1) / RATE;
    if (top <= 0)
        return env; // never heard: nothing to shape
    // Decay and sustain: the pair closest in decibels to the fall from the
    // top over the rest of the note.
    const int points = 64;
    // At least 1, so that rest - 1 below cannot wrap when the peak is the last sample.
    const size_t rest = curve.size() > peak + 1 ? curve.size() - peak - 1 : 1;
    std::vector<double> want(points), at(points);
    bool flat = true;
    for (int i = 0; i < points; i++) {
        const size_t n = peak + 1 + size_t(double(i) / (points - 1) * double(rest - 1));
        at[i] = double(n - peak) / RATE;
        want[i] = level_db(curve[std::min(n, curve.size() - 1)] / top);
        flat &= want[i] > -0.05;
    }
    if (flat)
        return env;
    double best = 1e300;
    // Timecents, 1200 to a doubling: from 2^-10 s, about 1 ms, to about 100 s.
    for (int tc = -12000; tc <= 8000; tc += 50) {
        const double slope = 100.0 / std::pow(2.0, tc / 1200.0); // dB per second
        for (int cb = 0; cb <= 600; cb += 10) {
            double err = 0;
            // Stops adding once this pair can no longer win; the partial sum then fails the test
            // below.
            for (int i = 0; i < points && err < best; i++) {
                const double g = std::max(-slope * at[i], -cb / 10.0);
                const double d = std::max(FLOOR_DB, g) - want[i];
                err += d * d;
            }
            if (err < best) {
                best = err;
                env.decay_s = std::pow(2.0, tc / 1200.0);
                env.sustain_cb = cb;
            }
        }
    }
    // Fully down at the floor: down for good.
    if (env.sustain_cb >= 600)
        env.sustain_cb = 1000;
    return env;
}


double sf2_envelope_level(const sf2_envelope &env, double t)
{
    if (t < env.attack_s)
        return std::max(0.0, t / env.attack_s);
    const double fall = t - env.attack_s - env.hold_s;
    if (fall <= 0)
        return 1;
    // With decay_s 2 and sustain_cb 200, 0.1 s of fall gives -5 dB, and from 0.4 s on it stays at
    // -20 dB.
    const double db = std::max(-100.0 * fall / env.decay_s, -env.sustain_cb / 10.0);
    return std::pow(10.0, db / 20);
}
