// MIDI plus SoundFont through FluidSynth (rendered to a buffer, as fast as
// it goes, no reverb or chorus) and a measure of how alike two stereo
// recordings sound: band-energy similarity (cosine of the per-frame
// magnitudes in 24 bands from 60 Hz to 15 kHz, both sides, all frames) and
// the loudness contour's difference (mean distance in dB of the frames'
// levels, over the frames within 40 dB of the reference's loudest, after
// taking out the mean offset: the level of a whole render is the player's
// choice).
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <fluidsynth.h>
#include <string>
#include <vector>

namespace fluid_compare {

struct Stereo {
    std::vector<float> l, r;
};

struct Likeness {
    double bands = 0;
    double loudness_db = 0;
};

// Drops channel controls the bare rendition leaves out.
inline int bare_events(void *data, fluid_midi_event_t *e)
{
    const int type = fluid_midi_event_get_type(e);
    if (type == 0xB0) {
        const int c = fluid_midi_event_get_control(e);
        if (c == 10 || c == 11)
            return FLUID_OK;
    }
    return fluid_synth_handle_midi_event(data, e);
}

// seconds of midi played with sf2 at 32 kHz; bare: without pan and
// expression. Empty on failure.
inline Stereo render(const std::string &sf2, const std::string &midi, double seconds,
                     bool bare = false)
{
    Stereo out;
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_settings_t *st = new_fluid_settings();
    fluid_settings_setnum(st, "synth.sample-rate", 32000);
    fluid_settings_setint(st, "synth.reverb.active", 0);
    fluid_settings_setint(st, "synth.chorus.active", 0);
    fluid_settings_setnum(st, "synth.gain", 1.0);
    fluid_settings_setint(st, "synth.polyphony", 256);
    fluid_settings_setstr(st, "player.timing-source", "sample");
    fluid_settings_setint(st, "synth.lock-memory", 0);
    fluid_synth_t *synth = new_fluid_synth(st);
    fluid_player_t *player = nullptr;
    if (synth && fluid_synth_sfload(synth, sf2.c_str(), 1) != FLUID_FAILED) {
        player = new_fluid_player(synth);
        if (bare)
            fluid_player_set_playback_callback(player, bare_events, synth);
        if (fluid_player_add(player, midi.c_str()) == FLUID_OK && fluid_player_play(player) == FLUID_OK) {
            const size_t frames = size_t(seconds * 32000);
            out.l.resize(frames);
            out.r.resize(frames);
            for (size_t at = 0; at < frames; at += 512) {
                const int n = int(std::min<size_t>(512, frames - at));
                fluid_synth_write_float(synth, n, out.l.data() + at, 0, 1, out.r.data() + at, 0, 1);
            }
        }
    }
    if (player) {
        fluid_player_stop(player);
        delete_fluid_player(player);
    }
    if (synth)
        delete_fluid_synth(synth);
    delete_fluid_settings(st);
    return out;
}

// A 16-bit stereo WAV file's samples; empty when it is none.
inline Stereo read_wav(const std::vector<uint8_t> &d)
{
    Stereo out;
    size_t at = 12;
    while (at + 8 <= d.size()) {
        const uint32_t size = uint32_t(d[at + 4] | d[at + 5] << 8 | d[at + 6] << 16 | uint32_t(d[at + 7]) << 24);
        if (std::string(reinterpret_cast<const char *>(&d[at]), 4) == "data") {
            for (size_t i = at + 8; i + 3 < d.size() && i + 3 < at + 8 + size; i += 4) {
                out.l.push_back(int16_t(d[i] | d[i + 1] << 8) / 32768.0f);
                out.r.push_back(int16_t(d[i + 2] | d[i + 3] << 8) / 32768.0f);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

inline void fft(std::vector<std::complex<double>> &a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> u = 1;
            for (size_t k = 0; k < len / 2; k++) {
                const std::complex<double> x = a[i + k], y = a[i + k + len / 2] * u;
                a[i + k] = x + y;
                a[i + k + len / 2] = x - y;
                u *= w;
            }
        }
    }
}

enum { FRAME = 2048, HOP = 1024, BANDS = 24 };

// Per frame: BANDS magnitudes of each side, then the frame's level in dB.
inline std::vector<std::vector<double>> features(const Stereo &s, size_t frames)
{
    std::vector<std::vector<double>> out;
    int edge[BANDS + 1];
    for (int b = 0; b <= BANDS; b++) {
        const double hz = 60 * std::pow(15000.0 / 60, double(b) / BANDS);
        edge[b] = int(hz / 32000 * FRAME);
    }
    for (size_t f = 0; f < frames; f++) {
        std::vector<double> v;
        double power = 0;
        for (const std::vector<float> *side : {&s.l, &s.r}) {
            std::vector<std::complex<double>> a(FRAME);
            for (size_t i = 0; i < FRAME; i++) {
                const size_t n = f * HOP + i;
                const double x = n < side->size() ? (*side)[n] : 0;
                power += x * x;
                a[i] = x * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / FRAME));
            }
            fft(a);
            for (int b = 0; b < BANDS; b++) {
                double e = 0;
                for (int k = edge[b]; k < std::max(edge[b] + 1, edge[b + 1]); k++)
                    e += std::norm(a[size_t(k)]);
                v.push_back(std::sqrt(e));
            }
        }
        v.push_back(10 * std::log10(power / (2 * FRAME) + 1e-12));
        out.push_back(v);
    }
    return out;
}

inline Likeness compare(const Stereo &ref, const Stereo &x)
{
    Likeness k;
    const size_t n = std::min(ref.l.size(), x.l.size());
    if (n < FRAME)
        return k;
    const size_t frames = (n - FRAME) / HOP + 1;
    const auto a = features(ref, frames), b = features(x, frames);
    double ab = 0, aa = 0, bb = 0, top = -1e9;
    for (size_t f = 0; f < frames; f++) {
        for (int i = 0; i < 2 * BANDS; i++) {
            ab += a[f][size_t(i)] * b[f][size_t(i)];
            aa += a[f][size_t(i)] * a[f][size_t(i)];
            bb += b[f][size_t(i)] * b[f][size_t(i)];
        }
        top = std::max(top, a[f].back());
    }
    k.bands = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    std::vector<double> da, db;
    for (size_t f = 0; f < frames; f++)
        if (a[f].back() > top - 40) {
            da.push_back(a[f].back());
            db.push_back(std::max(b[f].back(), top - 60));
        }
    if (da.empty())
        return k;
    double offset = 0;
    for (size_t i = 0; i < da.size(); i++)
        offset += db[i] - da[i];
    offset /= double(da.size());
    double diff = 0;
    for (size_t i = 0; i < da.size(); i++)
        diff += std::fabs(db[i] - da[i] - offset);
    k.loudness_db = diff / double(da.size());
    return k;
}

} // namespace fluid_compare
