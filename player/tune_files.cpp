/*
 * Derives file names from a tune's path and turns what stat reports into a readable reason. The
 * checks write *why only when they object to the path, so read it only after that outcome.
 */
#include "player/tune_files.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "spc/spc_format.h"

const char *file_name_part(const char *entry)
{
    const char *slash = strrchr(entry, '/');
    return slash ? slash + 1 : entry;
}

std::string mask_file_name(const char *entry)
{
    return tune_side_file_name(entry, ".msk");
}

std::string tune_side_file_name(const char *entry, const char *ext)
{
    std::string name = entry;
    size_t base = name.rfind('/');
    base = base == std::string::npos ? 0 : base + 1;
    // The last dot may belong to a directory, so it counts only from base on: "songs.d/tune"
    // becomes "songs.d/tune.msk".
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= base)
        name.erase(dot);
    return name + ext;
}

bool is_regular_file(const char *path, std::string *why)
{
    struct stat st;
    if (stat(path, &st) != 0) {
        *why = strerror(errno);
        return false;
    }
    if (S_ISREG(st.st_mode))
        return true;
    if (S_ISDIR(st.st_mode))
        *why = "it is a directory";
    else if (S_ISFIFO(st.st_mode))
        *why = "it is a FIFO, not a regular file";
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        *why = "it is a device, not a regular file";
    else
        *why = "not a regular file";
    return false;
}

// A path that stat cannot reach gives false with *why untouched, so a missing file is not called
// special.
bool is_special_file(const char *path, std::string *why)
{
    struct stat st;
    return stat(path, &st) == 0 && !is_regular_file(path, why);
}

std::string load_failure_reason(const char *path)
{
    std::string why;
    if (!is_regular_file(path, &why))
        return why;
    // Asked again for the size; the file may have gone since the check above.
    struct stat st;
    if (stat(path, &st) != 0)
        return strerror(errno);
    return "not a complete SPC file (" + std::to_string((long long)st.st_size) +
           " bytes; the RAM image and DSP registers need " +
           std::to_string(spcfile::DSP_OFFSET + spcfile::DSP_LENGTH) + ")";
}
