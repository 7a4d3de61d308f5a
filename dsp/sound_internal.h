// Synthesiser internals shared between its source files (and its tests).
#pragma once

#include "dsp/envelope_times.h"

#include "dsp/sound.h"

// The echo line holds EDL 15 (240 ms, two values a frame) up to the
// highest output rate, 192000 Hz.
enum { MIX_BUFFER_SIZE = 16384, ECHO_SIZE = 512 * 15 * 192000 / 32000 * 2 };

extern int32_t MixBuffer[MIX_BUFFER_SIZE];
extern int32_t EchoBuffer[MIX_BUFFER_SIZE];
extern int32_t DummyEchoBuffer[MIX_BUFFER_SIZE];
extern int32_t wave[MIX_BUFFER_SIZE];

extern bool KelVoiceCapture;
extern int32_t VoiceMix[8][MIX_BUFFER_SIZE];
extern int32_t DummyMixBuffer[MIX_BUFFER_SIZE];
// Where voice J adds its dry values in this batch.
inline int32_t *VoiceMixTarget(int J)
{
    return KelVoiceCapture ? VoiceMix[J]
                           : ((KelVoiceOutputMask >> J) & 1) ? MixBuffer : DummyMixBuffer;
}
// Around MixStereo: clear the per-voice targets, then add the heard ones.
void PrepareVoiceMix(int count);
void GatherVoiceMix(int count);

extern int32_t Echo[ECHO_SIZE];
extern int32_t Loop[16];
extern int32_t Z;
extern int32_t FilterTaps[8];

extern const int32_t steps[10];

// Signed divisions that truncate toward zero.
inline int32_t div128(int32_t v) { return (v + ((v >> 31) & 127)) >> 7; }
inline int32_t div65536(int32_t v) { return (v + ((v >> 31) & 0xFFFF)) >> 16; }
inline int64_t div65536(int64_t v) { return (v + ((v >> 63) & 0xFFFF)) >> 16; }

// 32-bit products and sums that wrap instead of overflowing.
inline int32_t wmul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t wadd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

inline int32_t clamp16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// Level times volume, used for level_left/level_right and VL/VR.
inline int16_t scale128(int32_t a, int32_t b) { return int16_t(div128(a * b)); }

// Envelope step results.
enum { ENV_STEP_NONE = 0, ENV_STEP_TAKEN = 1, ENV_STEP_ENDED = 2 };

void DecodeBlock(Channel *ch);

// Decoded blocks, direct-mapped by block address and history. An entry
// holds a block's nine bytes, the history its filter reads and its 16
// samples. All zeros is a true entry (nine zero bytes decode to silence from
// any history), so the cache starts out valid and never needs clearing.
struct alignas(64) BrrCacheEntry {
    uint64_t head;  // header and the first seven data bytes, as in RAM
    uint8_t tail;   // the last data byte
    uint64_t hist;  // brr_cache_history
    int16_t out[16];
};
enum { BRR_CACHE_BITS = 9, BRR_CACHE_SIZE = 1 << BRR_CACHE_BITS };
extern BrrCacheEntry BrrCache[BRR_CACHE_SIZE];

// The history values the block's filter reads, packed; filter 0 reads none
// and filter 1 only the newest.
inline uint64_t brr_cache_history(uint8_t header, int32_t p0, int32_t p1)
{
    const uint32_t filter = (header >> 2) & 3;
    const uint32_t k0 = filter ? uint32_t(p0) : 0, k1 = filter >= 2 ? uint32_t(p1) : 0;
    return uint64_t(k0) | uint64_t(k1) << 32;
}

inline uint32_t brr_cache_slot(uint32_t addr, uint64_t hist)
{
    const uint32_t h = addr * 0x9E3779B1u ^ uint32_t(hist) * 0x85EBCA6Bu ^ uint32_t(hist >> 32) * 0xC2B2AE35u;
    return (h * 0x9E3779B1u) >> (32 - BRR_CACHE_BITS);
}
// Block advance after block_pos moved; false when the voice ended.
bool AdvanceBlock(int voice, Channel *ch);
// One frame of envelope work for a sounding voice.
int EnvelopeStep(int voice, Channel *ch);
void MixStereo(int count);
// The voices' pass in 256-bit vectors; true from the start only where the
// processor has them. Both builds give the same values.
extern bool MixWide;
// Output with the echo return; echo_active != 0 and echo_length != 0.
void MixEchoOutput(int16_t *buffer, int count);
// The echo pass in 256-bit vectors; true from the start only where the
// processor has them. Both builds give the same values.
extern bool EchoWide;
// Filter taps from the FIR registers, for a freshly loaded snapshot.
void LoadFilterTaps();
