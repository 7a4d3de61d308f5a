#include "player/playback.h"

#include <climits>
#include <vector>

#include "player/args.h"
#include "player/audio.h"
#include "player/code_view.h"
#include "player/scope_view.h"
#include "tune/memsurface.h"
#include "player/player.h"
#include "spc/spc.h"
#include "spc/spc_model.h"
#include "spc/spc_unit.h"
#include "spc/spc_tempo.h"

int64_t g_cfg_fade_ms = FADE_FROM_TAG;
int g_cfg_no_fade = 0;
int g_cfg_repeat = 0;
int g_cfg_tempo = SPC_TEMPO_NORMAL;

std::atomic<int> g_repeat{0};
ab_loop g_ab_loop;
tune_fade g_fade = {0, 0};
int64_t g_produced_frames = 0;

namespace {

bool repeat_seeded = false;

int batch_frames()
{
    return spc_buf_size / AUDIO_BYTES_PER_FRAME;
}

// One copy of the unit per second of tune time reached since the load
// (entry n at frame n * AUDIO_RATE), so that a jump back restores the last
// one before its target and runs at most a second ahead. Copies share the
// RAM pages that did not change; past the budget every other one is
// dropped and the spacing doubles.
//
// The hardware-timed run keeps none: its resampler cannot be copied, and
// one started anew rounds a few samples differently from the one that ran
// from the load, so a jump back there loads the tune again.
size_t snapshot_budget = size_t(256) << 20;
std::vector<SpcUnitState> snapshots;
int64_t snapshot_spacing = AUDIO_RATE; // frames between kept copies
size_t snapshot_bytes = 0;

void forget_snapshots()
{
    snapshots.clear();
    snapshot_spacing = AUDIO_RATE;
    snapshot_bytes = 0;
}

void thin_snapshots()
{
    std::vector<SpcUnitState> kept;
    for (size_t i = 0; i < snapshots.size(); i += 2)
        kept.push_back(std::move(snapshots[i]));
    snapshots = std::move(kept);
    snapshot_spacing *= 2;
    // Shared pages now belong to fewer copies; count each copy whole as a
    // bound.
    snapshot_bytes = 0;
    for (const SpcUnitState &s : snapshots)
        snapshot_bytes += s.own_bytes();
}

// After the emulation reached g_produced_frames: keeps a copy when that is
// the next second due.
void keep_snapshot()
{
    if (!spc_model->copies_hold_output)
        return;
    const int64_t due = int64_t(snapshots.size()) * snapshot_spacing;
    if (g_produced_frames != due)
        return;
    SpcUnitState s;
    s.save(snapshots.empty() ? nullptr : &snapshots.back());
    snapshot_bytes += s.own_bytes();
    snapshots.push_back(std::move(s));
    if (snapshot_bytes > snapshot_budget && snapshots.size() > 2)
        thin_snapshots();
}

} // namespace

void playback_begin_tune()
{
    // Both are the player's settings from here on, kept across tunes.
    if (!repeat_seeded) {
        g_repeat = g_cfg_repeat;
        SPC_set_tempo(g_cfg_tempo);
        repeat_seeded = true;
    }
    g_fade = make_tune_fade(g_play_time, choose_fade_ms(&g_tag_full, g_cfg_fade_ms, g_cfg_no_fade),
                            AUDIO_RATE);
    g_produced_frames = 0;
    playback_clear_ab();
    code_view_forget();
    scope_forget();
    forget_snapshots();
    keep_snapshot();
}

size_t playback_snapshot_count()
{
    return snapshots.size();
}

size_t playback_snapshot_bytes()
{
    return snapshot_bytes;
}

int64_t playback_snapshot_spacing()
{
    return snapshot_spacing;
}

void playback_set_snapshot_budget(size_t bytes)
{
    snapshot_budget = bytes;
}

void playback_batch(uint8_t *pcm, int bytes)
{
    const int frames = bytes / AUDIO_BYTES_PER_FRAME;
    scope_batch(reinterpret_cast<const int16_t *>(pcm), bytes / 2);
    if (!g_repeat)
        fade_frames(reinterpret_cast<int16_t *>(pcm), frames, g_produced_frames, g_fade);
    g_produced_frames += frames;
    keep_snapshot();
}

