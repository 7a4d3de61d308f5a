#include "tune/midi_file.h"

#include <algorithm>
#include <cmath>

#include "apu/registers.h"
#include "spc/spc_instruments.h"

namespace {

void put_u32(std::vector<uint8_t> &o, uint32_t x)
{
    for (int k = 3; k >= 0; k--)
        o.push_back(uint8_t(x >> 8 * k));
}

void put_vlq(std::vector<uint8_t> &o, uint64_t x)
{
    if (x > 0x0FFFFFFF)
        x = 0x0FFFFFFF; // the format's largest delta
    uint8_t b[4];
    int n = 0;
    do {
        b[n++] = uint8_t(x & 0x7F);
        x >>= 7;
    } while (x);
    while (n > 1)
        o.push_back(uint8_t(b[--n] | 0x80));
    o.push_back(b[0]);
}

void put_meta(std::vector<uint8_t> &o, uint8_t type, const std::string &data)
{
    o.push_back(0xFF);
    o.push_back(type);
    put_vlq(o, data.size());
    o.insert(o.end(), data.begin(), data.end());
}

void put_chunk(std::vector<uint8_t> &file, const std::vector<uint8_t> &body)
{
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    put_u32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
}

int clamp7(int x) { return x < 0 ? 0 : x > 127 ? 127 : x; }

} // namespace

uint64_t midi_ticks_at(uint64_t samples, uint32_t tempo_us)
{
    if (tempo_us == 0)
        tempo_us = MIDI_TEMPO_US;
    // ticks = samples / 32000 s * 1e6 / tempo_us * ppqn, to the nearest.
    const unsigned __int128 num = (unsigned __int128)samples * MIDI_TICKS_PER_QUARTER * 1000000u;
    const unsigned __int128 den = (unsigned __int128)tempo_us * 32000u;
    return uint64_t((num * 2 + den) / (den * 2));
}

int midi_bend_value(double semitones)
{
    const long v = 8192 + std::lround(semitones / NOTE_BEND_RANGE * 8192.0);
    return v < 0 ? 0 : v > 16383 ? 16383 : int(v);
}

uint16_t midi_envelope_shape(uint16_t envelope)
{
    using namespace dspreg;
    if (envelope & 0x8000)
        return envelope;
    const uint8_t gain = uint8_t(envelope);
    if (!(gain & GAIN_MODE) || !(gain & GAIN_INCREASE))
        return GAIN_LEVEL; // flat at the top
    return gain;
}

MidiTracks::MidiTracks(const std::string &name, size_t max_events)
    : name_(name), max_events_(max_events)
{
    for (int v = 0; v < 8; v++) {
        bend_[v] = 8192;
        bank_[v] = 0;
        program_[v] = -1;
        volume_[v] = 127;
        const uint8_t ch = uint8_t(0xB0 | v);
        // Bend range: registered parameter 0 to 2 semitones, then the null
        // parameter so that later data entries change nothing.
        put(v, 0, ch, 101, 0, 3);
        put(v, 0, ch, 100, 0, 3);
        put(v, 0, ch, 6, uint8_t(NOTE_BEND_RANGE), 3);
        put(v, 0, ch, 38, 0, 3);
        put(v, 0, ch, 101, 127, 3);
        put(v, 0, ch, 100, 127, 3);
        put(v, 0, ch, 7, 127, 3);
        // No echo until the voice's echo bit says so (players differ in
        // what they start from).
        put(v, 0, ch, 91, 0, 3);
    }
}

void MidiTracks::put(int v, uint64_t time, uint8_t a, uint8_t b, uint8_t c, int size)
{
    if (presets_only_)
        return;
    Event e;
    e.time = time;
    e.pair = -1;
    e.bytes[0] = a;
    e.bytes[1] = b;
    e.bytes[2] = c;
    e.size = uint8_t(size);
    track_[v].push_back(e);
    events_++;
}

