// What the tune has played: every source (sample directory entry) a voice
// was keyed on with or switched to, with where its sample lies, which
// voices used it, when it was first heard and the pitches and envelopes it
// was played with; and each voice's recent key-ons and key-offs. Kept by
// the emulation in both models, reset by every load; read by the player's
// views and the instrument export (under the audio lock in callback mode).
#pragma once

#include <cstdint>

#include "apu/registers.h"

enum {
    SPC_INSTRUMENTS_MAX = 256,
    SPC_INSTRUMENT_ENVELOPES_MAX = 8,
    SPC_KEY_EVENTS_KEPT = 16,
    // The clock of the records: 32 kHz samples since the load.
    SPC_INSTRUMENT_CLOCK_RATE = 32000,
};

struct SpcInstrument {
    uint8_t srcn;
    uint8_t dir;            // DIR when it was first heard
    uint16_t start;
    uint16_t loop;
    uint8_t voices;         // voices that played it
    uint8_t noise_voices;   // voices that played it with their NON bit set
    uint32_t first_heard;   // clock at the first key-on or switch
    uint16_t pitch_low;     // 14-bit pitch register, lowest and highest seen
    uint16_t pitch_high;
    // Envelope settings seen, in the order first seen: ADSR as
    // ADSR1 << 8 | ADSR2 (bit 15 set), GAIN as the GAIN byte (bit 15 clear).
    uint16_t envelopes[SPC_INSTRUMENT_ENVELOPES_MAX];
    uint8_t envelope_count;
    bool more_envelopes;    // others were seen beyond the list
};

struct SpcInstrumentTable {
    uint32_t loads; // loads since the start: tells one tune's records from the next
    int count;
    bool full; // sources were played beyond SPC_INSTRUMENTS_MAX
    SpcInstrument list[SPC_INSTRUMENTS_MAX];
};

// A place of SpcVoiceKeys' lists that holds no key event.
constexpr uint32_t SPC_KEY_NONE = 0xFFFFFFFFu;

// Per voice: the last key-ons and key-offs (clock values, newest at
// next - 1, SPC_KEY_NONE where none) and the instrument it plays (-1: none).
struct SpcVoiceKeys {
    uint32_t on[SPC_KEY_EVENTS_KEPT];
    uint32_t off[SPC_KEY_EVENTS_KEPT];
    uint8_t on_next;
    uint8_t off_next;
    int16_t instrument;
};

extern SpcInstrumentTable SpcInstruments;
extern SpcVoiceKeys SpcVoiceKeyEvents[8];
// Table places looked at to find a key-on's instrument, for tests of the
// cost: a few per key-on however full the table is.
extern uint64_t spc_instrument_probes;

// The records' clock now.
uint32_t SPC_instruments_clock();
// Forgets everything; the clock starts again at 0.
void SPC_instruments_reset();
// After each batch: the clock moves on; sounding voices add the pitch and
// envelope they play with, and a voice whose SRCN changed while sounding
// adds its new source.
void SPC_instruments_batch(int samples);

// Hooks of the two synthesisers: a voice keyed on (its SRCN, DIR and the
// directory as they are now) and a sounding voice keyed off.
void KelInstrumentKeyOn(int voice);
void KelInstrumentKeyOff(int voice);

// Envelope encoding of SpcInstrument.envelopes for voice registers.
inline uint16_t spc_instrument_envelope(uint8_t adsr1, uint8_t adsr2, uint8_t gain)
{
    return (adsr1 & dspreg::ADSR1_ENABLE) ? uint16_t(adsr1 << 8 | adsr2) : uint16_t(gain);
}

// The 64 KiB as the DSP reads them for samples: sound RAM, with the bytes
// under the IPL ROM as the hardware model sees them in --accurate.
void SPC_sample_ram_copy(uint8_t *out);
