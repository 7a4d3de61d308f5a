/*
 * Runs the right-hand column: it picks the view drawn there, copies the emulated state and routes
 * clicks and steps to the view shown. Outside the panels, a frame takes one snapshot under the
 * audio lock, clears the column and draws the current view. Clicks, steps and auditions then read
 * that kept snapshot, so they act on the rows last drawn, not on a state that has moved on.
 * Writing the instruments to files takes a fresh copy instead.
 */
#include "player/column_view.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "apu/apu.h"
#include "apu/registers.h"
#include "spc/spc_model.h"
#include "dsp/sound.h"
#include "player/args.h"
#include "player/audition.h"
#include "player/code_view.h"
#include "player/scope_view.h"
#include "player/audio.h"
#include "tune/instrument_export.h"
#include "tune/soundfont.h"
#include "tune/memsurface.h"
#include "player/note_log.h"
#include "player/notes_view.h"
#include "player/panel.h"
#include "player/player.h"
#include "player/status_line.h"
#include "tune/tune_files.h"
#include "player/voices.h"
#include "spc/spc.h"
#include "spc/spc_accurate.h"

namespace {

// The order of the cycle.
const int view_cycle[] = {VIEW_PANELS, VIEW_VOICES, VIEW_INSTRUMENTS, VIEW_NOTES, VIEW_SCOPES,
                          VIEW_CODE};
const int view_count = int(sizeof view_cycle / sizeof view_cycle[0]);

int current_view = VIEW_PANELS;
// Renewed by draw_right_column in each view but the panels, which leave it as the last other view
// had it; clicks and auditions read it between frames.
column_snapshot snap;
// One flag per address, but only the cells of the current echo region are refreshed; the others
// hold leftovers from earlier regions, so read it only within that region.
uint8_t exec_flags[0x10000];

// Keys are shown for about 100 ms of sound.
constexpr uint32_t KEY_MARK_SAMPLES = SPC_INSTRUMENT_CLOCK_RATE / 10;

void clear_column()
{
    SDL_Rect r = {COLUMN_X, 40, Uint16(screen->w - COLUMN_X), Uint16(screen->h - 12 - 40)};
    SDL_FillRect(screen, &r, color_screen_black);
}

} // namespace

int column_view() { return current_view; }

void cycle_column_view()
{
    // The cycle's order is not the enum's, so the current view is looked up by value. From
    // VIEW_CODE, i is 5 and (5 + 1) % 6 wraps to VIEW_PANELS.
    int i = 0;
    while (i < view_count && view_cycle[i] != current_view)
        i++;
    current_view = view_cycle[(i + 1) % view_count];
    // The voices' shares are split off only while their scopes show.
    scope_capture(current_view == VIEW_SCOPES);
    if (!screen)
        return;
    clear_column();
    // The panels' fixed texts are drawn once per tune, so again here.
    if (current_view == VIEW_PANELS)
        draw_static_panel();
}

void reset_column_view()
{
    current_view = VIEW_PANELS;
    scope_capture(false);
}

bool key_event_recent(const uint32_t *times, uint32_t heard)
{
    for (int i = 0; i < SPC_KEY_EVENTS_KEPT; i++)
        if (times[i] != SPC_KEY_NONE && times[i] <= heard && heard - times[i] < KEY_MARK_SAMPLES)
            return true;
    return false;
}

