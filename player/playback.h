// Playback as the user steers it: the fade at a tune's end, repeat, seeking
// and tempo. The emulation's position is counted here batch by batch, so
// the fade lands on the same frames as in the renderer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "tune/fade.h"

// Command line: --fade S (ms, FADE_FROM_TAG when not given), --no_fade,
// --repeat, --tempo P.
extern int64_t g_cfg_fade_ms;
extern int g_cfg_no_fade;
extern int g_cfg_repeat;
extern int g_cfg_tempo;

// Repeat of the current tune: no end by play time, and no fade. Starts as
// --repeat says and holds across tunes once toggled.
extern std::atomic<int> g_repeat;
// The current tune's fade, set at each tune start.
extern tune_fade g_fade;
// Frames the emulation has produced since the tune was loaded.
extern int64_t g_produced_frames;

// Seconds one seek key jumps.
enum { SEEK_STEP_SECONDS = 5 };

// At a tune start, after the tag is read and the play time computed.
void playback_begin_tune();
// After every batch the player's emulation writes: the fade, and the count.
void playback_batch(uint8_t *pcm, int bytes);
// The play clock's value (frames) at which the tune ends: play time plus
// fade, or never while repeating.
int64_t playback_end_frames();
// Seconds the clock shows as the tune's length: the end, rounded up.
int64_t playback_shown_limit();

// Jumps the heard position by seconds (may be negative), clamped at the
// tune's start: forward runs the emulation ahead silently, back loads the
// tune again and runs it to the new position. The audio ring is emptied
// and the map cleared, so only the new position's marks show. false when
// the tune can no longer be loaded (it is then left like a failed tune).
bool playback_seek(int seconds);
// The same to an absolute heard position in frames (clamped at the start,
// rounded down to whole batches): the seek bar, Home and the A-B loop.
bool playback_seek_to_frames(int64_t frames);
// The emulation moved on to frame `target` from the current load (or a new
// one, when target lies behind): the step under playback_seek, without the
// audio ring, for the tests. false when the reload failed.
bool playback_run_to(int64_t target, const char *path);

// The A-B loop: A and B are heard positions (frames, on the batch grid).
// Setting A forgets B; setting B (after A) starts the loop, which seeks
// back to A whenever the heard position reaches B.
struct ab_loop {
    int64_t a = -1, b = -1;
    bool active() const { return a >= 0 && b > a; }
};
extern ab_loop g_ab_loop;
// Marks A at the heard position; the frame marked.
int64_t playback_mark_a();
// Marks B at the heard position; false (nothing set) when there is no A
// or B would not lie after it.
bool playback_mark_b();
void playback_clear_ab();
// Once per pass of the main loop: back to A once B has been heard. false
// when the seek failed (the tune can no longer be loaded).
bool playback_ab_check();

// The copies of the unit kept for jumps back, the bytes they hold and the
// frames between them; past the budget (256 MB) every other copy goes and
// the spacing doubles.
size_t playback_snapshot_count();
size_t playback_snapshot_bytes();
int64_t playback_snapshot_spacing();
void playback_set_snapshot_budget(size_t bytes);

// Steps the tempo by one 25 % step up (+1) or down (-1); the new percent.
int playback_step_tempo(int direction);
// Turns repeat on or off; the new state.
int playback_toggle_repeat();
