// Measuring a tone in rendered sound.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Frequency of the channel's rising zero crossings, interpolated, between
// the first and the last one after `skip` frames.
inline double measured_hz(const std::vector<int16_t> &pcm, int channel, size_t skip, double rate)
{
    double first = -1, last = -1;
    long crossings = 0;
    for (size_t i = skip + 1; 2 * i + 1 < pcm.size(); i++) {
        double a = pcm[2 * (i - 1) + size_t(channel)], b = pcm[2 * i + size_t(channel)];
        if (a < 0 && b >= 0) {
            double t = double(i - 1) + (-a) / (b - a);
            if (first < 0)
                first = t;
            else
                crossings++;
            last = t;
        }
    }
    if (crossings < 1)
        return 0;
    return crossings * rate / (last - first);
}

inline double cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }
