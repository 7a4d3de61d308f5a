/*
 * Draws each voice's notes as bars over a window of time that ends at now. The notes in the window
 * set the lane's range of keys, the range gives each pitch its row, and each bar is cut into
 * pieces where its pitch changes. in_window decides for the range and the bars alike, so a bar is
 * drawn only if its key counted for the range. No state is kept between calls, and nothing here
 * erases what the surface already shows.
 */
#include "player/notes_view.h"

#include <cstdio>
#include <string>

#include "player/font.h"
#include "player/player.h"
#include "spc/spc_notes.h"

namespace {

// 4 seconds at 32000 samples each: 128000.
constexpr uint64_t WINDOW_SAMPLES = uint64_t(NOTES_SECONDS) * 32000;

// Twelve bright hues; neighbouring source numbers land apart.
const Uint8 palette[12][3] = {
    {255, 96, 96},  {96, 200, 255}, {255, 220, 64}, {128, 255, 128}, {255, 128, 255},
    {255, 160, 64}, {96, 255, 224}, {192, 160, 255}, {220, 255, 96}, {255, 96, 176},
    {96, 144, 255}, {200, 200, 200},
};

// c is already packed for the surface, so it is split into channels before halving; halving the
// packed value would shift bits from one channel into the next.
Uint32 dim(SDL_Surface *s, Uint32 c, bool half)
{
    if (!half)
        return c;
    Uint8 r, g, b;
    SDL_GetRGB(c, s->format, &r, &g, &b);
    return SDL_MapRGB(s->format, r / 2, g / 2, b / 2);
}

// The earliest time the roll shows.
uint64_t window_from(uint64_t now) { return now > WINDOW_SAMPLES ? now - WINDOW_SAMPLES : 0; }

// A note that ended exactly at the left edge is out, one that starts exactly at now is in. Notes
// starting after now stay out until the sound being heard reaches them.
bool in_window(const note_bar &b, uint64_t now)
{
    return b.start <= now && (b.end == NOTE_STILL_SOUNDING || b.end > window_from(now));
}

// Column of time t in the roll (held within the window): time runs left to
// right, now at the right edge.
int roll_x(uint64_t t, uint64_t now)
{
    const uint64_t from = window_from(now);
    if (t < from)
        t = from;
    if (t > now)
        t = now;
    // The window is added before now is subtracted, which keeps the unsigned sum from wrapping
    // early in a tune. With now = 32000, t = 0 gives 96000 * 224 / 128000 = 168, so column 740,
    // and t = now gives column 796.
    return NOTES_ROLL_X + int((t + WINDOW_SAMPLES - now) * NOTES_ROLL_W / WINDOW_SAMPLES);
}

int lane_top(int voice) { return NOTES_LANE_Y + voice * NOTES_LANE_H; }

} // namespace

Uint32 notes_source_colour(SDL_Surface *s, int source, bool noise)
{
    if (noise)
        return SDL_MapRGB(s->format, 255, 255, 255);
    // 5 and 12 share no factor, so twelve sources in a row get twelve different hues: sources 0,
    // 1, 2 take entries 0, 5, 10, and source 12 is back at 0.
    const Uint8 *c = palette[(source * 5) % 12];
    return SDL_MapRGB(s->format, c[0], c[1], c[2]);
}

bool notes_lane_shows(const note_lane &lane, uint64_t now)
{
    for (int i = 0; i < lane.count; i++)
        if (in_window(note_lane_bar(lane, i), now))
            return true;
    return false;
}

void notes_lane_range(const note_lane &lane, uint64_t now, int *low, int *high)
{
    // Starting values outside the MIDI keys 0 to 127, so the first visible note replaces both. hi
    // still below 0 after the loop means that no note is visible, and the lane centres on key 60.
    int lo = 128, hi = -1;
    for (int i = 0; i < lane.count; i++) {
        const note_bar &b = note_lane_bar(lane, i);
        if (!in_window(b, now))
            continue;
        lo = b.key < lo ? b.key : lo;
        hi = b.key > hi ? b.key : hi;
    }
    if (hi < 0) {
        lo = 60;
        hi = 60;
    }
    // At least an octave, centred on what plays.
    if (hi - lo < NOTES_MIN_SPAN) {
        // Keys 60 to 64 have the middle 62 and become 56 to 68. The widening also keeps high above
        // low, which the division in pitch_y needs.
        const int mid = (lo + hi) / 2;
        lo = mid - NOTES_MIN_SPAN / 2;
        hi = lo + NOTES_MIN_SPAN;
    }
    *low = lo;
    *high = hi;
}

namespace {

// Row of a pitch (fractional key) within voice v's lane.
int pitch_y(int voice, double pitch, int low, int high)
{
    // 66 - 4 - 3 leaves 59 rows of travel. In the range 56 to 68, key 62 is 30 rows up after
    // rounding, 31 below the lane's top. Pitches bent past the range are held at its edge, so a
    // bar stays in its own lane.
    const int room = NOTES_LANE_H - 4 - NOTES_BAR_H;
    if (pitch < low)
        pitch = low;
    if (pitch > high)
        pitch = high;
    return lane_top(voice) + 2 + room - int((pitch - low) * room / (high - low) + 0.5);
}

} // namespace

