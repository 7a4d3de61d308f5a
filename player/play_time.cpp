/*
 * Works out a tune's playing time in seconds from its tag and the settings, and reads time options
 * given as text.
 */
#include "player/play_time.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

// Leading number of text as atoi reads it; false past the int range.
bool leading_number(const char *text, int64_t *out)
{
    const char *p = text;
    while (isspace(static_cast<unsigned char>(*p)))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t v = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); p++) {
        v = v * 10 + (*p - '0');
        // Checked at each digit, so v cannot overflow however long the text is; the extra 1 lets
        // "-2147483648" through, and the check after the sign refuses +2147483648.
        if (v > int64_t(INT_MAX) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    *out = v;
    return true;
}

} // namespace

int tag_play_seconds(const id666_tag *tag, const id666_full *full)
{
    int s = full ? id666_full_play_seconds(full) : 0;
    return s > 0 ? s : atoi(tag->play_length);
}

int64_t play_time_seconds(int64_t tag_seconds, bool ignore_tag_time, int64_t default_time,
                          int64_t extra_time)
{
    int64_t t = tag_seconds;
    if (ignore_tag_time || t < 1)
        t = default_time;
    // The extra time is added to either source: tag 0, default 300 and extra 5 give 305.
    return t + extra_time;
}

bool parse_time_option(const char *text, int *out)
{
    int64_t v = 0;
    if (!leading_number(text, &v))
        return false;
    *out = int(v);
    return true;
}
