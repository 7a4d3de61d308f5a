// The instruments view: every source played since the tune started, one
// selected (Up/Down, a click) and outlined on the map, with its details.
#include <cstdio>
#include <string>
#include <vector>

#include "player/audio.h"
#include "player/args.h"
#include "player/audition.h"
#include "player/column_view.h"
#include "player/font.h"
#include "player/geometry.h"
#include "tune/instrument_export.h"
#include "player/player.h"

namespace {

enum {
    TITLE_Y = 42,
    HEADER_Y = 52,
    ROWS_Y = 62,
    ROW_H = 19, // two lines and a gap
    VISIBLE = INSTRUMENT_ROWS_VISIBLE,
    // The voices that played an instrument: eight places, a box for each
    // voice that did, a dot for one that did not.
    VOICES_X = PANEL_X + 18 * 8,
    VOICE_PLACE_W = 7,
    LINE_CHARS = (WINDOW_WIDTH - PANEL_X) / 8 - 1,
};

// Studies of this tune's instruments, made once each as they appear.
std::vector<instrument_study> studies;
std::vector<bool> studied;
uint32_t studies_loads = 0;
uint8_t ram_copy[0x10000];

int selected = 0;
int first_row = 0;
// Studies still allowed in this frame: each reads a sample and measures its
// period (up to some tens of ms), so a tune with many instruments fills its
// list over a few frames instead of holding one frame up.
int study_budget = 1;

void text(int x, int y, const std::string &t, Uint32 c)
{
    sdlfont_drawString(screen, x, y, t.c_str(), c);
}

void fill(int x, int y, int w, int h, Uint32 c)
{
    if (w <= 0 || h <= 0)
        return;
    SDL_Rect r = {Sint16(x), Sint16(y), Uint16(w), Uint16(h)};
    SDL_FillRect(screen, &r, c);
}

// Text broken at spaces into lines that fit the column; the y after them.
int wrapped(int y, const std::string &t, Uint32 c)
{
    size_t from = 0;
    while (from < t.size()) {
        size_t end = from + LINE_CHARS;
        if (end >= t.size()) {
            end = t.size();
        } else {
            const size_t sp = t.rfind(' ', end);
            if (sp != std::string::npos && sp > from)
                end = sp;
        }
        text(PANEL_X, y, t.substr(from, end - from), c);
        y += 9;
        from = end;
        while (from < t.size() && t[from] == ' ')
            from++;
    }
    return y;
}

void voice_places(int y, uint8_t voices, Uint32 c)
{
    for (int v = 0; v < 8; v++) {
        const int x = VOICES_X + v * VOICE_PLACE_W;
        if (voices & (1u << v))
            fill(x, y, 5, 7, c);
        else
            fill(x + 2, y + 5, 1, 1, color_screen_gray);
    }
}

// No study and the first row selected, for the tune of the given load.
void start_list(uint32_t loads)
{
    studies_loads = loads;
    studies.clear();
    studied.clear();
    selected = 0;
    first_row = 0;
}

void forget_if_new_tune(const column_snapshot &s)
{
    if (s.instruments.loads != studies_loads)
        start_list(s.instruments.loads);
}

// "A3 -2" for the note A3 less 2 cents.
std::string note_words(double note)
{
    char buf[16];
    KelNoteText(note, buf, sizeof buf);
    std::string t = buf;
    const size_t sign = t.find_last_of("+-");
    if (sign != std::string::npos && sign > 0)
        t.insert(sign, " ");
    return t;
}

std::string note_text(const instrument_study &st)
{
    if (!st.base.found)
        return "-";
    char buf[16];
    KelNoteText(st.base.note, buf, sizeof buf);
    return std::string(buf) + (st.doubts ? "?" : "");
}

} // namespace

const instrument_study *instrument_study_for(const column_snapshot &s, int index)
{
    forget_if_new_tune(s);
    if (index < 0 || index >= s.instruments.count)
        return nullptr;
    if (studies.size() < size_t(s.instruments.count)) {
        studies.resize(size_t(s.instruments.count));
        studied.resize(size_t(s.instruments.count), false);
    }
    if (!studied[size_t(index)]) {
        if (study_budget <= 0)
            return nullptr;
        study_budget--;
        {
            audio_lock_guard lock(g_cfg_update_in_callback);
            SPC_sample_ram_copy(ram_copy);
        }
        studies[size_t(index)] = study_instrument(s.instruments.list[index], ram_copy);
        studied[size_t(index)] = true;
    }
    // Voices and pitches keep growing after the study.
    studies[size_t(index)].rec = s.instruments.list[index];
    return &studies[size_t(index)];
}

void instruments_view_new_frame(int studies_allowed) { study_budget = studies_allowed; }

void instruments_view_forget() { start_list(0); }

int instruments_view_selected() { return selected; }

void instruments_view_select(int index)
{
    selected = index < 0 ? 0 : index;
}

void instruments_view_step(int delta, int count)
{
    if (count <= 0)
        return;
    selected += delta;
    if (selected < 0)
        selected = 0;
    if (selected >= count)
        selected = count - 1;
}

