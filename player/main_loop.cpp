/*
 * Runs the play list from start-up to exit. player_main loads an entry, begin_tune resets the
 * state kept per tune, and run_main_loop handles events, keeps the sound supplied and draws until
 * the tune is left. The key, mouse and seek handlers answer with a tune_exit value: TUNE_PLAYING
 * keeps the loop going, and another value travels up to player_main, which picks the entry to load
 * next. In callback mode the page flags are shared with the audio thread and are read under its
 * lock.
 */
#include "player/main_loop.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "player/args.h"
#include "player/audio.h"
#include "player/audition.h"
#include "player/column_view.h"
#include "player/frame_pacing.h"
#include "player/geometry.h"
#include "player/keys.h"
#include "player/map_display.h"
#include "player/mask_file.h"
#include "tune/memsurface.h"
#include "player/note_log.h"
#include "player/panel.h"
#include "player/picture_file.h"
#include "player/playback.h"
#include "player/player.h"
#include "player/playlist.h"
#include "player/port_tool.h"
#include "player/quit_signals.h"
#include "player/scroller.h"
#include "player/seek_bar.h"
#include "player/status_line.h"
#include "player/video.h"
#include "player/voices.h"
#include "spc/spc.h"

// Columns count from 0 and are 8 pixels wide. The gaps between the ranges give CMD_NONE: a click
// at x = 100 is column 12 and pauses, one at x = 104 is column 13 and does nothing.
int bar_command(int column)
{
    if (column >= 1 && column <= 4)
        return CMD_QUIT;
    if (column >= 8 && column <= 12)
        return CMD_PAUSE;
    if (column >= 16 && column <= 22)
        return CMD_RESTART;
    if (column >= 26 && column <= 29)
        return CMD_PREV;
    if (column >= 33 && column <= 36)
        return CMD_NEXT;
    if (column >= 40 && column <= 49)
        return CMD_WRITE_MASK;
    return CMD_NONE;
}

// A point 5 pixels right of the map's corner and 7 below it gives (7 / 2) * 256 + 5 / 2 = 770, or
// 0x302. The bounds must be tested before dividing, since -1 / 2 is 0 and would pass for the first
// cell.
int map_address_at(int x, int y)
{
    if (x < MAP_LEFT || x > MAP_RIGHT || y < MAP_TOP || y > MAP_BOTTOM)
        return -1;
    // Each byte is a 2 x 2 cell; a row of the map is one 256-byte page.
    return ((y - MAP_TOP) / 2) * 256 + (x - MAP_LEFT) / 2;
}

// 1 pauses and 0 starts, as in SDL. Callers need no check of their own for running without sound.
static void pause_audio(int on)
{
    if (!g_cfg_nosound)
        SDL_PauseAudio(on);
}

void write_current_mask()
{
    {
        // In callback mode the page flags change under the audio thread.
        audio_lock_guard lock(g_cfg_update_in_callback);
        memsurface_build_mask(g_mask);
    }
    // Outside the lock, so that a slow disk does not hold up the audio callback.
    write_mask(g_mask);
}

static int run_command(int cmd)
{
    switch (cmd) {
    case CMD_QUIT:
        audition_stop();
        return TUNE_QUIT;
    case CMD_PAUSE:
        if (g_paused) {
            g_paused = 0;
            pause_audio(0);
            status_clear();
        } else {
            g_paused = 1;
            pause_audio(1);
            status_show("Paused");
        }
        return TUNE_PLAYING;
    case CMD_RESTART:
        // Leaving a tune pauses the device here, because begin_tune expects it paused and starts
        // it again.
        pause_audio(1);
        return TUNE_RESTART;
    case CMD_PREV:
        pause_audio(1);
        return TUNE_PREV;
    case CMD_NEXT:
        pause_audio(1);
        return TUNE_NEXT;
    case CMD_WRITE_MASK:
        write_current_mask();
        return TUNE_PLAYING;
    default:
        return TUNE_PLAYING;
    }
}

// A seek that failed: the tune can no longer be loaded.
static int seek_failed()
{
    printf("Cannot seek: %s can no longer be loaded\n", g_cfg_playlist[g_cur_entry]);
    pause_audio(1);
    return TUNE_RESTART; // reported and removed like any tune that fails to load
}

static int seek_to(int64_t frames)
{
    return playback_seek_to_frames(frames) ? TUNE_PLAYING : seek_failed();
}

