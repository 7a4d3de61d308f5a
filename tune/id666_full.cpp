#include "tune/id666_full.h"

#include <climits>
#include <cstring>
#include <vector>

#include "spc/spc_format.h"

namespace {

// Header fields shared by both layouts, then those that differ.
enum {
    HDR_TITLE = 0x2E,
    HDR_GAME = 0x4E,
    HDR_DUMPER = 0x6E,
    HDR_COMMENT = 0x7E,
    HDR_DATE = 0x9E,
    HDR_LENGTH = 0xA9,
    HDR_FADE = 0xAC,
    TEXT_ARTIST = 0xB1,
    BIN_ARTIST = 0xB0,
    TEXT_DATE_SIZE = 11,
    TEXT_LENGTH_SIZE = 3,
    TEXT_FADE_SIZE = 5,
    TAG_PRESENT = 26,
};

enum {
    XID6_SONG = 0x01,
    XID6_GAME = 0x02,
    XID6_ARTIST = 0x03,
    XID6_DUMPER = 0x04,
    XID6_DATE = 0x05,
    XID6_COMMENT = 0x07,
    XID6_INTRO = 0x30,
    XID6_LOOP = 0x31,
    XID6_END = 0x32,
    XID6_FADE = 0x33,
    XID6_LOOP_COUNT = 0x35,
};

enum { XID6_TYPE_DATA = 0 };
// Real chunks are a few hundred bytes; anything near this is not a tag.
const size_t XID6_MAX_SIZE = 1 << 20;

// A field of spaces only says nothing, like one of NULs.
void copy_text(char *out, const uint8_t *in, size_t n)
{
    if (n > TAG_TEXT_SIZE - 1)
        n = TAG_TEXT_SIZE - 1;
    size_t k = 0;
    while (k < n && in[k])
        k++;
    memcpy(out, in, k);
    out[k] = '\0';
    if (tag_text_blank(out))
        out[0] = '\0';
}

// Leading digits, after any padding spaces.
int digits_value(const uint8_t *in, size_t n)
{
    long v = 0;
    size_t k = 0;
    while (k < n && in[k] == ' ')
        k++;
    for (; k < n && in[k] >= '0' && in[k] <= '9'; k++)
        v = v * 10 + (in[k] - '0');
    return int(v);
}

uint32_t le(const uint8_t *in, size_t n)
{
    uint32_t v = 0;
    for (size_t k = n; k-- > 0;)
        v = v << 8 | in[k];
    return v;
}

bool plausible_date(unsigned y, unsigned m, unsigned d)
{
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// yyyymmdd as a number, shown only when it is a plausible date.
void format_date_number(char *out, uint32_t v)
{
    unsigned y = v / 10000, m = v / 100 % 100, d = v % 100;
    if (plausible_date(y, m, d))
        snprintf(out, TAG_TEXT_SIZE, "%04u-%02u-%02u", y, m, d);
    else
        out[0] = '\0';
}

// A binary header's date: the yyyymmdd number, or, as some dumpers wrote
// it, a day byte, a month byte and a 16-bit year.
void format_binary_date(char *out, const uint8_t *in)
{
    format_date_number(out, le(in, 4));
    const unsigned d = in[0], m = in[1], y = in[2] | in[3] << 8;
    if (!out[0] && plausible_date(y, m, d))
        snprintf(out, TAG_TEXT_SIZE, "%04u-%02u-%02u", y, m, d);
}

bool is_digit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// The text layout's length and fade fields: digits, padded with NULs or
// spaces. 1 when a field holds a digit, 0 when only padding, -1 when any
// other byte is there (a binary number, or the binary artist at $B0).
int number_fields_as_text(const uint8_t *h)
{
    int digits = 0;
    for (int k = HDR_LENGTH; k < HDR_FADE + TEXT_FADE_SIZE; k++) {
        if (is_digit(h[k]))
            digits = 1;
        else if (h[k] != 0 && h[k] != ' ')
            return -1;
    }
    return digits;
}

// The date field could be text: printable characters (any separator, as
// "20.9.2000" or "2000-09-20"), then NULs.
bool date_field_as_text(const uint8_t *h)
{
    for (int k = HDR_DATE; k < HDR_DATE + TEXT_DATE_SIZE; k++)
        if (h[k] != 0 && (h[k] < ' ' || h[k] > '~'))
            return false;
    return true;
}

} // namespace

bool tag_text_blank(const char *text)
{
    for (; *text; text++)
        if (*text != ' ')
            return false;
    return true;
}

int id666_layout(const uint8_t *header)
{
    if (header[spcfile::HAS_TAG_OFFSET] != TAG_PRESENT)
        return TAG_NONE;
    // The numbers say most: text digits there make a text tag whatever the
    // date holds, and a byte no text tag has there makes a binary one.
    const int numbers = number_fields_as_text(header);
    if (numbers != 0)
        return numbers > 0 ? TAG_TEXT : TAG_BINARY;
    // No length and no fade either way: the date decides.
    return date_field_as_text(header) ? TAG_TEXT : TAG_BINARY;
}

void id666_decode_header(const uint8_t *h, id666_full *info)
{
    memset(info, 0, sizeof *info);
    info->layout = id666_layout(h);
    if (info->layout == TAG_NONE)
        return;
    copy_text(info->title, h + HDR_TITLE, 32);
    copy_text(info->game, h + HDR_GAME, 32);
    copy_text(info->dumper, h + HDR_DUMPER, 16);
    copy_text(info->comment, h + HDR_COMMENT, 32);
    if (info->layout == TAG_TEXT) {
        // Bytes no text has are not a date to show.
        if (date_field_as_text(h))
            copy_text(info->date, h + HDR_DATE, TEXT_DATE_SIZE);
        info->play_seconds = digits_value(h + HDR_LENGTH, TEXT_LENGTH_SIZE);
        info->fade_ms = digits_value(h + HDR_FADE, TEXT_FADE_SIZE);
        copy_text(info->artist, h + TEXT_ARTIST, 32);
    } else {
        format_binary_date(info->date, h + HDR_DATE);
        info->play_seconds = int(le(h + HDR_LENGTH, 3));
        uint32_t fade = le(h + HDR_FADE, 4);
        info->fade_ms = fade > uint32_t(INT_MAX) ? INT_MAX : int(fade);
        copy_text(info->artist, h + BIN_ARTIST, 32);
    }
    if (info->play_seconds > TAG_MAX_PLAY_SECONDS)
        info->play_seconds = 0;
    if (info->fade_ms > TAG_MAX_FADE_MS)
        info->fade_ms = TAG_MAX_FADE_MS;
}

bool xid6_decode(const uint8_t *body, size_t size, id666_full *info)
{
    id666_full x = *info;
    size_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return false;
        const uint8_t id = body[at], type = body[at + 1];
        const uint32_t len = le(body + at + 2, 2);
        at += 4;
        const uint8_t *data = body + at;
        uint32_t value = len;
        if (type != XID6_TYPE_DATA) {
            if (len > size - at)
                return false;
            value = le(data, len < 4 ? len : 4);
            // Payloads are padded to whole 32-bit words; the last one may
            // end the chunk without its padding.
            size_t padded = (size_t(len) + 3) & ~size_t(3);
            at += padded < size - at ? padded : size - at;
        }
        const bool text = type != XID6_TYPE_DATA;
        switch (id) {
        case XID6_SONG: if (text) copy_text(x.title, data, len); break;
        case XID6_GAME: if (text) copy_text(x.game, data, len); break;
        case XID6_ARTIST: if (text) copy_text(x.artist, data, len); break;
        case XID6_DUMPER: if (text) copy_text(x.dumper, data, len); break;
        case XID6_COMMENT: if (text) copy_text(x.comment, data, len); break;
        case XID6_DATE: format_date_number(x.date, value); break;
        case XID6_INTRO: x.has_intro = true; x.intro_ticks = value; break;
        case XID6_LOOP: x.has_loop = true; x.loop_ticks = value; break;
        case XID6_END: x.has_end = true; x.end_ticks = value; break;
        case XID6_FADE: x.has_fade = true; x.fade_ticks = value; break;
        case XID6_LOOP_COUNT:
            x.has_loop_count = true;
            x.loop_count = int(value & 0xFF);
            break;
        default: break; // fields the player has no use for
        }
    }
    x.has_xid6 = true;
    *info = x;
    return true;
}

