// The notes view (a piano roll) in the right-hand column: eight lanes, one
// per voice, the last few seconds scrolling left, each note a bar at its
// pitch within the lane in its instrument's colour; voices left out of the
// output at half brightness.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "player/note_log.h"

enum {
    NOTES_SECONDS = 4,    // seconds across the lanes
    NOTES_TITLE_Y = 42,
    NOTES_LANE_Y = 54,
    NOTES_LANE_H = 66,
    NOTES_LABEL_X = 536,
    NOTES_ROLL_X = 572,   // the bars' area: from here
    NOTES_ROLL_W = 224,   // this wide, "now" at the right edge
    NOTES_BAR_H = 3,
    NOTES_MIN_SPAN = 12,  // semitones a lane shows at the least
};

// Colour of a source's bars (noise has its own) on surface s.
Uint32 notes_source_colour(SDL_Surface *s, int source, bool noise);

// Draws the view into s: lanes from note_lanes, now in 32 kHz samples since
// the load (the sound being heard), heard = the voices in the output.
void draw_notes_view(SDL_Surface *s, const note_lane lanes[8], uint64_t now, uint8_t heard);

// Where a note's bar lies as a whole, at its key: its rows and columns on
// the surface, given its lane's lowest and highest key; false when it is
// outside the window of time. Shared with the tests.
bool notes_bar_rect(const note_bar &b, int voice, uint64_t now, int low, int high, SDL_Rect *r);
// Whether any of a lane's notes lies in the window of time.
bool notes_lane_shows(const note_lane &lane, uint64_t now);
// The pieces of a note's bar: from the start and from each change of its
// pitch, at that pitch (key and bend); out has room for NOTE_BAR_BENDS + 1.
// Returns how many (0 outside the window of time).
int notes_bar_pieces(const note_bar &b, int voice, uint64_t now, int low, int high,
                     SDL_Rect *out);
// The keys a lane spans for the notes it shows at now.
void notes_lane_range(const note_lane &lane, uint64_t now, int *low, int *high);
