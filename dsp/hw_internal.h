// Internals of the hardware-faithful S-DSP, shared between its source files
// and its tests.
#pragma once

#include "apu/apu.h"
#include "apu/registers.h"
#include "dsp/hw_dsp.h"
#include "apu/access_marks.h"

#include <cstdint>
#include <cstring>

enum HwEnvMode : uint8_t { HW_RELEASE = 0, HW_ATTACK = 1, HW_DECAY = 2, HW_SUSTAIN = 3 };

enum {
    HW_RING = 12,         // decoded samples a voice holds
    HW_ENV_MAX = 0x7FF,   // 11-bit envelope level
    HW_COUNTER_PERIOD = 30720,
    HW_KON_DELAY = 5,     // silent samples of a key-on
    HW_ECHO_UNIT = 0x800, // bytes per EDL step
};

struct HwVoice {
    // 12 decoded samples, mirrored at +12 so that four consecutive entries
    // from any start are contiguous.
    int16_t ring[2 * HW_RING];
    uint16_t brr_addr;  // current block
    uint8_t brr_offset; // next data byte pair: 1, 3, 5 or 7
    uint8_t ring_idx;   // oldest sample, where the next 4 go: 0, 4 or 8
    int32_t pos;        // 4.12 position from the oldest sample, <= $7FFF
    int32_t env;        // 0..$7FF
    int32_t env_h;      // last envelope candidate, before clamping
    int32_t out;        // the latest output, before volume
    uint16_t dir_addr;  // directory entry, formed in S1
    uint8_t envx;       // ENVX as latched in S3c, for S7
    uint8_t mode;       // HwEnvMode
    uint8_t delay;      // key-on samples left
};

struct HwDspState {
    HwVoice voice[dspreg::VOICE_COUNT];
    uint8_t step;        // next step of the window to run, 0..31
    uint8_t pending_kon; // KON as written, minus voices already keyed
    uint8_t kon_latched;
    uint8_t koff_latched;
    uint8_t poll;        // toggled in G29; key events act while 1
    uint8_t pmon, non, eon, dir; // latched in G27 and G28
    uint8_t esa_latched;
    uint16_t counter;    // global rate counter, counts down from 30719
    uint16_t noise;      // 15-bit LFSR
    uint32_t fired;      // rates that fire at the counter's value
    uint16_t echo_off;   // byte offset in the echo buffer
    uint16_t echo_len;   // latched length in bytes (0 = one 4-byte sample)
    uint8_t echo_hist_pos;
    // Per channel, 8 entries mirrored at +8: h[0] (oldest) .. h[7] (newest)
    // at echo_hist_pos .. echo_hist_pos + 7.
    int32_t echo_hist[2][16];
    int32_t main_sum[2];
    int32_t echo_sum[2];

    // Latches the voices share, each used between its own voice's latch
    // and the next voice's.
    int32_t t_pitch;
    int32_t t_output;
    uint16_t t_brr_next_addr; // the directory word of S2
    uint8_t t_adsr1;
    uint8_t t_brr_header;
    uint8_t t_brr_byte;
    uint8_t t_looped;
    // Buffers between the internal copy and the register write-back, with
    // the register each goes to.
    uint8_t t_endx_buf;
    uint8_t t_outx_buf, t_outx_reg;
    uint8_t t_envx_buf, t_envx_reg;

    // Echo work across E22..E30.
    uint16_t t_echo_ptr;
    uint8_t t_echo_enabled; // FLG bit 5 clear, latched in E28 and E29
    int32_t t_fir[2];
    int32_t t_main_out[2];
    int32_t t_echo_out[2];

    // Where E27 puts output pairs, and how many it may still put there.
    int16_t *sink;
    uint32_t sink_room;
    // The voices' contributions and the main volumes as E27 emitted them.
    int32_t emitted_voice_out[8][2];
    uint8_t emitted_mvol[2];
    uint8_t emitted_muted;
};

