// The right-hand column (x >= COLUMN_X): the information panels, or the
// voice inspector, or the instruments the tune has played, or the notes. Tab cycles
// through them; the map, the page strip and the command bar stay as they are.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <string>

#include "player/inspector_text.h"
#include "spc/spc_instruments.h"

enum { COLUMN_X = 530 };

enum column_view_kind {
    VIEW_PANELS,
    VIEW_VOICES,
    VIEW_INSTRUMENTS,
    VIEW_NOTES,
    VIEW_CODE,
    VIEW_SCOPES,
};

// The view shown now, and the next one in the cycle.
int column_view();
void cycle_column_view();
// Back to the panels (a new window, or tests).
void reset_column_view();

// Draws the column's view for this frame (the panels draw as they always
// do), and the selected instrument's outline on the map.
void draw_right_column();

// A click at (x, y) that the view takes: true when it did something with
// it. The panels view takes none.
bool column_view_click(int x, int y, int button);
// Up/Down in the instruments view.
void column_view_step(int delta);

// Auditions the selected instrument at note (MIDI numbering); false, with
// why, when there is none to play. *what names what plays.
bool audition_selected(int note, std::string *what);

// Writes the instruments heard so far into <tune>-instruments/ and says so
// on standard output, as the mask does.
void write_current_instruments();

// What the views show of the emulated state, copied under the audio lock.
struct column_snapshot {
    bool accurate;
    uint8_t dsp[128];
    int envx[8];   // 0..127
    int out[8];    // voice output before volume, -32768..32767
    SpcVoiceKeys keys[8];
    SpcInstrumentTable instruments;
    echo_region echo;
    echo_overlap overlap;
    uint32_t heard; // record clock of the sound coming out now
};
// Fills s from the emulation (takes the audio lock when needed).
void take_column_snapshot(column_snapshot *s);

// Whether any of the times (SPC_KEY_EVENTS_KEPT of them) lies in the
// 100 ms up to heard.
bool key_event_recent(const uint32_t *times, uint32_t heard);

// Drawing of each view, from a snapshot, into screen.
void draw_voices_view(const column_snapshot &s);
void draw_instruments_view(const column_snapshot &s);
// The voice whose block in the voices view is at (x, y), or -1.
int voices_view_voice_at(int x, int y);
// The instrument row at (x, y) in the instruments view, or -1.
int instruments_view_row_at(int x, int y);
void instruments_view_select(int index);
int instruments_view_selected();
void instruments_view_step(int delta, int count);
void draw_instrument_outline(const column_snapshot &s);
// How many instruments may be studied in the frame about to be drawn.
void instruments_view_new_frame(int studies_allowed);
// Forgets the studies and the selection (a test's fresh start).
void instruments_view_forget();

struct instrument_study;
// The instruments view: the list's rows, then the selected instrument's
// detail (its waveform with the loop marked, its envelope drawn, its base
// note and doubts in words, the audition keys).
enum {
    INSTRUMENT_ROWS_VISIBLE = 10,
    INSTRUMENT_DETAIL_Y = 62 + 10 * 19 + 6,
    INSTRUMENT_WAVE_X = 536,
    INSTRUMENT_WAVE_W = 260,
    INSTRUMENT_WAVE_Y = INSTRUMENT_DETAIL_Y + 20,
    INSTRUMENT_WAVE_H = 64,
    INSTRUMENT_ENV_H = 40,
};
void draw_instrument_detail(const instrument_study &st);
// The waveform's column of value (of count values).
int instrument_wave_x_of(long value, int count);
// The time the envelope curve spans.
double instrument_envelope_span_ms(uint16_t envelope);
// The study of instrument index of the snapshot's table (its sample read
// and its base note measured the first time it is asked for), or null.
const instrument_study *instrument_study_for(const column_snapshot &s, int index);
