/*
 * Turns the voices of a tune into the bytes of a SoundFont and writes them to a file.
 * soundfont_voices_of pairs each program with a study of its sample, soundfont_for_tune arranges
 * these as samples, instruments and presets that refer to one another by index, and sf2_bytes lays
 * that bank out as nested RIFF chunks. write_soundfont_file runs the last two steps and hands the
 * bytes to the safe output. Sample positions and loop points are counted in 16-bit values, not
 * bytes, and every sample is declared at 32 kHz.
 */
#include "tune/soundfont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "apu/registers.h"
#include "dsp/rate_periods.h"
#include "tune/safe_output.h"
#include "tune/tune_files.h"

using namespace dspreg;

namespace {

constexpr double RATE = 32000;
// One sample's playback past the loop: a player's interpolation reads
// this many values beyond the loop's end.
constexpr int LOOP_GUARD = 8;
constexpr int SAMPLE_PAD = 46; // zeros after every sample, as the format asks

enum Gen : uint16_t {
    GEN_PAN = 17,
    GEN_ATTACK_VOL = 34,
    GEN_HOLD_VOL = 35,
    GEN_DECAY_VOL = 36,
    GEN_SUSTAIN_VOL = 37,
    GEN_RELEASE_VOL = 38,
    GEN_INSTRUMENT = 41,
    GEN_KEY_RANGE = 43,
    GEN_FINE_TUNE = 52,
    GEN_SAMPLE_ID = 53,
    GEN_SAMPLE_MODES = 54,
    GEN_ROOT_KEY = 58,
};

// Low byte first, as RIFF wants; bits above the sixteenth are dropped, so callers check their
// ranges themselves.
void put16(std::vector<uint8_t> &o, uint32_t x)
{
    o.push_back(uint8_t(x));
    o.push_back(uint8_t(x >> 8));
}

void put32(std::vector<uint8_t> &o, uint32_t x)
{
    put16(o, x & 0xFFFF);
    put16(o, x >> 16);
}

// A fixed-size field whose last byte is always zero: at 20 bytes a longer name is cut to 19
// characters, and "kit" is followed by 17 zeros.
void put_name(std::vector<uint8_t> &o, const std::string &name, size_t size = 20)
{
    for (size_t i = 0; i < size; i++)
        o.push_back(i + 1 < size && i < name.size() ? uint8_t(name[i]) : 0);
}

// The size written is that of the body without its padding byte: a body of 5 bytes is stored with
// size 5 and followed by one zero, so that the next chunk starts at an even offset.
void put_chunk(std::vector<uint8_t> &o, const char id[4], const std::vector<uint8_t> &body)
{
    o.insert(o.end(), id, id + 4);
    put32(o, uint32_t(body.size()));
    o.insert(o.end(), body.begin(), body.end());
    if (body.size() & 1)
        o.push_back(0);
}

// The four letters of the type belong to the body, so they count in the LIST chunk's size.
std::vector<uint8_t> list(const char type[4], const std::vector<uint8_t> &chunks)
{
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), chunks.begin(), chunks.end());
    std::vector<uint8_t> out;
    put_chunk(out, "LIST", body);
    return out;
}

// The terminating zero, and a second one where needed, make the length even within the string
// itself: 8 characters become 10 bytes, 7 become 8.
std::vector<uint8_t> info_string(const std::string &s)
{
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    if (b.size() & 1)
        b.push_back(0);
    return b;
}

// A negative amount is stored as 16-bit two's complement: -12000 becomes 0xD120, bytes 20 D1.
void gen(std::vector<uint8_t> &o, uint16_t op, int amount)
{
    put16(o, op);
    put16(o, uint16_t(int16_t(amount)));
}

void gen_range(std::vector<uint8_t> &o, uint16_t op, int lo, int hi)
{
    put16(o, op);
    o.push_back(uint8_t(lo));
    o.push_back(uint8_t(hi));
}

