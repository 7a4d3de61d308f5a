#include "spc/spc_events.h"
#include "apu/unit_state.h"

#include <cstring>

#include "apu/apu.h"
#include "apu/registers.h"
#include "dsp/hw_dsp.h"
#include "dsp/dsp_registers.h"
#include "dsp/sound.h"

using namespace dspreg;

bool spc_events_on = false;

namespace spc_events_detail {
uint64_t now = 0;
}

namespace {

using spc_events_detail::now;

SpcEvent ring[SPC_EVENT_RING];
size_t head = 0, count = 0;
uint64_t dropped = 0;
uint8_t start_regs[REGISTER_COUNT];
uint64_t batch_start = 0;
// Keyed on and not yet released or silent; heard: their envelope has been
// above zero since the key-on.
uint8_t keyed = 0, heard = 0;
// The bytes last written to KON and KOF: the value of a key event.
uint8_t kon_written = 0, kof_written = 0;

enum { SAMPLES_PER_BATCH = 320 }; // 10 ms at 32 kHz, in both models

void push(uint8_t kind, uint8_t voice, uint8_t reg, uint8_t value, uint8_t old)
{
    if (count == SPC_EVENT_RING) {
        // Full: the oldest goes. What matters after a run that nobody
        // drained (a seek, a pause) is what happened last.
        head = (head + 1) % SPC_EVENT_RING;
        count--;
        dropped++;
    }
    SpcEvent &e = ring[(head + count) % SPC_EVENT_RING];
    e.time = now;
    e.kind = kind;
    e.voice = voice;
    e.reg = reg;
    e.value = value;
    e.old = old;
    count++;
}

void key_event(uint8_t kind, int v)
{
    const bool on = kind == SPC_EVENT_KEY_ON;
    const uint8_t b = on ? kon_written : kof_written;
    push(kind, uint8_t(v), on ? uint8_t(KON) : uint8_t(KOF), b, b);
}

// Keyed voices that fell silent: at zero after being heard, or at zero
// in release (the release ran out, an end block or a soft reset).
void silent_voices(uint8_t zero, uint8_t above, uint8_t released)
{
    heard |= keyed & above;
    const uint8_t gone = keyed & zero & uint8_t(released | heard);
    if (!gone)
        return;
    for (int v = 0; v < VOICE_COUNT; v++)
        if (gone & (1u << v))
            push(SPC_EVENT_SILENT, uint8_t(v), dspreg::voice(v, ENVX), 0, 0);
    keyed &= uint8_t(~gone);
}

} // namespace

static void key_seen(bool on, int voice)
{
    SPC_events_key(on ? SPC_EVENT_KEY_ON : SPC_EVENT_KEY_OFF, voice);
}

void SPC_events_enable(bool on)
{
    spc_events_on = on;
    KelDspWriteSeen = on ? SPC_events_write : nullptr;
    KelDspKeySeen = on ? key_seen : nullptr;
}

size_t SPC_events_drain(SpcEvent *out, size_t max)
{
    size_t n = count < max ? count : max;
    for (size_t i = 0; i < n; i++)
        out[i] = ring[(head + i) % SPC_EVENT_RING];
    head = (head + n) % SPC_EVENT_RING;
    count -= n;
    return n;
}

uint64_t SPC_events_dropped()
{
    return dropped;
}

const uint8_t *SPC_events_start_registers()
{
    return start_regs;
}

uint8_t SPC_events_keyed()
{
    return keyed;
}

uint64_t SPC_events_now()
{
    return now;
}

bool SPC_event_register(uint8_t reg)
{
    if (reg >= REGISTER_COUNT)
        return false;
    switch (reg) {
    case FLG:
    case PMON:
    case NON:
    case EON:
        return true;
    default:
        break;
    }
    if (is_global(reg))
        return false;
    switch (field_of(reg)) {
    case VOLL:
    case VOLR:
    case PL:
    case PH:
    case SRCN:
    case ADSR1:
    case ADSR2:
    case GAIN:
        return true;
    default:
        return false;
    }
}