int instruments_view_row_at(int x, int y)
{
    if (x < COLUMN_X || y < ROWS_Y - 2 || y >= ROWS_Y - 2 + VISIBLE * ROW_H)
        return -1;
    return first_row + (y - (ROWS_Y - 2)) / ROW_H;
}

void draw_instruments_view(const column_snapshot &s)
{
    forget_if_new_tune(s);
    const int count = s.instruments.count;
    if (selected >= count)
        selected = count > 0 ? count - 1 : 0;
    // The selection stays in sight.
    if (selected < first_row)
        first_row = selected;
    if (selected >= first_row + VISIBLE)
        first_row = selected - VISIBLE + 1;

    char line[64];
    snprintf(line, sizeof line, "   - Instruments: %d%s -", count, s.instruments.full ? "+" : "");
    text(PANEL_X, TITLE_Y, line, color_screen_white);
    text(PANEL_X, HEADER_Y, "SR STRT LOOP BLKS VOICES 0-7", color_screen_gray);
    if (count == 0) {
        text(PANEL_X, ROWS_Y, "NONE PLAYED YET", color_screen_gray);
        return;
    }
    for (int row = 0; row < VISIBLE && first_row + row < count; row++) {
        const int i = first_row + row;
        const instrument_study *st = instrument_study_for(s, i);
        const SpcInstrument &r = s.instruments.list[i];
        const int y = ROWS_Y + row * ROW_H;
        const bool sel = i == selected;
        if (sel) {
            SDL_Rect bg = {COLUMN_X, Sint16(y - 2), Uint16(screen->w - COLUMN_X), ROW_H - 1};
            SDL_FillRect(screen, &bg, SDL_MapRGB(screen->format, 0, 0, 96));
        }
        const Uint32 c = sel ? color_screen_yellow : color_screen_white;
        char blocks[8] = "   .";
        if (st)
            snprintf(blocks, sizeof blocks, "%4u", st->extent.blocks);
        snprintf(line, sizeof line, "%02X %04X %04X %s", r.srcn, r.start, r.loop, blocks);
        text(PANEL_X, y, line, c);
        voice_places(y, r.voices, sel ? c : color_screen_cyan);
        snprintf(line, sizeof line, "   HEARD %6.2fS %s", double(r.first_heard) / SPC_INSTRUMENT_CLOCK_RATE,
                 st ? note_text(*st).c_str() : "...");
        text(PANEL_X, y + 8, line, sel ? c : color_screen_gray);
    }

    const instrument_study *st = instrument_study_for(s, selected);
    if (st)
        draw_instrument_detail(*st);
}

