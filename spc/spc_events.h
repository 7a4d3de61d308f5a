// Note events: the DSP register writes that shape a note (key-on, key-off,
// pitch, source, volume, envelope, echo and noise bits), with their time in
// 32 kHz samples since the load, in both models. Off by default; while off
// the hooks cost one predictable branch each.
//
// The events go into a fixed ring that the caller drains after every
// SPC_update (or SPC_run_accurate); nothing is allocated while running.
#pragma once

#include <cstddef>
#include <cstdint>

enum SpcEventKind : uint8_t {
    SPC_EVENT_WRITE = 0,   // a register took a new value (reg, value, old)
    SPC_EVENT_KEY_ON = 1,  // the model keyed the voice on (reg KON, value = last KON written)
    SPC_EVENT_KEY_OFF = 2, // the model released a keyed voice (reg KOF, value = last KOF written)
    SPC_EVENT_SILENT = 3,  // a keyed voice's envelope reached zero
};

enum : uint8_t { SPC_EVENT_GLOBAL = 0xFF }; // voice of a global register's write

struct SpcEvent {
    uint64_t time;  // 32 kHz samples since the load
    uint8_t kind;   // SpcEventKind
    uint8_t voice;  // 0..7, or SPC_EVENT_GLOBAL
    uint8_t reg;    // DSP register number ($00-$7F)
    uint8_t value;  // the register's new value
    uint8_t old;    // its value before the write
};

// Events kept between two drains; beyond that the oldest are dropped (and
// counted).
enum { SPC_EVENT_RING = 1 << 15 };

// On: every load starts a fresh feed (clock 0, ring empty).
extern bool spc_events_on;
void SPC_events_enable(bool on);

// Oldest first, at most max; returns how many were copied.
size_t SPC_events_drain(SpcEvent *out, size_t max);
// Events dropped from a full ring since the load.
uint64_t SPC_events_dropped();
// The 128 DSP register bytes as the last load left them, before any event.
const uint8_t *SPC_events_start_registers();
// Voices keyed on and not yet released or silent, as the feed sees them.
uint8_t SPC_events_keyed();
// The current time, in 32 kHz samples since the load.
uint64_t SPC_events_now();

// The registers whose writes are logged: per voice VOLL, VOLR, PL, PH,
// SRCN, ADSR1, ADSR2, GAIN; globally FLG, PMON, NON, EON. (KON and KOF
// come as key events, from the models.)
bool SPC_event_register(uint8_t reg);

// Hooks for the core (not for callers).
// Clock and ring reset, start registers taken; called at the end of a load.
void SPC_events_load(bool accurate);
// Time of the work now running: default model, per slice of a batch.
void SPC_events_slice(int slice);
// Default model: one batch of 320 samples done (after its mix).
void SPC_events_batch_done();
// Hardware model: sample `index` (since the load) is the next to run.
inline void SPC_events_sample(uint64_t index);
// Hardware model: sample done; takes (and clears) the voices the DSP keyed
// and released in it (KelHwDspKeyedOn/Off), and looks for silent voices.
void SPC_events_hw_sample_done();
// Hardware model: the DSP keyed on and released these voices in that
// sample (for a DSP that reports each voice's keying as it happens).
void SPC_events_hw_keys(uint8_t on, uint8_t off, uint64_t sample);
// A CPU write to a DSP register, before the model stores it.
void SPC_events_write(uint8_t reg, uint8_t old, uint8_t value);
// The default model keyed voice v on or off.
void SPC_events_key(uint8_t kind, int voice);

namespace spc_events_detail {
extern uint64_t now;
}

inline void SPC_events_sample(uint64_t index)
{
    spc_events_detail::now = index;
}
