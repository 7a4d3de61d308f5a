// ID666 tag reader (text form, the five fields the player shows).
#pragma once

#include <cstdio>

struct id666_tag {
    char title[33];
    char game[33];
    char dumper[17];
    char comment[33];
    char play_length[4];
};

// 1 when the file has a tag, 0 when not ("No tag" printed, defaults filled).
int read_id666(FILE *fp, id666_tag *tag);

// read_id666 for tools whose standard output carries only their own report:
// the "No tag" line is swallowed.
int read_id666_quietly(FILE *fp, id666_tag *tag);