void draw_instrument_detail(const instrument_study &st)
{
    const SpcInstrument &r = st.rec;
    const Uint32 w = color_screen_white, g = color_screen_gray;
    char line[80];
    int y = INSTRUMENT_DETAIL_Y;
    fill(COLUMN_X, y - 4, screen->w - COLUMN_X, 1, g);
    snprintf(line, sizeof line, "SRC %02X $%04X-$%04X %u BYTES", r.srcn, r.start,
             unsigned(r.start + (st.extent.blocks - 1) * BRR_SAMPLE_BLOCK_BYTES + 8) & 0xFFFF,
             unsigned(st.bytes.size()));
    y = wrapped(y, line, w);
    if (st.loop_frame >= 0)
        snprintf(line, sizeof line, "LOOPS AT $%04X, VALUE %ld/%zu", r.loop, st.loop_frame,
                 st.pcm.size());
    else
        snprintf(line, sizeof line, "ONE-SHOT, %zu VALUES", st.pcm.size());
    wrapped(y, line, w);

    // The waveform: per column the lowest and highest value it covers, from
    // the last value of the column before, so that a short sample's values
    // join up; the loop's start a yellow line.
    const int n = int(st.pcm.size());
    const int mid = INSTRUMENT_WAVE_Y + INSTRUMENT_WAVE_H / 2;
    fill(INSTRUMENT_WAVE_X, mid, INSTRUMENT_WAVE_W, 1, SDL_MapRGB(screen->format, 48, 48, 48));
    for (int col = 0; col < INSTRUMENT_WAVE_W && n > 0; col++) {
        const int from = int(int64_t(col) * n / INSTRUMENT_WAVE_W);
        int to = int(int64_t(col + 1) * n / INSTRUMENT_WAVE_W);
        to = to > from ? to : from + 1;
        int lo = 32767, hi = -32768;
        for (int i = from > 0 ? from - 1 : 0; i < to && i < n; i++) {
            lo = st.pcm[size_t(i)] < lo ? st.pcm[size_t(i)] : lo;
            hi = st.pcm[size_t(i)] > hi ? st.pcm[size_t(i)] : hi;
        }
        const int half = INSTRUMENT_WAVE_H / 2 - 1;
        const int top = mid - hi * half / 32768, bottom = mid - lo * half / 32768;
        fill(INSTRUMENT_WAVE_X + col, top, 1, bottom - top + 1, color_screen_cyan);
    }
    if (st.loop_frame >= 0 && n > 0)
        fill(instrument_wave_x_of(st.loop_frame, n), INSTRUMENT_WAVE_Y, 1, INSTRUMENT_WAVE_H,
             color_screen_yellow);

    // The envelope: the first setting the tune gave it, drawn over a span
    // that shows its attack and decay.
    y = INSTRUMENT_WAVE_Y + INSTRUMENT_WAVE_H + 4;
    if (r.envelope_count) {
        const uint16_t e = r.envelopes[0];
        std::string words = envelope_words(e);
        if (r.envelope_count > 1 || r.more_envelopes)
            words += " (" + std::to_string(r.envelope_count - 1) + (r.more_envelopes ? "+" : "") +
                     " more settings)";
        y = wrapped(y, words, w);
        const double span = instrument_envelope_span_ms(e);
        const int top = y + 1, h = INSTRUMENT_ENV_H;
        // The span's length in words right of the curve.
        const int cw = INSTRUMENT_WAVE_W - 48;
        fill(INSTRUMENT_WAVE_X, top + h, cw, 1, SDL_MapRGB(screen->format, 48, 48, 48));
        int prev = -1;
        for (int col = 0; col < cw; col++) {
            const double level = envelope_level_at(e, span * col / cw);
            const int yy = top + h - int(level * h + 0.5);
            const int a = prev < 0 ? yy : prev < yy ? prev : yy, b = prev < 0 ? yy : prev > yy ? prev : yy;
            fill(INSTRUMENT_WAVE_X + col, a, 1, b - a + 1, color_screen_magenta);
            prev = yy;
        }
        snprintf(line, sizeof line, "%.1f S", span / 1000);
        text(INSTRUMENT_WAVE_X + INSTRUMENT_WAVE_W - 8 * int(strlen(line)), top + h - 8, line, g);
        y = top + h + 4;
    } else {
        text(PANEL_X, y, "NO ENVELOPE SEEN", g);
        y += 9;
    }

    if (st.base.found)
        snprintf(line, sizeof line, "BASE PERIOD %.1f HZ = %s", st.base.hz,
                 note_words(st.base.note).c_str());
    else
        snprintf(line, sizeof line, "BASE NOTE: NO PERIOD FOUND");
    y = wrapped(y, line, w);
    snprintf(line, sizeof line, "PITCHES PLAYED $%04X-$%04X", r.pitch_low == 0xFFFF ? 0 : r.pitch_low,
             r.pitch_high);
    y = wrapped(y, line, w);
    const std::string doubts = base_note_doubt_text(st.doubts);
    if (!doubts.empty())
        y = wrapped(y, "DOUBTFUL: " + doubts, color_screen_red);
    y += 4;
    y = wrapped(y, "AUDITION: Z-M PLAY C-B (S D G H J SHARPS), - AND = OCTAVE, ESC OR SPACE BACK",
                g);
}

int instrument_wave_x_of(long value, int count)
{
    return INSTRUMENT_WAVE_X + int(int64_t(value) * INSTRUMENT_WAVE_W / count);
}

double instrument_envelope_span_ms(uint16_t e)
{
    // Long enough for the attack and decay and as much again, within 0.5-4 s.
    double t = 500;
    while (t < 4000 && envelope_level_at(e, t) != envelope_level_at(e, t * 2))
        t *= 2;
    return t;
}

void draw_instrument_outline(const column_snapshot &s)
{
    const instrument_study *st = instrument_study_for(s, selected);
    if (!st)
        return;
    const uint16_t start = st->rec.start;
    const uint32_t n = uint32_t(st->bytes.size());
    auto inside = [&](int a) { return a >= 0 && a < 0x10000 && uint16_t(a - start) < n; };
    const Uint32 c = color_screen_yellow;
    // The outline lies on the neighbouring cells, which the next frame's map
    // covers again; at the map's edges it moves into the cell, so the frame
    // (drawn once per tune) is never touched.
    auto dot = [&](int x, int y, int w, int h) {
        x = x < MAP_LEFT ? MAP_LEFT : x + w - 1 > MAP_RIGHT ? MAP_RIGHT - w + 1 : x;
        y = y < MAP_TOP ? MAP_TOP : y + h - 1 > MAP_BOTTOM ? MAP_BOTTOM - h + 1 : y;
        SDL_Rect r = {Sint16(x), Sint16(y), Uint16(w), Uint16(h)};
        SDL_FillRect(screen, &r, c);
    };
    for (uint32_t i = 0; i < n; i++) {
        const int a = uint16_t(start + i);
        const int x = MAP_LEFT + 2 * (a & 0xFF), y = MAP_TOP + 2 * (a >> 8);
        // Edges where the neighbouring cell is not part of the sample.
        if ((a & 0xFF) == 0 || !inside(a - 1))
            dot(x - 1, y, 1, 2);
        if ((a & 0xFF) == 0xFF || !inside(a + 1))
            dot(x + 2, y, 1, 2);
        if (!inside(a - 256))
            dot(x, y - 1, 2, 1);
        if (!inside(a + 256))
            dot(x, y + 2, 2, 1);
    }
}
