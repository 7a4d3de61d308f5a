#include "spc/spc_instruments.h"
#include "spc/spc_events.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "apu/apu.h"
#include "apu/registers.h"
#include "dsp/brr_sample.h"
#include "dsp/hw_internal.h"
#include "dsp/sound.h"
#include "spc/spc_accurate.h"
#include "spc/spc_model.h"

using namespace dspreg;

SpcInstrumentTable SpcInstruments;
SpcVoiceKeys SpcVoiceKeyEvents[8];

namespace {

void clear_keys()
{
    for (SpcVoiceKeys &k : SpcVoiceKeyEvents) {
        std::fill(std::begin(k.on), std::end(k.on), SPC_KEY_NONE);
        std::fill(std::begin(k.off), std::end(k.off), SPC_KEY_NONE);
        k.on_next = 0;
        k.off_next = 0;
        k.instrument = -1;
    }
}

uint16_t pitch_of(const uint8_t *regs) { return uint16_t((regs[PH] << 8 | regs[PL]) & PITCH_MASK); }

// at_key_on: the registers as a key-on finds them, before the program has
// set the new note's pitch perhaps, so a pitch of 0 there is not counted.
void note_use(SpcInstrument &in, int voice, bool at_key_on)
{
    const uint8_t *dsp = APU.DSPRAM;
    const uint8_t *regs = dsp + dspreg::voice(voice, 0);
    const uint8_t bit = uint8_t(1u << voice);
    in.voices |= bit;
    if (dsp[NON] & bit)
        in.noise_voices |= bit;
    const uint16_t p = pitch_of(regs);
    if (p != 0 || !at_key_on) {
        if (p < in.pitch_low)
            in.pitch_low = p;
        if (p > in.pitch_high)
            in.pitch_high = p;
    }
    const uint16_t e = spc_instrument_envelope(regs[ADSR1], regs[ADSR2], regs[GAIN]);
    for (int i = 0; i < in.envelope_count; i++)
        if (in.envelopes[i] == e)
            return;
    if (in.envelope_count < SPC_INSTRUMENT_ENVELOPES_MAX)
        in.envelopes[in.envelope_count++] = e;
    else
        in.more_envelopes = true;
}

// The instrument voice plays from its registers now, added when new.
int instrument_for(int voice)
{
    const uint8_t *dsp = APU.DSPRAM;
    const uint8_t srcn = dsp[dspreg::voice(voice, SRCN)];
    const uint8_t dir = dsp[DIR];
    const BrrDirEntry d = KelBrrDirEntry(IAPU.RAM, dir, srcn);
    const uint16_t start = d.start, loop = d.loop;
    SpcInstrumentTable &t = SpcInstruments;
    for (int i = 0; i < t.count; i++) {
        const SpcInstrument &in = t.list[i];
        if (in.srcn == srcn && in.start == start && in.loop == loop)
            return i;
    }
    if (t.count >= SPC_INSTRUMENTS_MAX) {
        t.full = true;
        return -1;
    }
    SpcInstrument &in = t.list[t.count];
    std::memset(&in, 0, sizeof in);
    in.srcn = srcn;
    in.dir = dir;
    in.start = start;
    in.loop = loop;
    in.first_heard = SPC_instruments_clock();
    in.pitch_low = 0xFFFF;
    return t.count++;
}

bool sounding(int voice)
{
    return spc_model->sounding(voice);
}

void start_playing(int voice, bool at_key_on)
{
    const int i = instrument_for(voice);
    SpcVoiceKeyEvents[voice].instrument = int16_t(i);
    if (i >= 0)
        note_use(SpcInstruments.list[i], voice, at_key_on);
}

} // namespace

uint32_t SPC_instruments_clock()
{
    // The note feed's clock, so that key marks and the note files agree:
    // the sample in the hardware run, the slice's half sample in the
    // default one.
    return uint32_t(SPC_events_now());
}

void SPC_instruments_reset()
{
    SpcInstruments.loads++;
    SpcInstruments.count = 0;
    SpcInstruments.full = false;
    clear_keys();
}

void SPC_instruments_batch(int samples)
{
    (void)samples; // the clock is the note feed's
    const uint8_t *dsp = APU.DSPRAM;
    for (int v = 0; v < VOICE_COUNT; v++) {
        SpcVoiceKeys &k = SpcVoiceKeyEvents[v];
        if (k.instrument < 0 || k.instrument >= SpcInstruments.count || !sounding(v))
            continue;
        const SpcInstrument &in = SpcInstruments.list[k.instrument];
        if (dsp[dspreg::voice(v, SRCN)] != in.srcn)
            start_playing(v, false);
        else
            note_use(SpcInstruments.list[k.instrument], v, false);
    }
}

void KelInstrumentKeyOn(int voice)
{
    SpcVoiceKeys &k = SpcVoiceKeyEvents[voice];
    k.on[k.on_next] = SPC_instruments_clock();
    k.on_next = uint8_t((k.on_next + 1) % SPC_KEY_EVENTS_KEPT);
    start_playing(voice, true);
}

void KelInstrumentKeyOff(int voice)
{
    SpcVoiceKeys &k = SpcVoiceKeyEvents[voice];
    k.off[k.off_next] = SPC_instruments_clock();
    k.off_next = uint8_t((k.off_next + 1) % SPC_KEY_EVENTS_KEPT);
}

void SPC_sample_ram_copy(uint8_t *out)
{
    if (!IAPU.RAM) {
        std::memset(out, 0, 0x10000);
        return;
    }
    std::memcpy(out, IAPU.RAM, 0x10000);
    if (spc_model->samples_under_rom)
        std::memcpy(out + ioreg::ROM_BASE, APU.ExtraRAM, 0x10000 - ioreg::ROM_BASE);
}
