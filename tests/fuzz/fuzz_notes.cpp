// The note tracker and the MIDI writer on any feed of DSP events: a feed
// made from the input's bytes (registers at the load, then events in time
// order, as the core logs them), or, for an input that is a whole SPC file,
// the feed of 20 batches of the tune. The file must be a valid standard
// MIDI file whose notes pair up, whatever the feed and the event cap.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "apu/registers.h"
#include "spc/spc.h"
#include "spc/spc_events.h"
#include "spc/spc_format.h"
#include "spc/spc_notes.h"
#include "tests/fuzz/fuzz_driver.h"
#include "tune/midi_file.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

// Base notes the input picks, per source: unknown (NaN) or any note a
// sample's period could give.
struct base_table {
    double note[256];
};

double base_of(void *ctx, int srcn)
{
    return static_cast<base_table *>(ctx)->note[srcn & 0xFF];
}

struct reader {
    const uint8_t *p;
    size_t left;
    uint8_t byte()
    {
        if (!left)
            return 0;
        left--;
        return *p++;
    }
};

uint32_t get_u32(const uint8_t *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

bool get_vlq(const std::vector<uint8_t> &f, size_t end, size_t *at, uint32_t *value)
{
    uint32_t v = 0;
    for (int n = 0; n < 4; n++) {
        if (*at >= end)
            return false;
        const uint8_t b = f[(*at)++];
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// A type 1 file of 9 tracks: the tempo track, then voice v's track on
// channel v (or the drum channel for its unpitched notes), each note-on followed by its note-off before the next, every
// track ending in an end-of-track event and no note left sounding.
void check_midi(const std::vector<uint8_t> &f)
{
    check(f.size() >= 14 && memcmp(f.data(), "MThd", 4) == 0 && get_u32(&f[4]) == 6);
    check(f[8] == 0 && f[9] == 1 && f[10] == 0 && f[11] == 9);
    size_t at = 14;
    for (int track = 0; track < 9; track++) {
        check(at + 8 <= f.size() && memcmp(&f[at], "MTrk", 4) == 0);
        const size_t end = at + 8 + get_u32(&f[at + 4]);
        check(end <= f.size());
        at += 8;
        bool ended = false;
        int held = -1;
        while (at < end) {
            check(!ended);
            uint32_t delta;
            check(get_vlq(f, end, &at, &delta));
            check(at < end);
            const uint8_t status = f[at++];
            if (status == 0xFF) {
                check(at < end);
                const uint8_t type = f[at++];
                uint32_t n;
                check(get_vlq(f, end, &at, &n) && at + n <= end);
                at += n;
                ended = type == 0x2F;
                check(!ended || n == 0);
                continue;
            }
            check(track > 0 && (status & 0x80) &&
                  ((status & 0x0F) == track - 1 || (status & 0x0F) == MIDI_DRUM_CHANNEL));
            const int kind = status >> 4;
            const int size = kind == 0xC ? 1 : 2;
            check(kind == 0x8 || kind == 0x9 || kind == 0xB || kind == 0xC || kind == 0xE);
            check(at + size <= end);
            for (int k = 0; k < size; k++)
                check(f[at + k] < 0x80);
            if (kind == 0x9) {
                check(held < 0 && f[at + 1] > 0);
                held = f[at];
            } else if (kind == 0x8) {
                check(held == f[at]);
                held = -1;
            }
            at += size;
        }
        check(ended && at == end && held < 0);
    }
    check(at == f.size());
}

// Feeds one event from the bytes, consistent with the registers fed so far
// (a write names its register's voice and old value), in time order.
bool next_event(reader &r, const uint8_t *regs, uint64_t *time, SpcEvent *e)
{
    if (r.left < 4)
        return false;
    const uint8_t a = r.byte(), b = r.byte(), c = r.byte(), d = r.byte();
    // Mostly close together, sometimes far apart.
    *time += a & 0x80 ? uint64_t(a & 0x7F) << 12 | b : b & 0x1F;
    e->time = *time;
    e->kind = uint8_t(c >> 6) % 4;
    if (e->kind == SPC_EVENT_WRITE) {
        e->reg = c & 0x7F;
        e->voice = (e->reg & 0x0F) < 0x0A ? uint8_t(e->reg >> 4) : uint8_t(SPC_EVENT_GLOBAL);
        e->value = d;
        e->old = regs[e->reg];
    } else {
        e->voice = c & 7;
        e->reg = e->kind == SPC_EVENT_KEY_ON ? uint8_t(dspreg::KON)
                 : e->kind == SPC_EVENT_KEY_OFF ? uint8_t(dspreg::KOF)
                                                : uint8_t(dspreg::voice(e->voice, dspreg::ENVX));
        e->value = e->kind == SPC_EVENT_SILENT ? 0 : uint8_t(d | 1u << e->voice);
        e->old = e->value;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reader r{data, size};
    // The event cap: small ones reach the dropping, 0 the real cap.
    const uint8_t cap = r.byte();
    base_table bases;
    for (int s = 0; s < 256; s++)
        bases.note[s] = NAN;
    const uint8_t base_pick = r.byte();
    for (int s = 0; s < 16; s++) {
        const uint8_t v = r.byte();
        bases.note[(s * 17 + base_pick) & 0xFF] = v == 0xFF ? NAN : -40.0 + v * 1.1 + s / 16.0;
    }

    SpcNoteTracker tracker;
    std::vector<SpcNoteAction> actions;
    MidiTracks tracks("fuzz", cap ? size_t(cap) * 4 : size_t(MIDI_EVENTS_MAX));
    const auto take = [&] {
        for (const SpcNoteAction &a : actions) {
            check(a.voice < 8);
            if (a.kind == SpcNoteAction::START) {
                check(a.key >= 0 && a.key <= 127 && a.velocity >= 1 && a.velocity <= 127);
                check(std::isfinite(a.bend));
            }
            tracks.add(a);
        }
        actions.clear();
    };

    uint64_t end = 0;
    const bool tune = size >= spcfile::FILE_LENGTH &&
                      memcmp(data, spcfile::SIGNATURE, spcfile::SIGNATURE_LENGTH - 6) == 0;
    if (tune) {
        // The core's own feed.
        SPC_events_enable(true);
        if (!fuzz::load_snapshot(data, size)) {
            SPC_events_enable(false);
            return 0;
        }
        tracker.reset(SPC_events_start_registers(), base_of, &bases);
        static uint8_t buffer[fuzz::BATCH_BYTES];
        static std::vector<SpcEvent> events(4096);
        for (int b = 0; b < fuzz::BATCHES; b++) {
            SPC_update(buffer);
            size_t n;
            while ((n = SPC_events_drain(events.data(), events.size())) > 0) {
                for (size_t i = 0; i < n; i++) {
                    tracker.feed(events[i], actions);
                    take();
                }
                if (n < events.size())
                    break;
            }
        }
        end = SPC_events_now();
        SPC_events_enable(false);
    } else {
        uint8_t regs[128];
        for (uint8_t &x : regs)
            x = r.byte();
        tracker.reset(regs, base_of, &bases);
        SpcEvent e;
        while (next_event(r, tracker.regs(), &end, &e)) {
            tracker.feed(e, actions);
            take();
        }
        end += r.byte();
    }
    tracker.finish(end, actions);
    take();
    if (!cap)
        check(tracks.dropped() == 0);
    check_midi(tracks.file(end));
    return 0;
}
