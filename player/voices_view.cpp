// The voices view: per voice its source, pitch and note, flags, envelope
// and levels, with key-on and key-off marks; below, the echo and the
// global registers.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "apu/registers.h"
#include "player/column_view.h"
#include "player/font.h"
#include "player/geometry.h"
#include "tune/instrument_export.h"
#include "player/player.h"
#include "player/voices.h"

using namespace dspreg;

namespace {

// Window pixels. Eight blocks of 30 from 54 end at 294, and the globals start 4 below that, at
// 298. The ENV bar ends at PANEL_X + 112, which leaves 16 pixels before the OUT label.
enum {
    TITLE_Y = 42,
    BLOCK_Y = 54,
    BLOCK_H = 30,
    GLOBAL_Y = BLOCK_Y + 8 * BLOCK_H + 4,
    ENV_BAR_X = PANEL_X + 32,
    ENV_BAR_W = 80,
    OUT_LABEL_X = PANEL_X + 128,
    OUT_BAR_X = OUT_LABEL_X + 32,
    OUT_BAR_W = 96,
    KEY_OFF_X = PANEL_X + 26 * 8,
};

void text(int x, int y, const std::string &t, Uint32 c)
{
    sdlfont_drawString(screen, x, y, t.c_str(), c);
}

// w must not be negative: the cast to Uint16 would turn -1 into a width of 65535.
void bar(int x, int y, int w, Uint32 c)
{
    SDL_Rect r = {Sint16(x), Sint16(y), Uint16(w), 5};
    SDL_FillRect(screen, &r, c);
}

// Works the note out from the instrument's base note and the voice's pitch. Gives "-" when the
// instrument has no study or no base note was found, and at pitch 0, where the sample does not
// advance. A "?" marks a study with doubts.
std::string sounding_note(const column_snapshot &s, int v, int pitch)
{
    const instrument_study *st = instrument_study_for(s, s.keys[v].instrument);
    if (!st || !st->base.found || pitch == 0)
        return "-";
    char buf[16];
    KelNoteText(KelSoundingNote(st->base.note, pitch), buf, sizeof buf);
    std::string t = buf;
    if (st->doubts)
        t += "?";
    return t;
}

void draw_voice(const column_snapshot &s, int v)
{
    const uint8_t *regs = s.dsp + v * VOICE_STRIDE;
    const int y = BLOCK_Y + v * BLOCK_H;
    const uint8_t bit = uint8_t(1u << v);
    // Every colour in the block goes through voice_row_colour, so a muted voice dims as a whole,
    // its flash and bars included.
    const Uint32 white = voice_row_colour(screen, v, color_screen_white);
    const Uint32 gray = voice_row_colour(screen, v, color_screen_gray);
    // The pitch is split over two registers, and the mask drops the unused top bits of PH. PH $10
    // with PL $00 gives $1000, which plays the sample at its own rate.
    const int pitch = (regs[PH] << 8 | regs[PL]) & PITCH_MASK;
    char line[64];

    // While a note starts, a strip beside the block and the voice number
    // light up.
    char digit[2] = {char('0' + v), 0};
    if (key_event_recent(s.keys[v].on, s.heard)) {
        const Uint32 flash = voice_row_colour(screen, v, color_screen_yellow);
        SDL_Rect r = {COLUMN_X, Sint16(y - 1), 4, 25};
        SDL_FillRect(screen, &r, flash);
        sdlfont_drawString(screen, PANEL_X, y, digit, flash);
    } else {
        sdlfont_drawString(screen, PANEL_X, y, digit, white);
    }
    // The padded note makes this 17 characters, from column 2 to column 18, clear of the flags
    // that start at column 21.
    snprintf(line, sizeof line, "S%02X P%04X %-7s", regs[SRCN], pitch,
             sounding_note(s, v, pitch).c_str());
    text(PANEL_X + 16, y, line, white);
    // These three registers hold one bit per voice. Voice 0 never shows M, because pitch
    // modulation takes the output of the voice before it.
    const bool flags[3] = {(s.dsp[EON] & bit) != 0, (s.dsp[NON] & bit) != 0,
                           v > 0 && (s.dsp[PMON] & bit) != 0};
    const char *names = "ENM";
    for (int k = 0; k < 3; k++) {
        char f[2] = {flags[k] ? names[k] : '.', 0};
        sdlfont_drawString(screen, PANEL_X + (21 + k) * 8, y, f,
                           flags[k] ? voice_row_colour(screen, v, color_screen_cyan) : gray);
    }
    if (key_event_recent(s.keys[v].off, s.heard))
        text(KEY_OFF_X, y, "OFF", voice_row_colour(screen, v, color_screen_red));

    text(PANEL_X + 16, y + 8, envelope_registers_text(regs[ADSR1], regs[ADSR2], regs[GAIN]), gray);

    text(PANEL_X + 4, y + 17, "ENV", gray);
    // Held to 0..127 so that the bar stays within ENV_BAR_W: a level of 64 gives 64 * 80 / 127 =
    // 40 pixels.
    const int env = s.envx[v] < 0 ? 0 : s.envx[v] > 127 ? 127 : s.envx[v];
    bar(ENV_BAR_X, y + 18, env * ENV_BAR_W / 127, voice_row_colour(screen, v, color_screen_magenta));
    text(OUT_LABEL_X, y + 17, "OUT", gray);
    // The bar shows magnitude, whatever the sign. A sample of -32768 has magnitude 32768, one more
    // than full scale, hence the limit; 16384 gives 48 of the 96 pixels.
    const int out = std::abs(s.out[v]) > 32767 ? 32767 : std::abs(s.out[v]);
    bar(OUT_BAR_X, y + 18, out * OUT_BAR_W / 32767, voice_row_colour(screen, v, color_screen_cyan));
}

void draw_globals(const column_snapshot &s)
{
    const uint8_t *d = s.dsp;
    const Uint32 w = color_screen_white;
    char line[64];
    int y = GLOBAL_Y;
    // Volumes are signed bytes, so $E0 reads as -32, a level with its phase inverted. Without the
    // casts it would show as 224.
    snprintf(line, sizeof line, "MAIN VOL L %4d R %4d", int8_t(d[MVOLL]), int8_t(d[MVOLR]));
    text(PANEL_X, y, line, w);
    snprintf(line, sizeof line, "ECHO VOL L %4d R %4d FB %4d", int8_t(d[EVOLL]), int8_t(d[EVOLR]),
             int8_t(d[EFB]));
    text(PANEL_X, y += 8, line, w);
    // From the region in use (in --accurate the DSP's latched length).
    snprintf(line, sizeof line, "DELAY %3dMS %5u BYTES", echo_delay_ms(s.echo), s.echo.bytes);
    text(PANEL_X, y += 8, line, w);
    snprintf(line, sizeof line, "ESA $%04X END $%04X", s.echo.start, s.echo.last());
    text(PANEL_X, y += 8, line, w);
    // The register holds only the page of the sample directory: $3C stands for address $3C00.
    snprintf(line, sizeof line, "DIR $%04X", d[DIR] << 8);
    text(PANEL_X, y += 8, line, w);
    snprintf(line, sizeof line, "FLG $%02X %s", d[FLG], flg_text(d[FLG]).c_str());
    text(PANEL_X, y += 8, line, w);
    snprintf(line, sizeof line, "NOISE %dHZ", noise_rate_hz(d[FLG]));
    text(PANEL_X, y += 8, line, w);
    std::string fir = "FIR";
    for (int t = 0; t < 8; t++) {
        // The eight filter taps are spread over the register map, one in each voice's row, so tap
        // t is read as field FIR of voice t.
        snprintf(line, sizeof line, " %02X", d[voice(t, FIR)]);
        fir += line;
    }
    text(PANEL_X, y += 8, fir, w);
    if (s.overlap.found)
        text(PANEL_X, y += 12, echo_overlap_text(s.overlap), color_screen_red);
}

} // namespace

int voices_view_voice_at(int x, int y)
{
    if (x < COLUMN_X || y < BLOCK_Y - 1 || y >= BLOCK_Y + 8 * BLOCK_H)
        return -1;
    return (y - (BLOCK_Y - 1)) / BLOCK_H;
}

void draw_voices_view(const column_snapshot &s)
{
    text(PANEL_X, TITLE_Y, s.accurate ? "  - Voices (hardware DSP) -" : "        - Voices -",
         color_screen_white);
    // Blocks and globals do not overlap: voice 7 starts at 264 and its bars end above 298.
    for (int v = 0; v < VOICE_COUNT; v++)
        draw_voice(s, v);
    draw_globals(s);
}
