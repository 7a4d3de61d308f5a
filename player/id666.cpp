#include "player/id666.h"

#include <cstring>

int read_id666(FILE *fp, id666_tag *tag)
{
    // Start from an empty record so that nothing of an earlier tune survives
    // a short read.
    std::memset(tag, 0, sizeof *tag);

    long pos = ftell(fp);
    unsigned char present = 0;
    if (fseek(fp, 0x23, SEEK_SET) != 0 || fread(&present, 1, 1, fp) != 1)
        present = 0;

    if (present != 26) {
        printf("No tag\n");
        std::strcpy(tag->play_length, "150");
        return 0;
    }

    // A short read stops here; the fields not delivered stay empty.
    fseek(fp, 0x2E, SEEK_SET);
    size_t got = fread(tag->title, 1, 32, fp);
    if (got == 32)
        got = fread(tag->game, 1, 32, fp);
    if (got == 32)
        got = fread(tag->dumper, 1, 16, fp);
    if (got == 16)
        fread(tag->comment, 1, 32, fp);
    if (fseek(fp, 0xA9, SEEK_SET) == 0)
        fread(tag->play_length, 1, 3, fp);
    fseek(fp, pos, SEEK_SET);
    return 1;
}
