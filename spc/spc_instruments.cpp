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
uint64_t spc_instrument_probes = 0;

namespace {

// Where each sample is in the table: open addressing on (srcn, start,
// loop), so that a key-on costs the same few compares however full the
// table is (a flood of key-ons over a full table searched all 256 entries
// each time). Kept in step with the table: the entries below `indexed`
// are in it, and a table that shrank or belongs to another load is
// indexed afresh.
enum { INDEX_SLOTS = 2 * SPC_INSTRUMENTS_MAX };
int16_t index_slots[INDEX_SLOTS];
int indexed = 0;
bool index_ready = false;
uint32_t indexed_loads = 0;

uint32_t index_hash(uint8_t srcn, uint16_t start, uint16_t loop)
{
    const uint32_t key = uint32_t(srcn) << 16 ^ uint32_t(start) ^ uint32_t(loop) << 7;
    return (key * 2654435761u) >> 23; // 9 bits: INDEX_SLOTS
}
static_assert(INDEX_SLOTS == 512, "index_hash gives 9 bits");

bool is_sample(const SpcInstrument &in, uint8_t srcn, uint16_t start, uint16_t loop)
{
    return in.srcn == srcn && in.start == start && in.loop == loop;
}

void index_add(int i)
{
    const SpcInstrument &in = SpcInstruments.list[i];
    uint32_t h = index_hash(in.srcn, in.start, in.loop);
    for (int probe = 0; probe < INDEX_SLOTS; probe++, h = (h + 1) % INDEX_SLOTS)
        if (index_slots[h] < 0) {
            index_slots[h] = int16_t(i);
            return;
        }
}

void index_catch_up()
{
    const SpcInstrumentTable &t = SpcInstruments;
    if (!index_ready || t.count < indexed || t.loads != indexed_loads) {
        std::fill(std::begin(index_slots), std::end(index_slots), int16_t(-1));
        indexed = 0;
        indexed_loads = t.loads;
        index_ready = true;
    }
    for (; indexed < t.count; indexed++)
        index_add(indexed);
}

// The table's entry for the sample, or -1.
int index_find(uint8_t srcn, uint16_t start, uint16_t loop)
{
    index_catch_up();
    // At most SPC_INSTRUMENTS_MAX of the slots are taken: an empty one ends
    // every search.
    uint32_t h = index_hash(srcn, start, loop);
    for (int probe = 0; probe < INDEX_SLOTS; probe++, h = (h + 1) % INDEX_SLOTS) {
        spc_instrument_probes++;
        const int i = index_slots[h];
        if (i < 0 || is_sample(SpcInstruments.list[i], srcn, start, loop))
            return i;
    }
    return -1;
}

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
        // Two separate tests, as the first counted pitch must set both ends: low starts at 0xFFFF
        // and high at 0.
        if (p < in.pitch_low)
            in.pitch_low = p;
        if (p > in.pitch_high)
            in.pitch_high = p;
    }
    // With ADSR on, 0x8F and 0xE0 become 0x8FE0; with it off only GAIN counts, so ADSR changes
    // then add no entry.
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
    const int found = index_find(srcn, start, loop);
    if (found >= 0)
        return found;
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
    index_add(t.count);
    indexed = t.count + 1;
    return t.count++;
}

bool sounding(int voice)
{
    return spc_model->sounding(voice);
}

void start_playing(int voice, bool at_key_on)
{
    const int i = instrument_for(voice);
    // A new source that finds the table full stores -1 here, and the batch pass then skips the
    // voice until its next key-on.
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
    return uint32_t(spc_events_detail::now);
}

void SPC_instruments_reset()
{
    SpcInstruments.loads++;
    // Old entries stay in the list but out of reach; instrument_for zeroes a slot before using it
    // again.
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
    // The instrument index is kept, so a voice in release goes on being noted until it is silent.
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