int notes_bar_pieces(const note_bar &b, int voice, uint64_t now, int low, int high,
                     SDL_Rect *out)
{
    SDL_Rect whole;
    if (!notes_bar_rect(b, voice, now, low, high, &whole))
        return 0;
    // From each change of pitch to the next, the bar lies at that pitch.
    int n = 0, x = whole.x;
    double pitch = b.key + b.bend;
    for (int i = 0; i <= b.bends && i <= NOTE_BAR_BENDS; i++) {
        const int x1 = i < b.bends ? roll_x(b.bend_time[i], now) : whole.x + whole.w;
        // A change in the column already reached, or before the left edge, adds no piece and only
        // sets the pitch for the next one. The second condition gives a note too short for any
        // column its single pixel.
        if (x1 > x || (i == b.bends && n == 0)) {
            SDL_Rect &r = out[n++];
            r.x = Sint16(x);
            r.y = Sint16(pitch_y(voice, pitch, low, high));
            r.w = Uint16(x1 - x < 1 ? 1 : x1 - x);
            r.h = NOTES_BAR_H;
            x = x1;
        }
        if (i < b.bends)
            pitch = b.key + b.bend_to[i];
    }
    return n;
}

bool notes_bar_rect(const note_bar &b, int voice, uint64_t now, int low, int high, SDL_Rect *r)
{
    if (!in_window(b, now) || high <= low)
        return false;
    const uint64_t end = b.end == NOTE_STILL_SOUNDING ? now : b.end;
    // roll_x holds both ends within the window, so a note begun earlier starts at the left edge.
    const int x0 = roll_x(b.start, now), x1 = roll_x(end, now);
    const int y = pitch_y(voice, b.key, low, high);
    r->x = Sint16(x0);
    r->y = Sint16(y);
    r->w = Uint16(x1 - x0 < 1 ? 1 : x1 - x0);
    r->h = NOTES_BAR_H;
    return true;
}

void draw_notes_view(SDL_Surface *s, const note_lane lanes[8], uint64_t now, uint8_t heard)
{
    const Uint32 white = SDL_MapRGB(s->format, 255, 255, 255);
    const Uint32 gray = SDL_MapRGB(s->format, 128, 128, 128);
    const Uint32 line = SDL_MapRGB(s->format, 48, 48, 48);
    const Uint32 label = SDL_MapRGB(s->format, 200, 200, 200);
    char buf[32];
    snprintf(buf, sizeof buf, "NOTES, LAST %d S", NOTES_SECONDS);
    sdlfont_drawString(s, NOTES_LABEL_X, NOTES_TITLE_Y, buf, white);
    for (int v = 0; v < 8; v++) {
        const note_lane &lane = lanes[v];
        // Voice v is bit v, so heard = $FE dims the text and bars of voice 0 alone.
        const bool half = !((heard >> v) & 1);
        const int top = lane_top(v);
        SDL_Rect sep = {Sint16(NOTES_LABEL_X), Sint16(top + NOTES_LANE_H - 1),
                        Uint16(NOTES_ROLL_X + NOTES_ROLL_W - NOTES_LABEL_X), 1};
        SDL_FillRect(s, &sep, line);
        snprintf(buf, sizeof buf, "V%d", v);
        sdlfont_drawString(s, NOTES_LABEL_X, top + 2, buf, dim(s, label, half));
        int low, high;
        notes_lane_range(lane, now, &low, &high);
        // The lane's highest and lowest key while it shows notes, and the
        // note sounding now.
        char name[8];
        if (notes_lane_shows(lane, now)) {
            sdlfont_drawString(s, NOTES_LABEL_X, top + 12, SPC_note_name(high, name),
                               dim(s, gray, half));
            sdlfont_drawString(s, NOTES_LABEL_X, top + NOTES_LANE_H - 10, SPC_note_name(low, name),
                               dim(s, gray, half));
        }
        const note_bar *last = note_lane_last(lane);
        // The newest note may be over or still ahead of now; its key is named only while now lies
        // within it.
        if (last && last->start <= now && (last->end == NOTE_STILL_SOUNDING || last->end > now)) {
            sdlfont_drawString(s, NOTES_LABEL_X, top + 28, SPC_note_name(last->key, name),
                               dim(s, notes_source_colour(s, last->source, last->noise), half));
        }
        for (int i = 0; i < lane.count; i++) {
            const note_bar &b = note_lane_bar(lane, i);
            SDL_Rect pieces[NOTE_BAR_BENDS + 1];
            const int n = notes_bar_pieces(b, v, now, low, high, pieces);
            const Uint32 c = dim(s, notes_source_colour(s, b.source, b.noise), half);
            for (int k = 0; k < n; k++)
                SDL_FillRect(s, &pieces[k], c);
        }
    }
}
