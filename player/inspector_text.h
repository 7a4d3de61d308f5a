// What the voice and instrument views say about DSP registers, as text for
// the bitmap font, and the echo region's overlap with code and samples.
#pragma once

#include <cstdint>
#include <string>

// A time in milliseconds: "6MS", "1.2S", "38S"; 0xFFFFFFFF is "INF".
std::string duration_text(uint32_t ms);

// ADSR1/ADSR2 as times from the rate tables: "A 6MS D 1.2S SL 5/8 SR 38S".
std::string adsr_text(uint8_t adsr1, uint8_t adsr2);
// GAIN: "GAIN DIRECT 7F", "GAIN LIN+ 96MS", "GAIN BENT+ 96MS",
// "GAIN LIN- 96MS", "GAIN EXP- 1.2S" (the time of a full sweep).
std::string gain_text(uint8_t gain);
// The envelope a voice's registers select.
std::string envelope_registers_text(uint8_t adsr1, uint8_t adsr2, uint8_t gain);

// FLG: "RESET MUTE ECHO OFF" with only the bits that are set ("-" for none).
std::string flg_text(uint8_t flg);
// The noise clock FLG selects, in Hz.
int noise_rate_hz(uint8_t flg);

// The echo region: ESA's page and the length of EDL (4 bytes for EDL 0).
struct echo_region {
    uint16_t start;
    uint32_t bytes;
    uint16_t last() const { return uint16_t(start + bytes - 1); }
};
echo_region echo_region_of(uint8_t esa, uint8_t edl);
// The region's delay in milliseconds: 16 per 2 KiB (0 for the 4-byte one).
int echo_delay_ms(const echo_region &r);

// Where the echo region covers bytes that were executed (exec[a] non-zero)
// or fetched as samples (sample[a] non-zero): the first and last such byte
// in the region's order, and which kinds. found is false when none.
struct echo_overlap {
    bool found = false;
    bool code = false;
    bool samples = false;
    uint16_t first = 0;
    uint16_t last = 0;
};
echo_overlap find_echo_overlap(const echo_region &r, const uint8_t *exec, const uint8_t *sample);
// The red line: "ECHO OVER CODE $D000-$D0FF", "... SAMPLES ...", "... CODE+SMP ..." (both).
std::string echo_overlap_text(const echo_overlap &o);

// The eight voices as one character each, the digit when bit v is set and
// '.' otherwise: "0..3....".
std::string voice_digits(uint8_t voices);
