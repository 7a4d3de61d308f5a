/*
 * Works out a tune's playing time in seconds from its tags and options.
 */
#include "tune/play_time.h"

#include <cstdlib>

int tag_play_seconds(const id666_tag *tag, const id666_full *full)
{
    int s = full ? id666_full_play_seconds(full) : 0;
    // tag is read only when full gives no positive length.
    return s > 0 ? s : atoi(tag->play_length);
}

int64_t play_time_seconds(int64_t tag_seconds, bool ignore_tag_time, int64_t default_time,
                          int64_t extra_time)
{
    int64_t t = tag_seconds;
    if (ignore_tag_time || t < 1)
        t = default_time;
    return t + extra_time;
}