static void say_at(const char *what, int64_t frames)
{
    // Tenths are cut, not rounded: 83.97 seconds shows as 1:23.9. The remainder is multiplied by
    // 10 before the division, which would otherwise give 0.
    const int64_t at = frames / AUDIO_RATE;
    status_show("%s %d:%02d.%d", what, int(at / 60), int(at % 60), int(frames % AUDIO_RATE * 10 / AUDIO_RATE));
}

// A drag on the seek bar: the last position asked for, sought once per pass
// of the main loop; -1 when none is pending.
static bool seek_dragging = false;
static int64_t seek_pending = -1;

static int seek_key(int seconds)
{
    if (!playback_seek(seconds))
        return seek_failed();
    // Taken from g_produced_frames after the seek, not worked out from the seconds asked for.
    const int64_t at = g_produced_frames / AUDIO_RATE;
    status_show("%s %d s: %d:%02d", seconds < 0 ? "Back" : "Forward", seconds < 0 ? -seconds : seconds,
                int(at / 60), int(at % 60));
    return TUNE_PLAYING;
}

// The audition's octave (C4 is middle C), kept across tunes.
static int audition_octave = 4;

// Keys of the instruments view's audition; true when the key was one.
static bool audition_key(SDLKey sym)
{
    // Tested before the view, so these two keys end an audition even after the column has moved to
    // another view. Otherwise they would quit or pause the player.
    if (audition_active() && (sym == SDLK_ESCAPE || sym == SDLK_SPACE)) {
        audition_stop();
        // A paused tune's device was started for the audition.
        if (g_paused)
            pause_audio(1);
        status_show("Back to the tune");
        return true;
    }
    if (column_view() != VIEW_INSTRUMENTS)
        return false;
    if (sym == SDLK_MINUS || sym == SDLK_EQUALS) {
        audition_octave += sym == SDLK_MINUS ? -1 : 1;
        // Holds the octave within 0 to 8, so the note numbers below run from 12 to 119.
        audition_octave = audition_octave < 0 ? 0 : audition_octave > 8 ? 8 : audition_octave;
        status_show("Audition octave %d", audition_octave);
        return true;
    }
    const int k = piano_semitone(sym);
    if (k < 0)
        return false;
    std::string what;
    // MIDI numbering: octave 4 with the N key (9) gives 12 * 5 + 9 = 69, the A above middle C.
    audition_selected(12 * (audition_octave + 1) + k, &what);
    status_show("%s", what.c_str());
    return true;
}

static int run_key(const SDL_KeyboardEvent &key)
{
    // The audition has first claim on a key: in the instruments view S plays a C sharp instead of
    // saving the picture.
    if (audition_key(key.keysym.sym))
        return TUNE_PLAYING;
    const key_action a = key_action_for(key.keysym.sym, key.keysym.mod);
    switch (a.kind) {
    case KEY_COMMAND: return run_command(a.arg);
    case KEY_TOGGLE_VOICE: set_voice_mask(voice_mask_toggle(voice_mask(), a.arg)); break;
    case KEY_SOLO_VOICE: set_voice_mask(voice_mask_solo(voice_mask(), a.arg)); break;
    case KEY_ALL_VOICES: set_voice_mask(0xFF); break;
    case KEY_SAVE_PICTURE: save_picture(); break;
    case KEY_SEEK: return seek_key(a.arg);
    case KEY_SEEK_START: {
        const int r = seek_to(0);
        if (r == TUNE_PLAYING)
            status_show("Start");
        return r;
    }
    case KEY_MARK_A:
        say_at("Loop from A", playback_mark_a());
        break;
    case KEY_MARK_B:
        // With a loop running this key just clears it. Otherwise playback_mark_b may refuse, and a
        // negative start then means that A was not marked.
        if (g_ab_loop.active()) {
            playback_clear_ab();
            status_show("A-B loop off");
        } else if (playback_mark_b()) {
            say_at("A-B loop to B", g_ab_loop.b);
        } else {
            status_show(g_ab_loop.a < 0 ? "Press A first, then B" : "B must come after A");
        }
        break;
    case KEY_TEMPO: status_show("Tempo %d %%", playback_step_tempo(a.arg)); break;
    case KEY_REPEAT: status_show("Repeat %s", playback_toggle_repeat() ? "on" : "off"); break;
    case KEY_CYCLE_VIEW: cycle_column_view(); break;
    case KEY_SELECT: column_view_step(a.arg); break;
    case KEY_WRITE_INSTRUMENTS: write_current_instruments(); break;
    case KEY_LOCK_DUMP:
        g_dump_locked = !g_dump_locked;
        // Set on unlocking too, so the dump jumps to the mouse address at once instead of at the
        // next motion.
        g_dump_addr = g_mouse_addr;
        break;
    default: break;
    }
    return TUNE_PLAYING;
}