void take_column_snapshot(column_snapshot *s)
{
    // Held to the end of the function, so that registers, voices, key events, instruments and echo
    // region all belong to the same moment.
    audio_lock_guard lock(g_cfg_update_in_callback);
    using namespace dspreg;
    s->accurate = spc_model->hardware;
    memcpy(s->dsp, APU.DSPRAM, sizeof s->dsp);
    for (int v = 0; v < VOICE_COUNT; v++) {
        SpcVoiceView view;
        spc_model->voice(v, &view);
        s->envx[v] = view.envx;
        s->out[v] = view.out;
    }
    memcpy(s->keys, SpcVoiceKeyEvents, sizeof s->keys);
    s->instruments.loads = SpcInstruments.loads;
    s->instruments.count = SpcInstruments.count;
    s->instruments.full = SpcInstruments.full;
    // Only the first count entries are copied; those beyond keep whatever an earlier snapshot
    // left, so readers must stop at count.
    memcpy(s->instruments.list, SpcInstruments.list,
           sizeof(SpcInstrument) * size_t(SpcInstruments.count));
    // The hardware model's own latched region; the default model has only
    // the registers.
    if (!spc_model->echo_latched(&s->echo.start, &s->echo.bytes))
        s->echo = echo_region_of(s->dsp[ESA], s->dsp[EDL]);
    // The snapshot is reused, so an old overlap must be cleared; with FLG's echo-off bit set it
    // stays not found.
    s->overlap = echo_overlap();
    if (!(s->dsp[FLG] & FLG_ECHO_OFF)) {
        // Addresses wrap at 64K, as in find_echo_overlap: a region of $800 bytes from $FF00 goes
        // on at $0000 and ends at $06FF.
        for (uint32_t i = 0; i < s->echo.bytes; i++) {
            const uint16_t a = uint16_t(s->echo.start + i);
            exec_flags[a] = memsurface_data[memsurface_cell_offset(a)];
        }
        s->overlap = find_echo_overlap(s->echo, exec_flags, sample_marks);
    }
    // Converted from the output's sample rate to the clock of the key events, since
    // key_event_recent compares the two directly.
    s->heard = uint32_t(audio_samples_written.load() * SPC_INSTRUMENT_CLOCK_RATE / AUDIO_RATE);
}

void draw_right_column()
{
    if (current_view == VIEW_PANELS) {
        draw_panels();
        return;
    }
    // The line above the map still shows the mouse address and the PC.
    draw_status_panel();
    take_column_snapshot(&snap);
    // Renews the study budget before drawing: instrument_study_for spends it and returns null at
    // zero, so without this new instruments would stay unstudied.
    instruments_view_new_frame(1);
    clear_column();
    if (current_view == VIEW_VOICES) {
        draw_voices_view(snap);
    } else if (current_view == VIEW_SCOPES) {
        draw_scope_view();
    } else if (current_view == VIEW_CODE) {
        draw_code_view();
    } else if (current_view == VIEW_NOTES) {
        draw_notes_view(screen, note_lanes, snap.heard, KelVoiceOutputMask);
    } else {
        draw_instruments_view(snap);
        draw_instrument_outline(snap);
    }
}

bool column_view_click(int x, int y, int button)
{
    if (current_view == VIEW_PANELS || x < COLUMN_X || !screen || y > screen->h - 12)
        return false;
    if (button == SDL_BUTTON_WHEELUP || button == SDL_BUTTON_WHEELDOWN) {
        if (current_view == VIEW_INSTRUMENTS)
            column_view_step(button == SDL_BUTTON_WHEELUP ? -1 : 1);
        return true;
    }
    if (current_view == VIEW_CODE)
        return true;
    if (current_view == VIEW_SCOPES) {
        const int v = scope_voice_at(x, y);
        if (v >= 0)
            set_voice_mask(voice_mask_toggle(voice_mask(), v));
        return true;
    }
    if (current_view == VIEW_NOTES) {
        // A click on a lane mutes or unmutes its voice.
        const int v = (y - NOTES_LANE_Y) / NOTES_LANE_H;
        // Division rounds toward zero, so a y just above the lanes also gives v = 0; the test on y
        // keeps that from toggling voice 0.
        if (y >= NOTES_LANE_Y && v < 8)
            set_voice_mask(voice_mask_toggle(voice_mask(), v));
        return true;
    }
    if (current_view == VIEW_VOICES) {
        const int v = voices_view_voice_at(x, y);
        if (v >= 0)
            set_voice_mask(voice_mask_toggle(voice_mask(), v));
        return true;
    }
    // The row counts from the scrolled top and may lie past the list's end, as all ten visible
    // places answer; the count check drops those.
    const int row = instruments_view_row_at(x, y);
    if (row >= 0 && row < snap.instruments.count)
        instruments_view_select(row);
    return true;
}

