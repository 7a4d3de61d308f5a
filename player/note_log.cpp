#include "player/note_log.h"

#include <deque>
#include <vector>

#include "player/audio.h"
#include "player/args.h"
#include "spc/spc_events.h"
#include "spc/spc_instruments.h"
#include "spc/spc_notes.h"
#include "tune/midi_file.h"

note_lane note_lanes[8];

namespace {

SpcNoteTracker tracker;
MidiTracks *programs = nullptr; // presets only
SpcBaseNotes base_notes;
std::vector<SpcEvent> events(4096);
std::vector<SpcNoteAction> actions;
// The load whose notes the log holds.
uint32_t loads_seen = 0xFFFFFFFFu;
// Events taken from the feed and not yet turned into notes: each update
// makes at most NOTE_LOG_ESTIMATES base-note estimates (a tune with many
// long samples spreads them over frames) and feeds the events up to the
// first that would need another.
std::deque<SpcEvent> backlog;
enum { BACKLOG_MAX = 1 << 16 };
uint64_t log_work = 0;

// Makes the estimates e may ask for while the allowance lasts; false when
// one is still missing.
bool base_notes_ready(const SpcEvent &e, int &allowed)
{
    const uint8_t voices = tracker.voices_looking_up(e);
    for (int v = 0; v < 8; v++) {
        if (!(voices & (1u << v)) || tracker.plays_noise(v))
            continue;
        const int srcn = tracker.source_after(e, v);
        if (!base_notes.costs_estimate(srcn))
            continue;
        if (allowed <= 0)
            return false;
        allowed--;
        base_notes.of(srcn);
    }
    return true;
}

// next is the slot to write, so the newest note lies just before it; adding NOTE_LOG_KEPT first
// makes next = 0 give slot 95 instead of -1. Callers check count > 0, as an empty lane has no such
// note.
note_bar &newest(note_lane &lane) { return lane.bars[(lane.next + NOTE_LOG_KEPT - 1) % NOTE_LOG_KEPT]; }

void apply(const SpcNoteAction &a)
{
    if (a.voice >= 8)
        return;
    note_lane &lane = note_lanes[a.voice];
    if (a.kind == SpcNoteAction::START) {
        note_bar b{};
        b.start = a.time;
        b.end = NOTE_STILL_SOUNDING;
        b.key = a.key;
        b.bend = a.bend;
        b.source = a.source;
        b.noise = a.noise;
        note_lane_add(a.voice, b);
    } else if (a.kind == SpcNoteAction::BEND && lane.count > 0) {
        note_bar &b = newest(lane);
        if (b.end == NOTE_STILL_SOUNDING)
            note_bar_bend(&b, a.time, a.bend);
    } else if (a.kind == SpcNoteAction::END && lane.count > 0) {
        // A note that already has its end keeps it, so a second END changes nothing.
        note_bar &b = newest(lane);
        if (b.end == NOTE_STILL_SOUNDING)
            b.end = a.time;
    }
}

} // namespace

void note_log_clear()
{
    for (note_lane &l : note_lanes) {
        l.next = 0;
        l.count = 0;
    }
}

note_bar *note_lane_add(int voice, const note_bar &bar)
{
    note_lane &l = note_lanes[voice & 7];
    // In a full lane this slot holds the oldest note, which is overwritten; a pointer returned for
    // it earlier then shows the new note.
    note_bar *b = &l.bars[l.next];
    *b = bar;
    l.next = (l.next + 1) % NOTE_LOG_KEPT;
    if (l.count < NOTE_LOG_KEPT)
        l.count++;
    return b;
}

void note_bar_bend(note_bar *b, uint64_t t, double bend)
{
    // A full list keeps its last place for the newest change, so the bar
    // ends where the note does.
    const int i = b->bends < NOTE_BAR_BENDS ? b->bends++ : NOTE_BAR_BENDS - 1;
    b->bend_time[i] = t;
    b->bend_to[i] = float(bend);
}

const note_bar *note_lane_last(const note_lane &lane)
{
    return lane.count ? &note_lane_bar(lane, lane.count - 1) : nullptr;
}

void note_log_start()
{
    SPC_events_enable(true);
}

void note_log_update()
{
    // In callback mode the emulation runs on the sound thread.
    audio_lock_guard lock(g_cfg_update_in_callback);
    if (SpcInstruments.loads != loads_seen) {
        loads_seen = SpcInstruments.loads;
        note_log_clear();
        base_notes.clear();
        backlog.clear();
        tracker.reset(SPC_events_start_registers(), SpcBaseNotes::lookup, &base_notes,
                      SpcBaseNotes::unpitched);
        delete programs;
        programs = new MidiTracks("");
        programs->set_presets_only(true);
    }
    // A full backlog leaves the rest in the feed, whose ring drops the
    // oldest when it overflows.
    while (backlog.size() < BACKLOG_MAX) {
        const size_t n = SPC_events_drain(events.data(), events.size());
        backlog.insert(backlog.end(), events.begin(), events.begin() + long(n));
        if (n < events.size())
            break;
    }
    const uint64_t work_before = base_notes.work();
    int allowed = NOTE_LOG_ESTIMATES;
    while (!backlog.empty() && base_notes_ready(backlog.front(), allowed)) {
        tracker.feed(backlog.front(), actions);
        backlog.pop_front();
        for (const SpcNoteAction &a : actions) {
            apply(a);
            programs->add(a);
        }
        actions.clear();
    }
    log_work = base_notes.work() - work_before;
}

size_t note_log_backlog()
{
    return backlog.size();
}

uint64_t note_log_last_work()
{
    return log_work;
}

const std::vector<midi_program> &note_log_programs()
{
    static const std::vector<midi_program> none;
    return programs ? programs->programs() : none;
}