int MidiTracks::program_for(int source, uint16_t envelope, bool drum, unsigned pitch)
{
    int variants = 0;
    for (size_t i = 0; i < programs_.size(); i++) {
        const midi_program &p = programs_[i];
        if (p.source != source || p.drum != drum)
            continue;
        // One key per drum source, with the shape it was first heard with.
        if (drum || p.envelope == envelope)
            return int(i);
        variants++;
    }
    midi_program p;
    p.source = source;
    p.envelope = envelope;
    p.drum = drum;
    p.pitch = pitch;
    if (drum) {
        int keys = 0;
        for (const midi_program &q : programs_)
            keys += q.drum;
        p.bank = MIDI_DRUM_BANK;
        p.program = 0;
        p.key = clamp7(MIDI_DRUM_FIRST_KEY + keys);
    } else {
        // A source heard with more shapes than banks keeps its last.
        if (variants >= MIDI_VARIANTS_MAX)
            variants = MIDI_VARIANTS_MAX - 1;
        p.bank = 2 * variants + ((source >> 7) & 1);
        p.program = source & 0x7F;
        p.key = -1;
        for (size_t i = 0; i < programs_.size(); i++)
            if (!programs_[i].drum && programs_[i].bank == p.bank &&
                programs_[i].program == p.program)
                return int(i);
    }
    programs_.push_back(p);
    return int(programs_.size() - 1);
}

