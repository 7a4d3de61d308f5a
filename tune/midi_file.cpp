#include "tune/midi_file.h"

#include <algorithm>
#include <cmath>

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

} // namespace

int midi_bend_value(double semitones)
{
    const long v = 8192 + std::lround(semitones / NOTE_BEND_RANGE * 8192.0);
    return v < 0 ? 0 : v > 16383 ? 16383 : int(v);
}

MidiTracks::MidiTracks(const std::string &name, size_t max_events)
    : name_(name), max_events_(max_events)
{
    for (int v = 0; v < 8; v++) {
        bend_[v] = 8192;
        bank_[v] = 0;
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
    }
}

void MidiTracks::put(int v, uint64_t tick, uint8_t a, uint8_t b, uint8_t c, int size)
{
    Event e;
    e.tick = tick;
    e.bytes[0] = a;
    e.bytes[1] = b;
    e.bytes[2] = c;
    e.size = uint8_t(size);
    track_[v].push_back(e);
    events_++;
}

void MidiTracks::add(const SpcNoteAction &a)
{
    if (a.voice >= 8)
        return;
    // Room for the most one action adds (bank, program and a note-on with
    // its bend take four); a note-off is kept when its note-on was.
    if (a.kind == SpcNoteAction::END ? !held_[a.voice] : events_ + 4 > max_events_) {
        if (a.kind == SpcNoteAction::START)
            held_[a.voice] = false;
        dropped_++;
        return;
    }
    const int v = a.voice;
    const uint64_t t = midi_ticks(a.time);
    const uint8_t ch = uint8_t(v);
    switch (a.kind) {
    case SpcNoteAction::PROGRAM: {
        // Sources past 127 go to the next bank.
        const int bank = (a.source >> 7) & 0x7F;
        if (bank != bank_[v]) {
            put(v, t, uint8_t(0xB0 | ch), 0, uint8_t(bank), 3);
            put(v, t, uint8_t(0xB0 | ch), 32, 0, 3);
            bank_[v] = bank;
        }
        put(v, t, uint8_t(0xC0 | ch), uint8_t(a.source & 0x7F), 0, 2);
        break;
    }
    case SpcNoteAction::VOLUME:
        put(v, t, uint8_t(0xB0 | ch), 7, uint8_t(a.volume & 0x7F), 3);
        break;
    case SpcNoteAction::START:
    case SpcNoteAction::BEND: {
        const int b = midi_bend_value(a.bend);
        if (b != bend_[v]) {
            put(v, t, uint8_t(0xE0 | ch), uint8_t(b & 0x7F), uint8_t(b >> 7), 3);
            bend_[v] = b;
        }
        if (a.kind == SpcNoteAction::START) {
            put(v, t, uint8_t(0x90 | ch), uint8_t(a.key & 0x7F), uint8_t(a.velocity & 0x7F), 3);
            held_[v] = true;
        }
        break;
    }
    case SpcNoteAction::END:
        put(v, t, uint8_t(0x80 | ch), uint8_t(a.key & 0x7F), 64, 3);
        held_[v] = false;
        break;
    default:
        break;
    }
}

std::vector<uint8_t> MidiTracks::file(uint64_t end_samples) const
{
    const uint64_t end = midi_ticks(end_samples);
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 9,
                                uint8_t(MIDI_TICKS_PER_QUARTER >> 8),
                                uint8_t(MIDI_TICKS_PER_QUARTER & 0xFF)};
    std::vector<uint8_t> body;
    put_vlq(body, 0);
    put_meta(body, 0x03, name_);
    put_vlq(body, 0);
    put_meta(body, 0x51, std::string{char(MIDI_TEMPO_US >> 16), char((MIDI_TEMPO_US >> 8) & 0xFF),
                                     char(MIDI_TEMPO_US & 0xFF)});
    put_vlq(body, 0);
    put_meta(body, 0x58, std::string{4, 2, 24, 8});
    put_vlq(body, end);
    put_meta(body, 0x2F, "");
    put_chunk(out, body);
    for (int v = 0; v < 8; v++) {
        body.clear();
        put_vlq(body, 0);
        put_meta(body, 0x03, "Voice " + std::to_string(v));
        // Actions come in time order; sorting only guards the deltas.
        std::vector<Event> events = track_[v];
        std::stable_sort(events.begin(), events.end(),
                         [](const Event &a, const Event &b) { return a.tick < b.tick; });
        uint64_t at = 0;
        for (const Event &e : events) {
            put_vlq(body, e.tick - at);
            at = e.tick;
            body.insert(body.end(), e.bytes, e.bytes + e.size);
        }
        put_vlq(body, end > at ? end - at : 0);
        put_meta(body, 0x2F, "");
        put_chunk(out, body);
    }
    return out;
}