// The players' default of velocity turning the filter down: our velocity is
// a level only, so an instrument modulator of the same identity and no
// amount takes it out.
void no_velocity_filter(std::vector<uint8_t> &o)
{
    put16(o, 0x0102); // velocity, linear, unipolar, negative
    put16(o, 8);      // initial filter cutoff
    put16(o, 0);
    put16(o, 0x0C02); // velocity as a switch
    put16(o, 0);
}

} // namespace

int sf2_timecents(double seconds)
{
    // Written as a negated comparison so that a NaN also ends here, with zero and negative times,
    // before the logarithm.
    if (!(seconds > 0.001))
        return -12000;
    // 1 second gives 0, 2 seconds 1200 and half a second -1200; the upper limit of 8000 is reached
    // at about 100 seconds.
    const long tc = std::lround(1200 * std::log2(seconds));
    return int(std::min(8000L, std::max(-12000L, tc)));
}

std::vector<int16_t> sf2_noise_pcm(int rate)
{
    rate &= 0x1F;
    // Index 0 takes the period of index 1.
    const int period = KelRatePeriod[rate ? rate : 1];
    std::vector<int16_t> pcm(static_cast<size_t>(RATE));
    unsigned l = 0x4000;
    for (size_t n = 0; n < pcm.size(); n++) {
        // Each value is held for period samples; the step is taken on the last sample of a period,
        // so the starting value lasts one sample less.
        if ((n + 1) % size_t(period) == 0)
            l = (l >> 1) | (((l ^ (l >> 1)) & 1) << 14);
        // The 15-bit register moves up one bit so that its top bit becomes the sign: 0x4000 gives
        // -32768, and the next state, 0x2000, gives 16384.
        pcm[n] = int16_t(uint16_t(l << 1));
    }
    return pcm;
}

