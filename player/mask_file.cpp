#include "player/mask_file.h"

#include <cstdio>
#include <cstring>

#include "player/args.h"
#include "tune/option_check.h"
#include "player/player.h"
#include "tune/safe_output.h"
#include "player/status_line.h"

void mask_to_hex(char *out, const unsigned char *mask)
{
    for (int i = 0; i < MASK_BYTES; i++)
        snprintf(out + 2 * i, 3, "%02X", mask[i]);
}

int write_mask_file(const char *path, const unsigned char *mask, std::string *why)
{
    // A FIFO or device named like the mask would be written in place, and
    // a FIFO's open waits for a reader: playback would stall.
    if (is_special_file(path, why))
        return 0;
    return write_file_safely(path, mask, MASK_BYTES, why) ? 1 : 0;
}

void write_mask(const unsigned char *mask)
{
    static char hex[2 * MASK_BYTES + 1];
    const char *entry = g_cfg_playlist[g_cur_entry];
    const std::string path = mask_file_name(entry);
    const char *name = file_name_part(path.c_str());
    // A tune named like its mask (x.msk) must not be replaced by it.
    std::string which, why;
    if (check_output_paths(entry, {{path.c_str()}}, &which, &why) &&
        write_mask_file(path.c_str(), mask, &why)) {
        printf("Writing mask to '%s'\n", path.c_str());
        status_show("Mask written %s", name);
    } else {
        printf("Failed to write mask to '%s': %s\n", path.c_str(), why.c_str());
        status_show("Cannot write mask %s", name);
    }
    mask_to_hex(hex, mask);
    printf("%s\n", hex);
    fflush(stdout);
}
