/*
 * Builds a whole SPC image in memory from a snapshot: the buffer starts zeroed at full length,
 * then registers, tag texts, RAM and DSP state are copied to fixed offsets.
 */
#include "tools/demo/spc_file.h"

#include <cstring>

#include "spc/spc_format.h"

using namespace spcfile;

namespace {

void put_text(std::vector<uint8_t> &f, size_t at, size_t size, const std::string &text)
{
    // A text that fills its field gets no terminating zero; a shorter one is followed by the zeros
    // already there.
    for (size_t i = 0; i < size && i < text.size(); i++)
        f[at + i] = uint8_t(text[i]);
}

} // namespace

std::vector<uint8_t> spc_file_bytes(const SpcSnapshot &s)
{
    std::vector<uint8_t> f(FILE_LENGTH, 0);
    memcpy(&f[SIGNATURE_OFFSET], SIGNATURE, SIGNATURE_LENGTH);
    f[MARKS_OFFSET] = MARK;
    f[MARKS_OFFSET + 1] = MARK;
    f[HAS_TAG_OFFSET] = HAS_TAG;
    f[VERSION_OFFSET] = MINOR_VERSION;

    f[PC_OFFSET] = uint8_t(s.pc);
    f[PC_OFFSET + 1] = uint8_t(s.pc >> 8);
    f[A_OFFSET] = s.a;
    f[X_OFFSET] = s.x;
    f[Y_OFFSET] = s.y;
    f[PSW_OFFSET] = s.psw;
    f[SP_OFFSET] = s.sp;

    put_text(f, TITLE_OFFSET, TITLE_LENGTH, s.tag.title);
    put_text(f, GAME_OFFSET, GAME_LENGTH, s.tag.game);
    put_text(f, DUMPER_OFFSET, DUMPER_LENGTH, s.tag.dumper);
    put_text(f, COMMENT_OFFSET, COMMENT_LENGTH, s.tag.comment);
    // Other lengths leave the field empty, since cutting them would change the number: 1000 cut to
    // three digits reads 100.
    if (s.tag.seconds > 0 && s.tag.seconds < 1000)
        put_text(f, SECONDS_OFFSET, SECONDS_LENGTH, std::to_string(s.tag.seconds));
    if (s.tag.fade_ms > 0 && s.tag.fade_ms < 100000)
        put_text(f, FADE_OFFSET, FADE_LENGTH, std::to_string(s.tag.fade_ms));
    put_text(f, ARTIST_OFFSET, ARTIST_LENGTH, s.tag.artist);

    // A RAM vector shorter than the image is padded with zeros.
    for (size_t i = 0; i < RAM_LENGTH; i++)
        f[RAM_OFFSET + i] = i < s.ram.size() ? s.ram[i] : 0;
    memcpy(&f[DSP_OFFSET], s.dsp, DSP_LENGTH);
    memcpy(&f[EXTRA_OFFSET], s.extra_ram, EXTRA_LENGTH);
    return f;
}
