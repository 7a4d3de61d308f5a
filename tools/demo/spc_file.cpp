#include "tools/demo/spc_file.h"

#include <cstring>

namespace {

void put_text(std::vector<uint8_t> &f, size_t at, size_t size, const std::string &text)
{
    for (size_t i = 0; i < size && i < text.size(); i++)
        f[at + i] = uint8_t(text[i]);
}

} // namespace

std::vector<uint8_t> spc_file_bytes(const SpcSnapshot &s)
{
    std::vector<uint8_t> f(SPC_FILE_SIZE, 0);
    const char *signature = "SNES-SPC700 Sound File Data v0.30";
    memcpy(f.data(), signature, strlen(signature));
    f[0x21] = 26;
    f[0x22] = 26;
    f[0x23] = 26; // a tag follows
    f[0x24] = 30; // minor version

    f[0x25] = uint8_t(s.pc);
    f[0x26] = uint8_t(s.pc >> 8);
    f[0x27] = s.a;
    f[0x28] = s.x;
    f[0x29] = s.y;
    f[0x2A] = s.psw;
    f[0x2B] = s.sp;

    put_text(f, 0x2E, 32, s.tag.title);
    put_text(f, 0x4E, 32, s.tag.game);
    put_text(f, 0x6E, 16, s.tag.dumper);
    put_text(f, 0x7E, 32, s.tag.comment);
    if (s.tag.seconds > 0 && s.tag.seconds < 1000)
        put_text(f, 0xA9, 3, std::to_string(s.tag.seconds));
    if (s.tag.fade_ms > 0 && s.tag.fade_ms < 100000)
        put_text(f, 0xAC, 5, std::to_string(s.tag.fade_ms));
    put_text(f, 0xB1, 32, s.tag.artist);

    for (size_t i = 0; i < 0x10000; i++)
        f[SPC_RAM_OFFSET + i] = i < s.ram.size() ? s.ram[i] : 0;
    memcpy(&f[SPC_DSP_OFFSET], s.dsp, 128);
    memcpy(&f[SPC_EXTRA_RAM_OFFSET], s.extra_ram, 64);
    return f;
}
