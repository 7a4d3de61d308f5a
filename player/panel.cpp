#include "player/panel.h"

#include <cstdio>
#include <cstring>

#include "apu/apu.h"
#include "player/args.h"
#include "player/audio.h"
#include "player/font.h"
#include "player/geometry.h"
#include "tune/memsurface.h"
#include "player/playback.h"
#include "player/player.h"
#include "player/playlist.h"
#include "player/voices.h"

void format_pc_line(char *out, size_t out_size, uint32_t pc)
{
    // "%04x" of 0xFFFFFFFF would give eight digits running into the mouse
    // address.
    if (pc == 0xFFFFFFFFu)
        snprintf(out, out_size, "PC: ----   ");
    else
        snprintf(out, out_size, "PC: $%04x  ", pc);
}

void format_clock_line(char *out, size_t out_size, int elapsed, int limit)
{
    snprintf(out, out_size, "Time....: %0d:%02d / %0d:%02d", elapsed / 60, elapsed % 60,
             limit / 60, limit % 60);
}

// Pitch $4000 (four times the sample rate) is the right end of the scale
// that starts at x = 554; higher values run past it.
int pitch_marker_x(int pitch, int window_width)
{
    return 554 + (window_width - 574) * pitch / 16384;
}

int level_bar_width(int value, int window_width)
{
    return value * (window_width - 574) / 255;
}

uint16_t dump_address(int dump_addr, int r, int j)
{
    return uint16_t(dump_addr + DUMP_BYTES_PER_LINE * r + j);
}

void dump_color(const uint8_t *cell_pixel, uint8_t rgb[3])
{
    for (int c = 0; c < 3; c++)
        rgb[c] = uint8_t(cell_pixel[c] / 2 + 127);
}

static const char *on_off(int v) { return v ? "On" : "Off"; }
static const char *yes_no(int v) { return v ? "Yes" : "No"; }

// What the hex dump last drew in each of its places, so that text which
// has not changed is not drawn again: most of the dump stays the same from
// one frame to the next. Forgotten when the window is cleared for a tune or
// the dump is drawn on another surface.
struct drawn_text {
    char text[8];
    Uint32 color;
};
static drawn_text dump_drawn[DUMP_LINES * (DUMP_BYTES_PER_LINE + 1)];
static SDL_Surface *dump_drawn_on = nullptr;
static void *dump_drawn_pixels = nullptr;

void draw_static_panel()
{
    // The window was just cleared: the dump is drawn afresh.
    dump_drawn_on = nullptr;
    static char line[1100];
    const Uint32 w = color_screen_white;
    sdlfont_drawString(screen, INFO_X, 420, "      - Info -", w);
    snprintf(line, sizeof line, "Filename: %s", g_real_filename ? g_real_filename : "");
    sdlfont_drawString(screen, INFO_X, 428, line, w);
    snprintf(line, sizeof line, "Title...: %s", best_tag_text(g_tag_full.title, g_tag.title));
    sdlfont_drawString(screen, INFO_X, 436, line, w);
    snprintf(line, sizeof line, "Game....: %s", best_tag_text(g_tag_full.game, g_tag.game));
    sdlfont_drawString(screen, INFO_X, 444, line, w);
    snprintf(line, sizeof line, "Dumper..: %s", best_tag_text(g_tag_full.dumper, g_tag.dumper));
    sdlfont_drawString(screen, INFO_X, 452, line, w);
    snprintf(line, sizeof line, "Comment.: %s",
             best_tag_text(g_tag_full.comment, g_tag.comment));
    sdlfont_drawString(screen, INFO_X, 460, line, w);
    // With hardware timing the tune's FLG/EON decide echo, and the
    // interpolation is the hardware's own.
    snprintf(line, sizeof line, "Echo....: %s",
             spc_config.accurate ? "by tune" : on_off(spc_config.echo));
    sdlfont_drawString(screen, INFO_X, 476, line, w);
    snprintf(line, sizeof line, "Interp. : %s",
             spc_config.accurate ? "hardware" : on_off(spc_config.interpolation));
    sdlfont_drawString(screen, INFO_X, 484, line, w);
    snprintf(line, sizeof line, "Autowrite mask.: %s", yes_no(g_cfg_autowritemask));
    sdlfont_drawString(screen, INFO_X, 492, line, w);
    snprintf(line, sizeof line, "Ignore tag time: %s", yes_no(g_cfg_ignoretagtime));
    sdlfont_drawString(screen, INFO_X, 500, line, w);
    snprintf(line, sizeof line, "Default time...: %d", g_cfg_defaultsongtime);
    sdlfont_drawString(screen, INFO_X, 508, line, w);
    sdlfont_drawString(screen, INFO_X, PORT_TOOL_Y, "     - Port tool -", w);
}