int read_id666_full(FILE *fp, id666_full *info, char *problem, size_t problem_size)
{
    if (problem_size)
        problem[0] = '\0';
    long pos = ftell(fp);
    uint8_t header[spcfile::RAM_OFFSET] = {0};
    if (fseek(fp, 0, SEEK_SET) == 0) {
        size_t got = fread(header, 1, sizeof header, fp);
        (void)got; // a short header reads as zeros
    }
    id666_decode_header(header, info);

    uint8_t chunk_head[8];
    if (fseek(fp, long(spcfile::XID6_OFFSET), SEEK_SET) == 0 && fread(chunk_head, 1, 8, fp) == 8 &&
        memcmp(chunk_head, "xid6", 4) == 0) {
        const uint32_t size = le(chunk_head + 4, 4);
        long here = ftell(fp);
        long end = here;
        if (fseek(fp, 0, SEEK_END) == 0)
            end = ftell(fp);
        fseek(fp, here, SEEK_SET);
        if (size > XID6_MAX_SIZE || here < 0 || end < here || size > uint32_t(end - here)) {
            snprintf(problem, problem_size, "its size (%u bytes) runs past the end of the file",
                     unsigned(size));
        } else {
            std::vector<uint8_t> body(size);
            if (fread(body.data(), 1, size, fp) != size)
                snprintf(problem, problem_size, "it cannot be read");
            else if (!xid6_decode(body.data(), size, info))
                snprintf(problem, problem_size, "a field runs past the end of the chunk");
        }
    }
    if (pos >= 0)
        fseek(fp, pos, SEEK_SET);
    return info->layout != TAG_NONE || info->has_xid6;
}

int id666_full_play_seconds(const id666_full *info)
{
    if (info->play_seconds > 0)
        return info->play_seconds;
    if (!info->has_intro && !info->has_loop && !info->has_end)
        return 0;
    const int64_t loops = info->has_loop_count ? info->loop_count : 1;
    const int64_t ticks = int64_t(info->intro_ticks) + int64_t(info->loop_ticks) * loops +
                          int64_t(info->end_ticks);
    const int64_t s = (ticks + XID6_TICKS_PER_SECOND - 1) / XID6_TICKS_PER_SECOND;
    return s > TAG_MAX_PLAY_SECONDS ? 0 : int(s);
}