int handle_event(const SDL_Event *ev)
{
    switch (ev->type) {
    case SDL_MOUSEMOTION: {
        // Only records the position; run_main_loop does the seek. The button state is tested as
        // well, so a release that never arrived cannot keep the drag alive.
        if (seek_dragging && (ev->motion.state & SDL_BUTTON(SDL_BUTTON_LEFT)))
            seek_pending = seek_bar_frames_at(ev->motion.x);
        int a = map_address_at(ev->motion.x, ev->motion.y);
        // Off the map the last address is kept, and the dump stays where it was.
        if (a >= 0) {
            g_mouse_addr = a;
            if (!g_dump_locked)
                g_dump_addr = a;
        }
        return TUNE_PLAYING;
    }
    case SDL_MOUSEBUTTONDOWN: {
        int x = ev->button.x, y = ev->button.y;
        int h = screen ? screen->h : WINDOW_HEIGHT;
        // The first area that matches takes the click, even if it ignores the button: a right
        // click on the seek bar goes no further. Order matters, because the port tool's test has
        // no right or bottom limit and so goes ahead of the command bar.
        if (map_address_at(x, y) >= 0) {
            g_dump_locked = !g_dump_locked;
        } else if (seek_bar_hit(x, y)) {
            if (ev->button.button == SDL_BUTTON_LEFT) {
                seek_dragging = true;
                // Drops an older drag position, which would otherwise override this seek later in
                // the same pass.
                seek_pending = -1;
                return seek_to(seek_bar_frames_at(x));
            }
        } else if (column_view_click(x, y, ev->button.button)) {
            // The voices or instruments view took it.
        } else if (x >= PORT_TOOL_X && y >= PORT_TOOL_Y) {
            port_tool_click(x, y, ev->button.button);
        } else if (y > h - 12 && y < h) {
            // The bar is the bottom 11 pixel rows, h - 11 to h - 1.
            return run_command(bar_command(x / 8));
        } else if (voice_row_at(x, y) >= 0 && ev->button.button != SDL_BUTTON_WHEELUP &&
                   ev->button.button != SDL_BUTTON_WHEELDOWN) {
            // SDL reports wheel turns as button presses here, so without the test above each notch
            // would toggle the voice.
            set_voice_mask(voice_mask_toggle(voice_mask(), voice_row_at(x, y)));
        }
        return TUNE_PLAYING;
    }
    case SDL_MOUSEBUTTONUP:
        // seek_pending is left alone, so the drag's last position is still sought after the
        // release.
        if (ev->button.button == SDL_BUTTON_LEFT)
            seek_dragging = false;
        return TUNE_PLAYING;
    case SDL_KEYDOWN:
        return run_key(ev->key);
    case SDL_QUIT:
        pause_audio(1);
        return TUNE_QUIT;
    default:
        return TUNE_PLAYING;
    }
}

// Resets what a tune start resets and starts the sound. The device is paused here.
static void begin_tune()
{
    audition_stop();
    memsurface_clear();
    // run_main_loop compares this count with the tune's end, so it has to start from zero for each
    // tune.
    audio_samples_written = 0;
    g_mouse_addr = 0;
    seek_dragging = false;
    seek_pending = -1;
    last_pc = 0xFFFFFFFF;
    playback_begin_tune();
    if (screen)
        draw_tune_screen();
    // The audio callback may run from here on, so the resets above must come first.
    pause_audio(0);
    // A pause does not carry over: restarting or changing tunes while paused starts playing.
    g_paused = 0;
}

static Uint32 prev_ticks;