// What one frame of the panel shows of the emulated state, copied in one go
// so that the audio lock is held only for the copy, not for the drawing.
struct panel_snapshot {
    uint32_t pc;
    uint8_t dsp[128];
    uint8_t in_ports[4];
    uint8_t out_ports[4];
    uint8_t dump[DUMP_LINES * DUMP_BYTES_PER_LINE];
    uint8_t dump_rgb[DUMP_LINES * DUMP_BYTES_PER_LINE][3];
};

static panel_snapshot snap;

static void take_snapshot(int dump_addr)
{
    snap.pc = last_pc;
    memcpy(snap.dsp, APU.DSPRAM, sizeof snap.dsp);
    memcpy(snap.in_ports, IAPU.RAM + 0xF4, 4);
    memcpy(snap.out_ports, APU.OutPorts, 4);
    for (int r = 0; r < DUMP_LINES; r++)
        for (int j = 0; j < DUMP_BYTES_PER_LINE; j++) {
            uint16_t b = dump_address(dump_addr, r, j);
            int k = r * DUMP_BYTES_PER_LINE + j;
            snap.dump[k] = IAPU.RAM[b];
            dump_color(memsurface_data + memsurface_cell_offset(b), snap.dump_rgb[k]);
        }
}

// Room for one line of panel text.
enum { LINE_SIZE = 96 };

// Mouse address and program counter, on the line above the map.
static void draw_status_line()
{
    char line[LINE_SIZE];
    snprintf(line, sizeof line, "Addr mouse: $%04X", g_mouse_addr);
    sdlfont_drawString(screen, 200, 30, line, color_screen_white);
    format_pc_line(line, sizeof line, snap.pc);
    sdlfont_drawString(screen, 112, 30, line, color_screen_white);
}

// One row per voice with a marker at its pitch.
static void draw_pitch_panel(int width)
{
    char line[LINE_SIZE];
    const Uint32 w = color_screen_white;
    sdlfont_drawString(screen, PANEL_X, 42, "Voices pitchs:", w);
    SDL_Rect r = {PANEL_X, PITCH_Y, Uint16(width - PANEL_X), 64};
    SDL_FillRect(screen, &r, color_screen_black);
    for (int v = 0; v < 8; v++) {
        snprintf(line, sizeof line, "%d:", v);
        const Uint32 wv = voice_row_colour(screen, v, w);
        sdlfont_drawString(screen, PANEL_X, PITCH_Y + 8 * v, line, wv);
        int pitch = snap.dsp[v * 16 + 2] | snap.dsp[v * 16 + 3] << 8;
        SDL_Rect m = {Sint16(pitch_marker_x(pitch, width)), Sint16(53 + 8 * v), 5, 5};
        SDL_FillRect(screen, &m, wv);
    }
}

// One row per voice with bars for left and right volume and GAIN.
static void draw_volume_panel(int width)
{
    char line[LINE_SIZE];
    const Uint32 w = color_screen_white;
    sdlfont_drawString(screen, PANEL_X, 123, "Voices volumes:", w);
    sdlfont_drawString(screen, 664, 123, "Left", color_screen_yellow);
    sdlfont_drawString(screen, 700, 123, "Right", color_screen_cyan);
    sdlfont_drawString(screen, 744, 123, "Gain", color_screen_magenta);
    SDL_Rect r = {PANEL_X, VOLUME_Y, Uint16(width - PANEL_X), 80};
    SDL_FillRect(screen, &r, color_screen_black);
    for (int v = 0; v < 8; v++) {
        snprintf(line, sizeof line, "%d:", v);
        sdlfont_drawString(screen, PANEL_X, VOLUME_Y + 10 * v, line, voice_row_colour(screen, v, w));
        static const int reg[3] = {0, 1, 7};
        const Uint32 colour[3] = {color_screen_yellow, color_screen_cyan, color_screen_magenta};
        for (int k = 0; k < 3; k++) {
            SDL_Rect bar = {554, Sint16(VOLUME_Y + 10 * v + 3 * k),
                            Uint16(level_bar_width(snap.dsp[v * 16 + reg[k]], width)), 2};
            SDL_FillRect(screen, &bar, voice_row_colour(screen, v, colour[k]));
        }
    }
}