extern HwDspState HwDsp;
extern const int16_t HwGaussTable[512];
// The four weights of each phase f side by side, oldest sample's first:
// G[255 - f], G[511 - f], G[256 + f], G[f].
extern int16_t HwGaussWeights[256][4];

inline int32_t hw_clamp16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }
inline int32_t hw_wrap16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }
inline int32_t hw_s8(uint8_t b) { return int8_t(b); }

// The DSP sees RAM everywhere, also under the IPL ROM (kept in ExtraRAM).
inline uint8_t hw_peek(uint16_t a)
{
    return __builtin_expect(a >= ioreg::ROM_BASE, 0) ? APU.ExtraRAM[a - ioreg::ROM_BASE]
                                                     : IAPU.RAM[a];
}

// What the DSP has marked since marks were last taken away: one byte per
// address for reads, sample fetches and writes (a byte, not a bit, so that
// the check is one load). A fetch whose byte is set would only store what
// the map already holds, so it is not marked again; every first fetch
// after a clear or fade is.
struct HwMarkCache {
    uint32_t epoch; // memsurface_epoch the bytes hold for
    uint8_t read[0x10000 + 1]; // +1: a 16-bit check at $FFFF stays inside
    uint8_t sample[0x10000];
    uint8_t write[0x10000 + 1];
};
extern HwMarkCache HwMarks;

// Drops the cache when marks were taken away since it was filled.
inline void hw_marks_check_epoch()
{
    if (__builtin_expect(HwMarks.epoch != memsurface_epoch, 0)) {
        std::memset(&HwMarks, 0, sizeof HwMarks);
        HwMarks.epoch = memsurface_epoch;
    }
}

// Sets a's byte in set; true if it was clear, so that the caller marks.
inline bool hw_first_mark(uint8_t *set, uint16_t a)
{
    if (__builtin_expect(set[a] != 0, 1))
        return false;
    set[a] = 1;
    return true;
}

// The same for a and a + 1 (a even, so within one page).
inline bool hw_first_mark2(uint8_t *set, uint16_t a)
{
    uint16_t both;
    std::memcpy(&both, set + a, 2);
    if (__builtin_expect(both == 0x0101, 1))
        return false;
    set[a] = set[a + 1] = 1;
    return true;
}

// The marks of a fetch whose value is not needed.
inline void hw_touch_sample(uint16_t a)
{
    if (hw_first_mark(HwMarks.sample, a))
        mark_sample(a);
}

inline void hw_touch16(uint16_t a)
{
    if (hw_first_mark2(HwMarks.read, a)) {
        mark_read(a);
        mark_read(uint16_t(a + 1));
    }
}

// A sample or directory fetch: marked as read.
inline uint8_t hw_fetch(uint16_t a)
{
    if (hw_first_mark(HwMarks.read, a))
        mark_read(a);
    return hw_peek(a);
}

// A fetch of BRR sample data.
inline uint8_t hw_fetch_sample(uint16_t a)
{
    hw_touch_sample(a);
    return hw_peek(a);
}

// A 16-bit little-endian fetch at an even address (so within one page).
inline uint16_t hw_fetch16(uint16_t a)
{
    hw_touch16(a);
    // Even and below the ROM window, both bytes are in RAM (host order is
    // little-endian, as the sound unit's).
    if (__builtin_expect(a < ioreg::ROM_BASE, 1)) {
        uint16_t w;
        std::memcpy(&w, IAPU.RAM + a, 2);
        return w;
    }
    return uint16_t(hw_peek(a) | hw_peek(uint16_t(a + 1)) << 8);
}

// An echo write of a 16-bit value at an even address. The I/O registers'
// backing bytes at $F0-$FF are the processor's state here, so the DSP
// leaves them alone.
inline void hw_store_byte(uint16_t a, uint8_t b)
{
    if (__builtin_expect((a & 0xFFF0) == ioreg::FIRST, 0))
        return;
    if (__builtin_expect(a >= ioreg::ROM_BASE, 0)) {
        APU.ExtraRAM[a - ioreg::ROM_BASE] = b;
        if (APU.RomShown)
            return;
    }
    IAPU.RAM[a] = b;
}