// Samples come first, then instruments, then presets, each table closed by a terminal record.
// Every zone's sample and every preset's instrument must be a valid index into the bank. The
// output stays empty when this returns false, as it is filled in the last step.
bool sf2_bytes(const sf2_bank &bank, std::vector<uint8_t> *out, std::string *why)
{
    out->clear();
    // The samples, each followed by the guard values and the zeros.
    std::vector<uint8_t> smpl, shdr;
    uint64_t at = 0;
    for (const sf2_sample &s : bank.samples) {
        std::vector<int16_t> pcm = s.pcm;
        const bool loops = s.loop_start >= 0 && size_t(s.loop_start) < pcm.size();
        // Taken before the guard values are added, which repeat the loop from its start: with 100
        // values looping from 96, the guard holds values 96 to 99 twice.
        const size_t loop_end = pcm.size();
        if (loops)
            for (int i = 0; i < LOOP_GUARD; i++)
                pcm.push_back(pcm[size_t(s.loop_start) + size_t(i) % (loop_end - size_t(s.loop_start))]);
        // Very short one-shots get room for an interpolator to start.
        while (pcm.size() < 8)
            pcm.push_back(0);
        // The end counts the guard values but not the zeros. In the example of 100 values it is
        // start + 108, the loop runs from start + 96 to start + 100, and the next sample starts at
        // start + 154.
        const uint64_t start = at, end = at + pcm.size();
        pcm.insert(pcm.end(), SAMPLE_PAD, 0);
        at += pcm.size();
        // Checked before the values are appended; at two bytes each, this limit keeps the sample
        // chunk below 2 GB and its size within 32 bits.
        if (at > 0x3FFFFFFF) {
            *why = "the samples are too long for one SoundFont";
            return false;
        }
        for (int16_t v : pcm)
            put16(smpl, uint16_t(v));
        put_name(shdr, s.name);
        put32(shdr, uint32_t(start));
        put32(shdr, uint32_t(end));
        put32(shdr, uint32_t(loops ? start + uint64_t(s.loop_start) : start));
        put32(shdr, uint32_t(loops ? start + loop_end : start));
        put32(shdr, uint32_t(RATE));
        shdr.push_back(uint8_t(std::min(127, std::max(0, s.root))));
        // The sample sounds s.cents above its key: played that much lower.
        shdr.push_back(uint8_t(int8_t(-s.cents)));
        put16(shdr, 0);
        put16(shdr, 1); // mono
    }
    put_name(shdr, "EOS");
    // With the 20-byte name this fills a whole 46-byte header, the size of the records above.
    shdr.insert(shdr.end(), 26, 0);

    std::vector<uint8_t> inst, ibag, imod, igen;
    int bags = 0, mods = 0, gens = 0;
    for (const sf2_instrument &in : bank.instruments) {
        put_name(inst, in.name);
        // A record holds just the index of its first zone; its last is found from the next record.
        // Instruments of 1 and 3 zones store 0 and 1, and the closing EOI record stores 4.
        put16(inst, uint16_t(bags));
        for (const sf2_zone &z : in.zones) {
            put16(ibag, uint16_t(gens));
            put16(ibag, uint16_t(mods));
            bags++;
            no_velocity_filter(imod);
            mods++;
            const sf2_sample &s = bank.samples[size_t(z.sample)];
            // The format wants the key range first in a zone and the sample last, so any new
            // generator goes between them and must be added to gens.
            gen_range(igen, GEN_KEY_RANGE, z.key_lo, z.key_hi);
            gen(igen, GEN_ATTACK_VOL, sf2_timecents(z.env.attack_s));
            gen(igen, GEN_HOLD_VOL, sf2_timecents(z.env.hold_s));
            gen(igen, GEN_DECAY_VOL, sf2_timecents(z.env.decay_s));
            gen(igen, GEN_SUSTAIN_VOL, z.env.sustain_cb);
            gen(igen, GEN_RELEASE_VOL, sf2_timecents(z.env.release_s));
            gens += 6;
            if (z.fine) {
                gen(igen, GEN_FINE_TUNE, z.fine);
                gens++;
            }
            gen(igen, GEN_SAMPLE_MODES, s.loop_start >= 0 ? 1 : 0);
            gen(igen, GEN_ROOT_KEY, z.root >= 0 ? z.root : std::min(127, std::max(0, s.root)));
            gen(igen, GEN_SAMPLE_ID, z.sample);
            gens += 3;
        }
    }
    put_name(inst, "EOI");
    put16(inst, uint16_t(bags));
    put16(ibag, uint16_t(gens));
    put16(ibag, uint16_t(mods));
    imod.insert(imod.end(), 10, 0);
    igen.insert(igen.end(), 4, 0);
    // The indexes above were stored in 16 bits and may have wrapped by now, but nothing has
    // reached the output yet. The modulators need no check of their own, as there is one for each
    // zone.
    if (bags > 0xFFFF || gens > 0xFFFF) {
        *why = "too many instruments for one SoundFont";
        return false;
    }

    std::vector<uint8_t> phdr, pbag, pmod, pgen;
    int pbags = 0, pgens = 0;
    std::vector<const sf2_preset *> sorted;
    for (const sf2_preset &p : bank.presets)
        sorted.push_back(&p);
    for (const sf2_preset *p : sorted) {
        put_name(phdr, p->name);
        put16(phdr, uint16_t(p->program));
        put16(phdr, uint16_t(p->bank));
        put16(phdr, uint16_t(pbags));
        put32(phdr, 0);
        put32(phdr, 0);
        put32(phdr, 0);
        // Each preset has one zone with a single generator, its instrument, so both counters
        // advance together.
        put16(pbag, uint16_t(pgens));
        put16(pbag, 0);
        pbags++;
        gen(pgen, GEN_INSTRUMENT, p->instrument);
        pgens++;
    }
    put_name(phdr, "EOP");
    put16(phdr, 0);
    put16(phdr, 0);
    put16(phdr, uint16_t(pbags));
    phdr.insert(phdr.end(), 12, 0);
    put16(pbag, uint16_t(pgens));
    put16(pbag, 0);
    pmod.insert(pmod.end(), 10, 0);
    pgen.insert(pgen.end(), 4, 0);

    std::vector<uint8_t> info, ver;
    // Major number first, then minor: version 2.01.
    put16(ver, 2);
    put16(ver, 1);
    put_chunk(info, "ifil", ver);
    put_chunk(info, "isng", info_string("EMU8000"));
    put_chunk(info, "INAM", info_string(bank.name.empty() ? "Auralens" : bank.name.substr(0, 255)));
    put_chunk(info, "ISFT", info_string("Auralens"));
    std::vector<uint8_t> sdta, pdta;
    put_chunk(sdta, "smpl", smpl);
    // The format fixes the order of these nine chunks, and that of the three lists below.
    put_chunk(pdta, "phdr", phdr);
    put_chunk(pdta, "pbag", pbag);
    put_chunk(pdta, "pmod", pmod);
    put_chunk(pdta, "pgen", pgen);
    put_chunk(pdta, "inst", inst);
    put_chunk(pdta, "ibag", ibag);
    put_chunk(pdta, "imod", imod);
    put_chunk(pdta, "igen", igen);
    put_chunk(pdta, "shdr", shdr);
    std::vector<uint8_t> body = {'s', 'f', 'b', 'k'};
    for (const std::vector<uint8_t> &l : {list("INFO", info), list("sdta", sdta), list("pdta", pdta)})
        body.insert(body.end(), l.begin(), l.end());
    put_chunk(*out, "RIFF", body);
    return true;
}