void column_view_step(int delta)
{
    if (current_view != VIEW_INSTRUMENTS)
        return;
    instruments_view_step(delta, snap.instruments.count);
}

bool audition_selected(int note, std::string *what)
{
    // Null also when the frame's study budget ran out before this instrument was studied, so a
    // later try can succeed.
    const instrument_study *st = instrument_study_for(snap, instruments_view_selected());
    if (!st || st->pcm.empty()) {
        *what = "No instrument to audition";
        return false;
    }
    const uint16_t env = st->rec.envelope_count ? st->rec.envelopes[0] : 0x7F;
    // Without a base note, $1000 is taken as C4.
    const double base = st->base.found ? st->base.note : 60;
    const int pitch = audition_pitch(base, note);
    static const char *const names[12] = {"C", "C#", "D", "D#", "E", "F",
                                          "F#", "G", "G#", "A", "A#", "B"};
    // In MIDI numbering 60 is C4: note 69 gives 69 % 12 = 9, "A", and 69 / 12 - 1 = 4, so "A4".
    char name[16];
    snprintf(name, sizeof name, "%s%d", names[note % 12], note / 12 - 1);
    char buf[80];
    snprintf(buf, sizeof buf, "Audition %02X at %s%s (P $%04X), Esc: back", st->rec.srcn, name,
             st->base.found ? "" : " ($1000=C4)", pitch);
    *what = buf;
    if (!audition_start(st->pcm, st->loop_frame, env, pitch)) {
        *what = "No sound device to audition on";
        return false;
    }
    return true;
}

void write_current_instruments()
{
    static column_snapshot copy;
    std::vector<uint8_t> ram(0x10000);
    {
        // One lock covers the table and the RAM, so the addresses match the bytes. It is released
        // before the files are written, so slow disk work does not hold up the audio.
        audio_lock_guard lock(g_cfg_update_in_callback);
        copy.instruments.count = SpcInstruments.count;
        memcpy(copy.instruments.list, SpcInstruments.list,
               sizeof(SpcInstrument) * size_t(SpcInstruments.count));
        SPC_sample_ram_copy(ram.data());
    }
    const char *entry = g_cfg_playlist[g_cur_entry];
    const std::string dir = tune_side_file_name(entry, "-instruments");
    // Never the tune, nor the mask or the picture beside it.
    instrument_files files;
    files.input = entry;
    files.others = {mask_file_name(entry), tune_side_file_name(entry, ".png")};
    std::string failed, why;
    const std::string name = instruments_tune_name(entry);
    const bool ok = write_instruments(dir, name, copy.instruments, ram.data(), &files, &failed, &why);
    keep_instrument_files(dir, &files);
    if (ok) {
        printf("Writing %d instruments to '%s'\n", copy.instruments.count, dir.c_str());
        status_show("Instruments written: %d", copy.instruments.count);
        // And the SoundFont that plays the renderer's MIDI file of the tune.
        const std::string sf2 = dir + "/" + name + ".sf2";
        if (!write_soundfont_file(sf2, name,
                                  soundfont_voices_of(note_log_programs(), copy.instruments, ram.data()),
                                  &why))
            printf("Failed to write '%s': %s\n", sf2.c_str(), why.c_str());
    } else {
        printf("Failed to write instruments to '%s': %s\n", failed.c_str(), why.c_str());
        status_show("Cannot write instruments %s", file_name_part(failed.c_str()));
    }
    fflush(stdout);
}
