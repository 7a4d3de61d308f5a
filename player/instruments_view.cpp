// The instruments view: every source played since the tune started, one
// selected (Up/Down, a click) and outlined on the map, with its details.
#include <cstdio>
#include <string>
#include <vector>

#include "player/audio.h"
#include "player/args.h"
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
    ROW_H = 16,
    DETAIL_Y = 550,
    VISIBLE = (DETAIL_Y - 4 - ROWS_Y) / ROW_H,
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
    text(PANEL_X, HEADER_Y, "SR STRT LOOP BLKS VOICES", color_screen_gray);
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
            SDL_Rect bg = {COLUMN_X, Sint16(y - 2), Uint16(screen->w - COLUMN_X), ROW_H};
            SDL_FillRect(screen, &bg, SDL_MapRGB(screen->format, 0, 0, 96));
        }
        const Uint32 c = sel ? color_screen_yellow : color_screen_white;
        char blocks[8] = "   .";
        if (st)
            snprintf(blocks, sizeof blocks, "%4u", st->extent.blocks);
        snprintf(line, sizeof line, "%02X %04X %04X %s %s", r.srcn, r.start, r.loop, blocks,
                 voice_digits(r.voices).c_str());
        text(PANEL_X, y, line, c);
        snprintf(line, sizeof line, "   HEARD %6.2fS %s", double(r.first_heard) / SPC_INSTRUMENT_CLOCK_RATE,
                 st ? note_text(*st).c_str() : "...");
        text(PANEL_X, y + 8, line, sel ? c : color_screen_gray);
    }

    const instrument_study *st = instrument_study_for(s, selected);
    if (!st)
        return;
    const SpcInstrument &r = st->rec;
    int y = DETAIL_Y;
    snprintf(line, sizeof line, "END $%04X %5u BYTES %s",
             unsigned(r.start + (st->extent.blocks - 1) * BRR_SAMPLE_BLOCK_BYTES) & 0xFFFF,
             unsigned(st->bytes.size()), st->extent.loops ? "LOOPS" : "ONE-SHOT");
    text(PANEL_X, y, line, color_screen_white);
    snprintf(line, sizeof line, "PITCH $%04X-$%04X", r.pitch_low == 0xFFFF ? 0 : r.pitch_low,
             r.pitch_high);
    text(PANEL_X, y += 8, line, color_screen_white);
    std::string env = r.envelope_count ? envelope_text(r.envelopes[0]) : "-";
    if (r.envelope_count > 1 || r.more_envelopes)
        env += " +" + std::to_string(r.envelope_count - 1) + (r.more_envelopes ? "+" : "");
    if (st->base.found) {
        snprintf(line, sizeof line, " %.1fHZ", st->base.hz);
        env += line;
    }
    text(PANEL_X, y += 8, env, color_screen_white);
    const std::string doubts = base_note_doubt_text(st->doubts);
    if (!doubts.empty())
        text(PANEL_X, y += 8, "DOUBTFUL: " + doubts, color_screen_red);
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
