#include "tune/id666.h"

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "spc/spc_format.h"

using namespace spcfile;

int read_id666(FILE *fp, id666_tag *tag)
{
    // Start from an empty record so that nothing of an earlier tune survives
    // a short read.
    std::memset(tag, 0, sizeof *tag);

    long pos = ftell(fp);
    unsigned char present = 0;
    if (fseek(fp, HAS_TAG_OFFSET, SEEK_SET) != 0 || fread(&present, 1, 1, fp) != 1)
        present = 0;

    if (present != HAS_TAG) {
        printf("No tag\n");
        // No play length: the caller's default time applies.
        return 0;
    }

    // A short read stops here; the fields not delivered stay empty.
    // The four texts lie back to back.
    static_assert(GAME_OFFSET == TITLE_OFFSET + TITLE_LENGTH &&
                  DUMPER_OFFSET == GAME_OFFSET + GAME_LENGTH &&
                  COMMENT_OFFSET == DUMPER_OFFSET + DUMPER_LENGTH, "ID666 text fields");
    static_assert(sizeof tag->title == TITLE_LENGTH + 1 && sizeof tag->game == GAME_LENGTH + 1 &&
                  sizeof tag->dumper == DUMPER_LENGTH + 1 &&
                  sizeof tag->comment == COMMENT_LENGTH + 1 &&
                  sizeof tag->play_length == SECONDS_LENGTH + 1, "id666_tag fields");
    fseek(fp, TITLE_OFFSET, SEEK_SET);
    size_t got = fread(tag->title, 1, TITLE_LENGTH, fp);
    if (got == TITLE_LENGTH)
        got = fread(tag->game, 1, GAME_LENGTH, fp);
    if (got == GAME_LENGTH)
        got = fread(tag->dumper, 1, DUMPER_LENGTH, fp);
    if (got == DUMPER_LENGTH)
        fread(tag->comment, 1, COMMENT_LENGTH, fp);
    if (fseek(fp, SECONDS_OFFSET, SEEK_SET) == 0)
        fread(tag->play_length, 1, SECONDS_LENGTH, fp);
    fseek(fp, pos, SEEK_SET);
    return 1;
}

int read_id666_quietly(FILE *fp, id666_tag *tag)
{
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int null_fd = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null_fd >= 0)
        dup2(null_fd, STDOUT_FILENO);
    int present = read_id666(fp, tag);
    fflush(stdout);
    if (saved >= 0) {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    if (null_fd >= 0)
        close(null_fd);
    return present;
}