// The bytes from dump_addr on, each in a pale version of its map colour.
static void draw_text_once(int place, int x, int y, const char *text, Uint32 color)
{
    drawn_text &d = dump_drawn[place];
    if (d.color == color && strcmp(d.text, text) == 0)
        return;
    sdlfont_drawString(screen, x, y, text, color);
    snprintf(d.text, sizeof d.text, "%s", text);
    d.color = color;
}

static void draw_hex_dump(int dump_addr)
{
    char line[LINE_SIZE];
    const Uint32 w = color_screen_white;
    if (dump_drawn_on != screen || dump_drawn_pixels != screen->pixels) {
        memset(dump_drawn, 0, sizeof dump_drawn);
        dump_drawn_on = screen;
        dump_drawn_pixels = screen->pixels;
    }
    sdlfont_drawString(screen, PANEL_X, 220, "  - Mouseover Hexdump -", w);
    sdlfont_drawString(screen, 728, 220, g_dump_locked ? "locked" : "      ", color_screen_red);
    for (int row = 0; row < DUMP_LINES; row++) {
        int y = DUMP_Y + 9 * row;
        int place = row * (DUMP_BYTES_PER_LINE + 1);
        snprintf(line, sizeof line, "%04X: ", dump_address(dump_addr, row, 0));
        draw_text_once(place++, PANEL_X, y, line, w);
        for (int j = 0; j < DUMP_BYTES_PER_LINE; j++) {
            int k = row * DUMP_BYTES_PER_LINE + j;
            const uint8_t *c = snap.dump_rgb[k];
            snprintf(line, sizeof line, "%02X ", snap.dump[k]);
            draw_text_once(place++, 584 + 20 * j, y, line,
                           SDL_MapRGB(screen->format, c[0], c[1], c[2]));
        }
    }
}

// The port tool's rows: the input ports with their buttons, the outputs.
static void draw_port_rows()
{
    char line[LINE_SIZE];
    const Uint32 w = color_screen_white;
    sdlfont_drawString(screen, INFO_X, APU_ROW_Y, " APU:", w);
    sdlfont_drawString(screen, INFO_X, SNES_ROW_Y, "SNES:", w);
    const uint8_t *in = snap.in_ports, *out = snap.out_ports;
    snprintf(line, sizeof line, " +%02X- +%02X- +%02X- +%02X-", in[0], in[1], in[2], in[3]);
    sdlfont_drawString(screen, PORT_TOOL_X, APU_ROW_Y, line, w);
    snprintf(line, sizeof line, "  %02X   %02X   %02X   %02X", out[0], out[1], out[2], out[3]);
    sdlfont_drawString(screen, PORT_TOOL_X, SNES_ROW_Y, line, w);
}

static void draw_clock()
{
    char line[LINE_SIZE];
    int elapsed = int(audio_samples_written.load() / AUDIO_RATE);
    format_clock_line(line, sizeof line, elapsed, int(playback_shown_limit()));
    sdlfont_drawString(screen, INFO_X, CLOCK_Y, line, color_screen_white);
}

void draw_panels()
{
    const int width = screen->w;
    const int dump_addr = g_dump_addr;

    {
        audio_lock_guard lock(g_cfg_update_in_callback);
        take_snapshot(dump_addr);
    }

    draw_status_line();
    draw_pitch_panel(width);
    draw_volume_panel(width);
    draw_hex_dump(dump_addr);
    draw_port_rows();
    draw_clock();
}

void draw_status_panel()
{
    {
        audio_lock_guard lock(g_cfg_update_in_callback);
        snap.pc = last_pc;
    }
    draw_status_line();
}