static int run_main_loop()
{
    while (int64_t(audio_samples_written.load()) < playback_end_frames()) {
        // Checked on every pass, also without a window, where no events are polled.
        if (quit_signal_received()) {
            pause_audio(1);
            return TUNE_QUIT;
        }
        if (screen) {
            SDL_Event ev;
            while (SDL_PollEvent(&ev)) {
                int r = handle_event(&ev);
                // A tune change leaves the rest of the queue to the new tune.
                if (r != TUNE_PLAYING)
                    return r;
            }
            if (seek_pending >= 0) {
                const int64_t f = seek_pending;
                seek_pending = -1;
                // seek_to returns either TUNE_PLAYING or TUNE_RESTART, so the fixed value loses
                // nothing.
                if (seek_to(f) != TUNE_PLAYING)
                    return TUNE_RESTART;
            }
        }
        if (!playback_ab_check())
            return seek_failed();

        // Without sound a batch goes with each drawn frame.
        const bool draw = screen && frame_due();
        if (g_cfg_nosound) {
            // With no window there is no frame to wait for, and a batch runs on every pass.
            if (draw || !screen)
                run_nosound_batch();
        } else {
            // Also runs on passes that draw nothing, so the frame rate does not limit the supply
            // of sound.
            refill_audiobuf();
        }
        note_log_update();

        if (!draw)
            continue;

        // Read once and kept in prev_ticks, so the time spent drawing counts towards the next
        // scroller step. The unsigned difference stays right when the tick count wraps.
        Uint32 now = SDL_GetTicks();
        do_scroller(int(now - prev_ticks));
        draw_memory_map();
        draw_right_column();
        draw_seek_bar();
        draw_status_line_bar();
        // All zeros means the whole window.
        SDL_UpdateRect(screen, 0, 0, 0, 0);
        prev_ticks = now;
        frame_drawn();
        if (g_cfg_nice)
            SDL_Delay(100);
    }
    return TUNE_ENDED;
}

static int quit_player(int status = 0)
{
    // The device is paused and SDL shut down before SPC_close, so no audio callback can run once
    // the emulator is closed.
    pause_audio(1);
    SDL_Quit();
    SPC_close();
    return status;
}

// Every entry failed and was removed: nothing played, which is not success.
enum { STATUS_NOTHING_PLAYABLE = 2 };

int player_main(int argc, char **argv)
{
    // Messages reach a log when they happen, even through a pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    parse_args(argc, argv);
    if (g_cfg_num_files == 0) {
        printf("No files specified\n");
        return 1;
    }
    playlist_init();

    spc_buf_size = SPC_init(&spc_config);
    note_log_start();
    printf("spc buffer size: %d\n", spc_buf_size);

    init_sdl();
    quit_signals_install();
    // A null screen is normal with g_cfg_novideo; without it, the window could not be opened.
    if (!g_cfg_novideo && !screen) {
        // Everything else needs the window.
        SDL_Quit();
        return 1;
    }
    prev_ticks = SDL_GetTicks();
    frame_pacing_start(screen ? frame_display_refresh() : 0);
    if (!memsurface_alloc()) {
        printf("Out of memory\n");
        SDL_Quit();
        return 1;
    }

    // Folders are opened up before anything plays, so PREV and NEXT step
    // through their files like any others.
    playlist_expand_folders();
    // wrap is false for the first load and after a tune that played to its end, and true after a
    // restart, PREV or NEXT.
    bool played = false, wrap = false;
    for (;;) {
        // After the last playable tune the list is done.
        if (!playlist_load_current(wrap))
            return quit_player(played ? 0 : STATUS_NOTHING_PLAYABLE);
        played = true;
        wrap = true;
        begin_tune();

        switch (run_main_loop()) {
        case TUNE_ENDED:
            // Must come before g_cur_entry moves on, because write_mask names the file after the
            // current entry.
            if (g_cfg_autowritemask)
                write_current_mask();
            pause_audio(1);
            if (++g_cur_entry >= g_cfg_num_files)
                return quit_player();
            wrap = false;
            break;
        case TUNE_RESTART:
            // The index stays, so the same entry is loaded again. After a failed seek, that load
            // is where the entry gets reported and removed.
            break;
        case TUNE_PREV:
            // PREV and NEXT go round the list: with 3 entries, PREV from 0 gives 2 and NEXT from 2
            // gives 0. A tune that plays out at the end of the list quits instead.
            g_cur_entry = g_cur_entry == 0 ? g_cfg_num_files - 1 : g_cur_entry - 1;
            break;
        case TUNE_NEXT:
            g_cur_entry = g_cur_entry + 1 >= g_cfg_num_files ? 0 : g_cur_entry + 1;
            break;
        // Of the values run_main_loop returns, only TUNE_QUIT gets here.
        default:
            return quit_player();
        }
    }
}