void SPC_events_load(bool accurate)
{
    std::memcpy(start_regs, APU.DSPRAM, sizeof start_regs);
    head = count = 0;
    dropped = 0;
    now = batch_start = 0;
    keyed = heard = 0;
    kon_written = APU.DSPRAM[KON];
    kof_written = APU.DSPRAM[KOF];
    // The default model keys the snapshot's KON voices at the load; the
    // hardware model queues them for its first poll, which reports them.
    if (!accurate && spc_events_on)
        for (int v = 0; v < VOICE_COUNT; v++)
            if (APU.DSPRAM[KON] & (1u << v))
                SPC_events_key(SPC_EVENT_KEY_ON, v);
}

void SPC_events_slice(int slice)
{
    now = batch_start + uint32_t(slice) / 2;
}

void SPC_events_batch_done()
{
    batch_start += SAMPLES_PER_BATCH;
    now = batch_start;
    if (!spc_events_on || !keyed)
        return;
    uint8_t zero = 0, above = 0, released = 0;
    for (int v = 0; v < VOICE_COUNT; v++) {
        const Channel &ch = SoundData.voices[v];
        const uint8_t bit = uint8_t(1u << v);
        if (ch.env_state == ENV_SILENT) {
            zero |= bit;
            released |= bit;
        } else if (ch.env_level == 0) {
            zero |= bit;
        } else {
            above |= bit;
        }
        if (ch.env_mode == MODE_RELEASE)
            released |= bit;
    }
    silent_voices(zero, above, released);
}

void SPC_events_hw_keys(uint8_t on, uint8_t off, uint64_t sample)
{
    off &= keyed;
    if (!(off | on))
        return;
    const uint64_t t = now;
    now = sample;
    // KOFF acts before KON in the same sample.
    for (int v = 0; v < VOICE_COUNT; v++)
        if (off & (1u << v))
            key_event(SPC_EVENT_KEY_OFF, v);
    for (int v = 0; v < VOICE_COUNT; v++)
        if (on & (1u << v))
            key_event(SPC_EVENT_KEY_ON, v);
    keyed = uint8_t((keyed & ~off) | on);
    heard &= uint8_t(~on);
    now = t;
}

void SPC_events_hw_sample_done()
{
    // The DSP gathers the bits; they are taken here.
    SPC_events_hw_keys(KelHwDspKeyedOn, KelHwDspKeyedOff, now);
    KelHwDspKeyedOn = KelHwDspKeyedOff = 0;
    if (keyed)
        silent_voices(KelHwDspVoicesAtZero(), KelHwDspVoicesAboveZero(), KelHwDspVoicesReleased());
}

void SPC_events_write(uint8_t reg, uint8_t old, uint8_t value)
{
    if (reg == KON)
        kon_written = value;
    else if (reg == KOF)
        kof_written = value;
    if (old == value || !SPC_event_register(reg))
        return;
    const uint8_t voice = is_global(reg) ? uint8_t(SPC_EVENT_GLOBAL) : uint8_t(voice_of(reg));
    push(SPC_EVENT_WRITE, voice, reg, value, old);
}

void SPC_events_key(uint8_t kind, int voice)
{
    const uint8_t bit = uint8_t(1u << voice);
    if (kind == SPC_EVENT_KEY_ON) {
        keyed |= bit;
        heard &= uint8_t(~bit);
    } else {
        if (!(keyed & bit))
            return;
        keyed &= uint8_t(~bit);
    }
    key_event(kind, voice);
}

// The ring's events are the views' to take: a restore leaves it empty.
void spc_events_regions(KelStateRegions &r)
{
    r.of(now);
    r.of(start_regs);
    r.of(batch_start);
    r.of(keyed);
    r.of(heard);
    r.of(kon_written);
    r.of(kof_written);
}

void spc_events_forget()
{
    head = 0;
    count = 0;
}
