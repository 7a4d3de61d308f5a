// Reading back the plain WAV files the renderer writes: a 44-byte header
// of little-endian fields, then 16-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : size_t { WAV_HEADER_BYTES = 44, WAV_RATE_AT = 24, WAV_DATA_SIZE_AT = 40 };

// The 32-bit field at byte at of the file's bytes w.
inline uint32_t wav_u32(const std::string &w, size_t at)
{
    return uint32_t(uint8_t(w[at])) | uint32_t(uint8_t(w[at + 1])) << 8 |
           uint32_t(uint8_t(w[at + 2])) << 16 | uint32_t(uint8_t(w[at + 3])) << 24;
}

// The samples after the header, channels interleaved.
inline std::vector<int16_t> wav_samples(const std::string &w)
{
    std::vector<int16_t> s;
    for (size_t i = WAV_HEADER_BYTES; i + 1 < w.size(); i += 2)
        s.push_back(int16_t(uint8_t(w[i]) | uint8_t(w[i + 1]) << 8));
    return s;
}
