// The whole tag as files in the wild carry it: the ID666 header in its text
// or binary layout, and the extended chunk after the snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum { TAG_TEXT_SIZE = 257 };

enum tag_layout {
    TAG_NONE,   // presence byte is not 26
    TAG_TEXT,   // length and fade fields hold text digits (or nothing, and the date is text)
    TAG_BINARY, // those fields hold other bytes, or the date does
};

// xid6 lengths are counted in ticks of 1/64000 s.
enum { XID6_TICKS_PER_SECOND = 64000 };

// No tune plays longer than a day: a longer play time is junk (no time
// given), a longer fade is cut to a day.
enum { TAG_MAX_PLAY_SECONDS = 24 * 3600, TAG_MAX_FADE_MS = TAG_MAX_PLAY_SECONDS * 1000 };

struct id666_full {
    int layout; // tag_layout
    char title[TAG_TEXT_SIZE];
    char game[TAG_TEXT_SIZE];
    char artist[TAG_TEXT_SIZE];
    char dumper[TAG_TEXT_SIZE];
    char comment[TAG_TEXT_SIZE];
    char date[TAG_TEXT_SIZE];
    int play_seconds; // from the header, 0 when not given or over a day
    int fade_ms;      // from the header, 0 when not given, at most a day

    bool has_xid6;    // a well-formed extended chunk was read
    // Extended fields; the texts above already prefer them where present.
    bool has_intro, has_loop, has_end, has_fade, has_loop_count;
    uint32_t intro_ticks, loop_ticks, end_ticks, fade_ticks;
    int loop_count;
};

// True for a text of spaces only (or none): a field that says nothing.
bool tag_text_blank(const char *text);

// Which layout the header (the file's first 256 bytes) uses: the length
// and fade fields decide when they hold digits or bytes that no text tag
// has there; when both are empty, a date field that is no text means
// binary.
int id666_layout(const uint8_t *header);

// Decodes the header fields of a tag into info (texts of the header only).
void id666_decode_header(const uint8_t *header, id666_full *info);

// Applies an extended chunk's body (the bytes after its 8-byte chunk
// header). false, with info untouched, when a sub-chunk runs past the end.
bool xid6_decode(const uint8_t *body, size_t size, id666_full *info);

// Reads header and extended chunk from an open file and restores the file
// position. Prints nothing: a malformed extended chunk is ignored and why
// is put in problem (empty otherwise), for the caller to report. 1 when the
// file has a header tag or a well-formed extended chunk.
int read_id666_full(FILE *fp, id666_full *info, char *problem, size_t problem_size);

// Seconds to play by the tag: the header's length, else the extended
// intro + loops + end, rounded up; 0 when the tag gives none or more than
// a day.
int id666_full_play_seconds(const id666_full *info);
