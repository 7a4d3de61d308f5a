// The end of a tune as tags mean it: the play time at full level, then a
// linear fade to silence. Shared by the player and the renderer, so that
// both end a tune on the same frame with the same samples.
#pragma once

#include <cstdint>

#include "tune/id666_full.h"

struct tune_fade {
    int64_t start; // frame at which the fade begins (the play time)
    int64_t frames; // length of the fade; 0: the tune stops dead at start
};

// No fade option given: the tag decides.
enum { FADE_FROM_TAG = -1 };

// The longest fade an option takes.
enum { FADE_MAX_SECONDS = 3600 };

// The tag's fade in ms: the header's fade field, else the extended chunk's
// (rounded to the nearest ms); 0 when the tag gives none.
int64_t tag_fade_ms(const id666_full *full);

// Fade length in ms: none with no_fade, else the option's when given
// (option_ms >= 0), else the tag's.
int64_t choose_fade_ms(const id666_full *full, int64_t option_ms, bool no_fade);

// Where a tune of play_seconds fades at rate frames per second; a fade is
// at most a day long. A play time of 0 or less has no fade: such a tune is
// not played at all.
tune_fade make_tune_fade(int64_t play_seconds, int64_t fade_ms, int rate);

// First frame after the fade: where the tune ends.
inline int64_t tune_fade_end(const tune_fade &f)
{
    return f.start + f.frames;
}

// Gain of frame n in 1/frames steps: frames - (n - start), clamped to
// 0..frames; the sample is scaled by gain / frames (toward zero).
int64_t tune_fade_gain(const tune_fade &f, int64_t n);

// Scales count interleaved stereo frames whose first is frame first.
// Frames before the fade are left alone, so a batch before it costs one
// comparison.
void fade_frames(int16_t *lr, int count, int64_t first, const tune_fade &f);

// The same for stems that add up to the output: stems[s * values + i] for
// s below stem_count, values interleaved stereo values per stem. The running
// sums of the stems are faded and taken apart again, so the faded stems
// still add up to the faded output exactly.
void fade_stems(int16_t *stems, int stem_count, int values, int64_t first, const tune_fade &f);
