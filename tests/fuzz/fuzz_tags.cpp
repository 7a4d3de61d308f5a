// The tag readers on raw file bytes: the header tag the player shows, the
// whole tag (text and binary layouts, extended chunk) and the play time
// made from them.
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "tune/id666.h"
#include "tune/id666_full.h"
#include "tune/play_time.h"

namespace {

void check_terminated(const char *text, size_t size)
{
    if (!memchr(text, 0, size))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader says "No tag" on standard output; keep the fuzzer's quiet.
    static bool quiet = [] {
        return freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)quiet;

    FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!fp)
        return 0;
    id666_tag tag;
    memset(&tag, 0x55, sizeof tag);
    read_id666(fp, &tag);
    check_terminated(tag.title, sizeof tag.title);
    check_terminated(tag.game, sizeof tag.game);
    check_terminated(tag.dumper, sizeof tag.dumper);
    check_terminated(tag.comment, sizeof tag.comment);
    check_terminated(tag.play_length, sizeof tag.play_length);

    id666_full full;
    char problem[96];
    long before = ftell(fp);
    read_id666_full(fp, &full, problem, sizeof problem);
    if (ftell(fp) != before)
        abort();
    for (const char *t : {full.title, full.game, full.artist, full.dumper, full.comment,
                          full.date})
        check_terminated(t, TAG_TEXT_SIZE);
    check_terminated(problem, sizeof problem);
    fclose(fp);

    if (id666_full_play_seconds(&full) < 0)
        abort();
    (void)play_time_seconds(tag_play_seconds(&tag, &full), false, 300, 0);

    // The extended chunk's decoder on its own, on any body.
    id666_full again;
    memset(&again, 0, sizeof again);
    xid6_decode(data, size, &again);
    return 0;
}