namespace {

std::string source_name(int source)
{
    char buf[24];
    // Noise is named by its offset from MIDI_NOISE_SOURCE: an offset of 10 gives "noise0A", while
    // source 4 gives "src04".
    if (source >= MIDI_NOISE_SOURCE)
        snprintf(buf, sizeof buf, "noise%02X", source - MIDI_NOISE_SOURCE);
    else
        snprintf(buf, sizeof buf, "src%02X", source & 0xFF);
    return buf;
}

// The note, split into key and cents from it, a sample sounds at its own
// rate (the tracker's fallback when it has none).
void sample_root(const instrument_study &s, int *root, int *cents)
{
    // Rounding to the nearest key keeps the cents within -50 to 50: 60.6 becomes key 61 and -40
    // cents.
    double b = s.base.found ? SPC_fold_base_note(s.base.note) : double(NOTE_FALLBACK_BASE);
    *root = int(std::lround(b));
    *cents = int(std::lround((b - *root) * 100));
}

} // namespace

sf2_bank soundfont_for_tune(const std::string &name, const std::vector<soundfont_voice> &voices)
{
    sf2_bank bank;
    bank.name = name;
    // Samples by source and place: the same blocks are one sample.
    struct key {
        int source;
        uint16_t start, loop;
    };
    std::vector<key> keys;
    auto sample_of = [&](const soundfont_voice &v) {
        const int source = v.program.source;
        // A noise voice has no studied sample, so its places are set to 0 and its source alone
        // tells it apart.
        const uint16_t start = source >= MIDI_NOISE_SOURCE ? 0 : v.study.rec.start;
        const uint16_t loop = source >= MIDI_NOISE_SOURCE ? 0 : v.study.rec.loop;
        for (size_t i = 0; i < keys.size(); i++)
            if (keys[i].source == source && keys[i].start == start && keys[i].loop == loop)
                return int(i);
        sf2_sample s;
        s.name = source_name(source);
        if (source >= MIDI_NOISE_SOURCE) {
            s.pcm = sf2_noise_pcm(source - MIDI_NOISE_SOURCE);
            s.loop_start = 0;
        } else {
            s.pcm = v.study.pcm;
            s.loop_start = v.study.loop_frame;
            sample_root(v.study, &s.root, &s.cents);
        }
        // Zones refer to samples by index, so an empty one still needs an entry: a single silent
        // value.
        if (s.pcm.empty())
            s.pcm.assign(1, 0);
        // keys and bank.samples grow together, so an index into one is valid for the other.
        keys.push_back({source, start, loop});
        bank.samples.push_back(s);
        return int(bank.samples.size() - 1);
    };
    auto envelope_of = [](const midi_program &p) {
        // The mean length of a note in seconds: 96000 samples over 6 notes give 0.5. A program
        // without notes counts as 1 second, which avoids dividing by zero.
        const double mean = p.notes ? double(p.samples) / double(p.notes) / RATE : 1.0;
        return sf2_envelope_for(p.envelope, mean);
    };
    int kit = -1;
    for (const soundfont_voice &v : voices) {
        const midi_program &p = v.program;
        sf2_zone z;
        // This may grow bank.samples and move its elements, so it has to come before the reference
        // to a sample taken below.
        z.sample = sample_of(v);
        z.env = envelope_of(p);
        if (p.drum) {
            // The kit is made at the first drum, so a tune without drums has none. It is kept as
            // an index because later melodic voices grow bank.instruments.
            if (kit < 0) {
                bank.instruments.push_back({"kit", {}});
                kit = int(bank.instruments.size() - 1);
                bank.presets.push_back({"kit", MIDI_DRUM_BANK, 0, kit});
            }
            z.key_lo = z.key_hi = p.key;
            // The key plays the sample at the pitch it was first heard at:
            // the sample's own correction (its cents) is undone here.
            const sf2_sample &s = bank.samples[size_t(z.sample)];
            double up = 0; // cents above the sample's own rate
            if (p.source < MIDI_NOISE_SOURCE && v.pitch > 0)
                up = 1200 * std::log2(double(v.pitch) / 0x1000);
            // The root takes the whole keys and the fine tune the rest. For key 38, pitch 0x1800
            // and a sample of 20 cents, up is about 702, the root is 31, and fine is 702 + 20 -
            // 700 = 22. Where the root is held at 0 or 127, the fine tune can make up for 99 cents
            // at most.
            z.root = std::min(127, std::max(0, int(std::lround(p.key - up / 100))));
            z.fine = int(std::lround(up + s.cents - (p.key - z.root) * 100));
            z.fine = std::min(99, std::max(-99, z.fine));
            bank.instruments[size_t(kit)].zones.push_back(z);
            continue;
        }
        const std::string n = source_name(p.source) + " " + envelope_text(p.envelope);
        bank.instruments.push_back({n, {z}});
        bank.presets.push_back({n, p.bank, p.program, int(bank.instruments.size() - 1)});
    }
    return bank;
}