void MidiTracks::add(const SpcNoteAction &a)
{
    if (a.voice >= 8)
        return;
    const int v = a.voice;
    Held &h = held_[v];
    // Room for the most one action adds (bank, program and a note-on with
    // its bend take five); a note-off is kept when its note-on was.
    if (a.kind == SpcNoteAction::END ? !h.on : events_ + 5 > max_events_) {
        if (a.kind == SpcNoteAction::START)
            h.on = false;
        dropped_++;
        return;
    }
    const uint64_t t = a.time;
    const uint8_t ch = uint8_t(v);
    const uint8_t cc = uint8_t(0xB0 | ch);
    switch (a.kind) {
    case SpcNoteAction::PROGRAM:
        break; // the note's start chooses its preset
    case SpcNoteAction::VOLUME:
        put(v, t, cc, 7, uint8_t(clamp7(a.volume)), 3);
        volume_[v] = clamp7(a.volume);
        break;
    case SpcNoteAction::PAN:
        put(v, t, cc, 10, uint8_t(clamp7(a.volume)), 3);
        break;
    case SpcNoteAction::ECHO:
        put(v, t, cc, 91, uint8_t(clamp7(a.volume)), 3);
        break;
    case SpcNoteAction::ENVELOPE:
        // Counted with the events: a tune rewriting envelopes every sample
        // is bounded as one keying notes that fast.
        if (h.on && t >= h.key_on && !presets_only_) {
            h.changes.push_back({size_t(t - h.key_on), a.envelope});
            events_++;
        }
        break;
    case SpcNoteAction::START:
        if (a.keyed) {
            if (!presets_only_)
                onsets_.push_back(t);
            h.key_on = t;
            h.setting = a.envelope;
            h.changes.clear();
        }
        if (drums_ && a.unpitched) {
            const int source = a.noise ? MIDI_NOISE_SOURCE + a.noise_rate : a.source;
            const int i = program_for(source, midi_envelope_shape(a.envelope), true, a.pitch);
            const uint8_t dc = MIDI_DRUM_CHANNEL;
            if (!drum_program_sent_[v]) {
                put(v, t, uint8_t(0xC0 | dc), 0, 0, 2);
                drum_program_sent_[v] = true;
            }
            h.on = true;
            h.channel = dc;
            h.key = programs_[size_t(i)].key;
            h.program = i;
            h.start = t;
            h.event = track_[v].size();
            // The drum channel is every voice's: the voice's volume goes
            // into the velocity.
            const int vel = std::max(1, int(std::lround(a.velocity * volume_[v] / 127.0)));
            put(v, t, uint8_t(0x90 | dc), uint8_t(h.key), uint8_t(clamp7(vel)), 3);
            programs_[size_t(i)].notes++;
            break;
        }
        // program_[v], not h.program: after a drum note h.program is the
        // kit's, while this channel may have no program yet.
        if (a.keyed || program_[v] < 0) {
            const int i = program_for(a.source, midi_envelope_shape(a.envelope), false, a.pitch);
            const midi_program &p = programs_[size_t(i)];
            if (p.bank != bank_[v]) {
                put(v, t, cc, 0, uint8_t(p.bank & 0x7F), 3);
                put(v, t, cc, 32, 0, 3);
                bank_[v] = p.bank;
            }
            if (i != program_[v]) {
                put(v, t, uint8_t(0xC0 | ch), uint8_t(p.program), 0, 2);
                program_[v] = i;
            }
        }
        [[fallthrough]];
    case SpcNoteAction::BEND: {
        if (a.kind == SpcNoteAction::BEND && h.on && h.channel == MIDI_DRUM_CHANNEL)
            break;
        const int b = midi_bend_value(a.bend);
        if (b != bend_[v]) {
            put(v, t, uint8_t(0xE0 | ch), uint8_t(b & 0x7F), uint8_t(b >> 7), 3);
            bend_[v] = b;
        }
        if (a.kind == SpcNoteAction::START) {
            h.on = true;
            h.channel = ch;
            h.key = a.key & 0x7F;
            h.program = program_[v];
            h.velocity = clamp7(a.velocity);
            h.start = t;
            h.event = track_[v].size();
            put(v, t, uint8_t(0x90 | ch), uint8_t(h.key), uint8_t(clamp7(a.velocity)), 3);
            programs_[size_t(h.program)].notes++;
        }
        break;
    }
    case SpcNoteAction::END:
        put(v, t, uint8_t(0x80 | h.channel), uint8_t(h.key), 64, 3);
        if (!presets_only_)
            track_[v].back().pair = int64_t(h.event);
        if (h.program >= 0 && t > h.start)
            programs_[size_t(h.program)].samples += t - h.start;
        if (!presets_only_ && h.channel != MIDI_DRUM_CHANNEL && h.program >= 0 &&
            (!h.changes.empty() || h.start != h.key_on))
            shaped_.push_back({v, h.program, h.velocity, h.setting, h.key_on, h.start, t, h.changes});
        h.on = false;
        break;
    default:
        break;
    }
}

