// How long a tune plays, shared by the player and the renderer.
#pragma once

#include <cstdint>

#include "tune/id666.h"
#include "tune/id666_full.h"

// The tag's length in seconds: the whole tag's, where it gives one, else
// the header's length text as atoi reads it (0 when there is none).
int tag_play_seconds(const id666_tag *tag, const id666_full *full);

// Seconds to play: the tag's length unless ignored or below 1, else the
// default; the extra time is added to either. In 64 bits, so no pair of
// option values can overflow.
int64_t play_time_seconds(int64_t tag_seconds, bool ignore_tag_time, int64_t default_time,
                          int64_t extra_time);