std::vector<soundfont_voice> soundfont_voices_of(const std::vector<midi_program> &programs,
                                                 const SpcInstrumentTable &table,
                                                 const uint8_t *ram)
{
    std::vector<soundfont_voice> out;
    const int count = std::min(table.count, int(SPC_INSTRUMENTS_MAX));
    for (const midi_program &p : programs) {
        soundfont_voice v;
        v.program = p;
        v.pitch = p.pitch;
        if (p.source < MIDI_NOISE_SOURCE) {
            // A source that the table does not list is studied from a record holding nothing but
            // its number.
            SpcInstrument rec{};
            rec.srcn = uint8_t(p.source);
            // The loop runs on after a match, so the last entry with this source wins.
            for (int i = 0; i < count; i++)
                if (table.list[i].srcn == p.source)
                    rec = table.list[i];
            rec.noise_voices = 0; // the study of its sample, not of the noise
            v.study = study_instrument(rec, ram);
        }
        out.push_back(v);
    }
    return out;
}

bool write_soundfont_file(const std::string &path, const std::string &name,
                          const std::vector<soundfont_voice> &voices, std::string *why)
{
    std::vector<uint8_t> bytes;
    // The order matters: a bank that cannot be made touches no file, and a special file is refused
    // before the safe output, which would write to a device in place.
    return sf2_bytes(soundfont_for_tune(name, voices), &bytes, why) &&
           !is_special_file(path.c_str(), why) &&
           write_file_safely(path.c_str(), bytes.data(), bytes.size(), why);
}