std::vector<uint8_t> MidiTracks::file(uint64_t end_samples, uint32_t tempo_us) const
{
    if (tempo_us == 0)
        tempo_us = MIDI_TEMPO_US;
    const uint64_t end = midi_ticks_at(end_samples, tempo_us);
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 9,
                                uint8_t(MIDI_TICKS_PER_QUARTER >> 8),
                                uint8_t(MIDI_TICKS_PER_QUARTER & 0xFF)};
    std::vector<uint8_t> body;
    put_vlq(body, 0);
    put_meta(body, 0x03, name_);
    put_vlq(body, 0);
    put_meta(body, 0x51, std::string{char(tempo_us >> 16), char((tempo_us >> 8) & 0xFF),
                                     char(tempo_us & 0xFF)});
    put_vlq(body, 0);
    put_meta(body, 0x58, std::string{4, 2, 24, 8});
    put_vlq(body, end);
    put_meta(body, 0x2F, "");
    put_chunk(out, body);
    std::vector<sf2_envelope> envelopes;
    for (size_t i = 0; i < programs_.size(); i++)
        envelopes.push_back(envelope_of(i));
    for (int v = 0; v < 8; v++) {
        body.clear();
        put_vlq(body, 0);
        put_meta(body, 0x03, "Voice " + std::to_string(v));
        std::vector<Event> track = track_[v];
        for (const Shaped &n : shaped_)
            if (n.voice == v)
                put_expression(track, n, envelopes);
        // A note that ends in the tick it starts while another note starts
        // there too is a key-on written twice in a row: it goes.
        std::vector<uint64_t> starts;
        for (const Event &e : track)
            if ((e.bytes[0] & 0xF0) == 0x90)
                starts.push_back(midi_ticks_at(e.time, tempo_us));
        std::sort(starts.begin(), starts.end());
        std::vector<bool> skip(track.size(), false);
        for (size_t i = 0; i < track.size(); i++) {
            const Event &e = track[i];
            if (e.pair < 0 || size_t(e.pair) >= track.size())
                continue;
            const uint64_t tick = midi_ticks_at(e.time, tempo_us);
            if (tick != midi_ticks_at(track[size_t(e.pair)].time, tempo_us))
                continue;
            const auto range = std::equal_range(starts.begin(), starts.end(), tick);
            if (range.second - range.first > 1)
                skip[i] = skip[size_t(e.pair)] = true;
        }
        // Actions come in time order but for a note that waited to be
        // heard; the sort keeps the order within a time.
        std::vector<size_t> order;
        for (size_t i = 0; i < track.size(); i++)
            if (!skip[i])
                order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return track[a].time < track[b].time; });
        uint64_t at = 0;
        for (size_t i : order) {
            const Event &e = track[i];
            const uint64_t tick = midi_ticks_at(e.time, tempo_us);
            put_vlq(body, tick - at);
            at = tick;
            body.insert(body.end(), e.bytes, e.bytes + e.size);
        }
        put_vlq(body, end > at ? end - at : 0);
        put_meta(body, 0x2F, "");
        put_chunk(out, body);
    }
    return out;
}

sf2_envelope MidiTracks::envelope_of(size_t i) const
{
    const midi_program &p = programs_[i];
    const double mean = p.notes ? double(p.samples) / double(p.notes) / 32000.0 : 1.0;
    return sf2_envelope_for(p.envelope, mean);
}

void MidiTracks::put_expression(std::vector<Event> &out, const Shaped &n,
                                const std::vector<sf2_envelope> &envelopes) const
{
    // Notes are followed for half a minute from their key-on.
    constexpr uint64_t STEP = 320, LONGEST = 30 * 32000; // 10 ms
    // The hardware envelope runs from the key-on: notes split long after
    // theirs keep what the file says without it.
    const uint64_t end = std::min(n.end, n.key_on + LONGEST);
    if (end <= n.start || n.start < n.key_on || size_t(n.program) >= envelopes.size())
        return;
    const std::vector<float> hw =
        hardware_envelope_curve(n.setting, size_t(end - n.key_on) + 1, n.changes);
    // From the first moment the two part: the first rewrite, or a split
    // note's start.
    uint64_t from = n.start;
    if (n.start == n.key_on && !n.changes.empty())
        from = std::max(n.start, n.key_on + n.changes.front().first);
    const double velocity = double(n.velocity) / 127.0;
    const double played = velocity * velocity; // the velocity's gain
    int last = 127;
    const uint8_t cc = uint8_t(0xB0 | n.voice);
    for (uint64_t t = from; t < end; t += STEP) {
        const double sf2 = sf2_envelope_level(envelopes[size_t(n.program)], double(t - n.start) / 32000.0);
        const double want = hw[size_t(t - n.key_on)];
        const double gain = sf2 * played > 1e-4 ? want / (sf2 * played) : (want > 0 ? 1 : 0);
        const int value = SPC_midi_level(gain);
        if (value != last) {
            out.push_back({t, -1, {cc, 11, uint8_t(value)}, 3});
            last = value;
        }
    }
    if (last != 127)
        out.push_back({n.end, -1, {cc, 11, 127}, 3});
}
