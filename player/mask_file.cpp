#include "player/mask_file.h"

#include <cstdio>
#include <cstring>

#include "player/args.h"
#include "player/player.h"

void mask_file_name(char *out, size_t out_size, const char *entry)
{
    char name[MASK_NAME_SIZE];
    snprintf(name, 1024, "%s", entry);
    // Only the file-name part may lose its extension; a dot further left
    // belongs to a folder.
    char *base = strrchr(name, '/');
    base = base ? base + 1 : name;
    char *dot = strrchr(base, '.');
    if (dot)
        *dot = '\0';
    snprintf(out, out_size, "%s.msk", name);
}

void mask_to_hex(char *out, const unsigned char *mask)
{
    for (int i = 0; i < MASK_BYTES; i++)
        snprintf(out + 2 * i, 3, "%02X", mask[i]);
}

int write_mask_file(const char *path, const unsigned char *mask)
{
    FILE *f = fopen(path, "wb");
    if (!f) {
        perror("fopen");
        return 0;
    }
    // Buffered output may only fail at the flush, so fclose is checked too.
    if (fwrite(mask, 1, MASK_BYTES, f) != MASK_BYTES) {
        perror("fwrite");
        fclose(f);
        return 0;
    }
    if (fclose(f) != 0) {
        perror("fclose");
        return 0;
    }
    return 1;
}

void write_mask(const unsigned char *mask)
{
    static char path[MASK_NAME_SIZE];
    static char hex[2 * MASK_BYTES + 1];
    mask_file_name(path, sizeof path, g_cfg_playlist[g_cur_entry]);
    write_mask_file(path, mask);
    printf("Writing mask to '%s'\n", path);
    mask_to_hex(hex, mask);
    printf("%s\n", hex);
    fflush(stdout);
}