int64_t playback_end_frames()
{
    if (g_repeat)
        return INT64_MAX;
    if (g_play_time <= 0)
        return 0;
    return g_play_time * AUDIO_RATE + g_fade.frames;
}

int64_t playback_shown_limit()
{
    if (g_play_time <= 0)
        return g_play_time;
    // Adding AUDIO_RATE - 1 rounds a partial second up, so a fade of 1.5 seconds adds 2.
    return g_play_time + (g_fade.frames + AUDIO_RATE - 1) / AUDIO_RATE;
}

bool playback_run_to(int64_t target, const char *path)
{
    const int frames = batch_frames();
    if (frames <= 0)
        return true;
    if (target < g_produced_frames) {
        // The copies were all made at whole batches of this load.
        const size_t n = size_t(target / snapshot_spacing);
        if (!snapshots.empty()) {
            const size_t k = n < snapshots.size() ? n : snapshots.size() - 1;
            snapshots[k].restore();
            g_produced_frames = int64_t(k) * snapshot_spacing;
        } else {
            if (!SPC_load(path))
                return false;
            last_pc = 0xFFFFFFFF;
            g_produced_frames = 0;
            keep_snapshot();
        }
    }
    static uint8_t scratch[AUDIO_BUF_SIZE];
    while (g_produced_frames + frames <= target) {
        SPC_update(scratch);
        g_produced_frames += frames;
        keep_snapshot();
    }
    return true;
}

bool playback_seek(int seconds)
{
    return playback_seek_to_frames(int64_t(audio_samples_written.load()) + int64_t(seconds) * AUDIO_RATE);
}

bool playback_seek_to_frames(int64_t target)
{
    // The device waits while the run goes ahead, and finds the ring full
    // again when it goes on, so the jump is heard without an underrun.
    const bool sound = !g_cfg_nosound;
    if (sound)
        SDL_PauseAudio(1);
    bool ok;
    {
        audio_lock_guard lock(sound);
        const int frames = batch_frames();
        if (target < 0)
            target = 0;
        if (frames > 0)
            target -= target % frames; // whole batches
        ok = playback_run_to(target, g_cfg_playlist[g_cur_entry]);
        if (ok) {
            audio_buf_bytes = 0;
            audio_samples_written = uint64_t(g_produced_frames);
            memsurface_clear();
            code_view_forget();
            scope_forget();
        }
    }
    if (!ok)
        return false;
    refill_audiobuf();
    if (sound && !g_paused)
        SDL_PauseAudio(0);
    return true;
}

namespace {

int64_t on_batch_grid(int64_t f)
{
    const int frames = batch_frames();
    return frames > 0 ? f - f % frames : f;
}

} // namespace

int64_t playback_mark_a()
{
    g_ab_loop.a = on_batch_grid(int64_t(audio_samples_written.load()));
    g_ab_loop.b = -1;
    return g_ab_loop.a;
}

bool playback_mark_b()
{
    const int64_t b = on_batch_grid(int64_t(audio_samples_written.load()));
    if (g_ab_loop.a < 0 || b <= g_ab_loop.a)
        return false;
    g_ab_loop.b = b;
    return true;
}

void playback_clear_ab() { g_ab_loop = ab_loop(); }

bool playback_ab_check()
{
    if (!g_ab_loop.active() || int64_t(audio_samples_written.load()) < g_ab_loop.b)
        return true;
    return playback_seek_to_frames(g_ab_loop.a);
}

int playback_step_tempo(int direction)
{
    audio_lock_guard lock(g_cfg_update_in_callback != 0);
    SPC_set_tempo(SPC_tempo() + direction * SPC_TEMPO_STEP);
    // The copies hold the run at the old tempo; a jump back now loads the
    // tune and runs it at the new one, as the first copies are made again.
    forget_snapshots();
    g_cfg_tempo = SPC_tempo();
    return g_cfg_tempo;
}

int playback_toggle_repeat()
{
    g_repeat = !g_repeat;
    return g_repeat;
}