inline void hw_store16(uint16_t a, uint16_t v)
{
    if (hw_first_mark2(HwMarks.write, a)) {
        mark_write(a);
        mark_write(uint16_t(a + 1));
    }
    hw_store_byte(a, uint8_t(v));
    hw_store_byte(uint16_t(a + 1), uint8_t(v >> 8));
}

// Gaussian interpolation of the four samples from ring index k (oldest
// first) at phase f (0..255).
inline int32_t hw_gauss(const int16_t *r, int32_t f)
{
    const int16_t *g = HwGaussWeights[f];
    int32_t t = ((g[0] * r[0]) >> 11) + ((g[1] * r[1]) >> 11) + ((g[2] * r[2]) >> 11);
    t = hw_wrap16(t) + ((g[3] * r[3]) >> 11);
    return hw_clamp16(t) & ~1;
}

// Fires mask for counter value c (bit r = rate r fires).
uint32_t HwRatesFiring(uint16_t c);
// Steps the global counter once; returns the rates that fire at its new
// value.
uint32_t HwCounterStep();
// One step of the noise LFSR.
uint16_t HwNoiseNext(uint16_t l);

// The four samples of one group: header's range and filter, the two data
// bytes as nibbles (first byte high), a and b the newest and second newest
// samples before it.
void HwBrrDecodeGroup(uint8_t header, uint32_t nibbles, int32_t a, int32_t b, int16_t out[4]);

// A decoded group and what it was decoded from: range and filter, the two
// data bytes and, for filters 1-3, the two samples before it. Looping
// samples decode the same groups from the same history again and again.
struct HwBrrMemo {
    uint64_t key;
    int16_t out[4];
};
enum { HW_BRR_MEMO_BITS = 12 };
extern HwBrrMemo HwBrrMemoTable[1 << HW_BRR_MEMO_BITS];

// Decodes the byte pair at the voice's offset into the next 4 ring slots
// and moves along the block. Returns 1 when an end block was left. Inline:
// every voice decodes about once in four samples.
__attribute__((always_inline)) inline int HwBrrDecode(HwVoice *v, uint8_t header, uint8_t first, uint16_t loop_addr)
{
    const uint8_t second = hw_fetch_sample(uint16_t(v->brr_addr + v->brr_offset + 1));
    const int idx = v->ring_idx;
    int16_t *ring = v->ring;
    const int32_t a = ring[idx + HW_RING - 1];
    const int32_t b = ring[idx + HW_RING - 2];
    const uint32_t nibbles = uint32_t(first) << 8 | second;

    uint64_t key = uint64_t(header & 0xFC) << 16 | nibbles;
    if (header & 0x0C)
        key |= uint64_t(uint16_t(a)) << 24 | uint64_t(uint16_t(b)) << 40;
    HwBrrMemo &m = HwBrrMemoTable[(key * 0x9E3779B97F4A7C15ull) >> (64 - HW_BRR_MEMO_BITS)];
    if (__builtin_expect(m.key != key, 0)) {
        HwBrrDecodeGroup(header, nibbles, a, b, m.out);
        m.key = key;
    }
    std::memcpy(ring + idx, m.out, sizeof m.out);
    std::memcpy(ring + idx + HW_RING, m.out, sizeof m.out);

    v->ring_idx = uint8_t(idx == 8 ? 0 : idx + 4);
    v->brr_offset = uint8_t(v->brr_offset + 2);
    if (v->brr_offset < 9)
        return 0;
    v->brr_offset = 1;
    if (header & 1) {
        v->brr_addr = loop_addr;
        return 1;
    }
    v->brr_addr = uint16_t(v->brr_addr + 9);
    return 0;
}
