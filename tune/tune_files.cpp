/*
 * Works out names and explains files using path text and the file system, keeping no state between
 * calls. The side-file names come from pure string cutting, while path resolution recurses through
 * links and parent folders until it reaches something that exists. The file checks report through
 * a reason string, and the load-failure message builds on the regular-file check before it looks
 * at access and size.
 */
#include "tune/tune_files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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
    size_t dot = name.rfind('.');
    // For "a.b/song" the last dot is at 1 and the name starts at 4, so nothing is cut and ".msk"
    // gives "a.b/song.msk".
    if (dot != std::string::npos && dot >= base)
        name.erase(dot);
    return name + ext;
}

std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// Depth counts both link hops and steps up to a parent folder; at 40 the path comes back as it
// stands, which ends link loops.
std::string resolve(const std::string &path, int depth)
{
    char real[PATH_MAX];
    if (realpath(path.c_str(), real))
        return real;
    struct stat lst;
    if (depth < 40 && lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        // A link to nothing yet: the name it points at.
        char to[PATH_MAX];
        // readlink writes no terminator, so one byte is kept free for it.
        ssize_t n = readlink(path.c_str(), to, sizeof to - 1);
        if (n > 0) {
            to[n] = '\0';
            // A relative target counts from the folder holding the link, not from the working
            // directory.
            std::string target = to[0] == '/' ? std::string(to) : folder_of(path) + "/" + to;
            return resolve(target, depth + 1);
        }
    }
    std::string trimmed = path;
    // Without this, "out/" would leave an empty last name.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    const std::string base = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (depth >= 40 || base.empty() || base == "." || base == "..")
        return path;
    // If only the real folder /a exists, "/a/b/c" recurses to "/a/b", then "/a", and the names are
    // added back on return. A root folder becomes empty so the result does not start with "//".
    const std::string folder = resolve(folder_of(trimmed), depth + 1);
    return (folder == "/" ? std::string() : folder) + "/" + base;
}

} // namespace

std::string resolved_path(const char *path)
{
    return resolve(path, 0);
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

bool is_special_file(const char *path, std::string *why)
{
    struct stat st;
    // When stat fails the result is false and *why is left untouched.
    return stat(path, &st) == 0 && !is_regular_file(path, why);
}

bool has_spc_signature(const char *path)
{
    static const char words[] = "SNES-SPC700 Sound File Data";
    char head[sizeof words - 1] = {0};
    FILE *fp = fopen(path, "rb");
    if (!fp)
        return false;
    // A file shorter than the 27 signature bytes gives a short read and counts as no match.
    const size_t got = fread(head, 1, sizeof head, fp);
    fclose(fp);
    return got == sizeof head && memcmp(head, words, sizeof head) == 0;
}

std::string load_failure_reason(const char *path)
{
    std::string why;
    if (!is_regular_file(path, &why))
        return why;
    struct stat st;
    if (stat(path, &st) != 0)
        return strerror(errno);
    // stat succeeds without read permission on the file, so only opening it reveals that refusal.
    if (FILE *fp = fopen(path, "rb"))
        fclose(fp);
    else
        return strerror(errno);
    // A complete file fails to load only when the sound RAM cannot be had.
    if (st.st_size >= off_t(spcfile::DSP_OFFSET + spcfile::DSP_LENGTH))
        return "out of memory";
    return "not a complete SPC file (" + std::to_string((long long)st.st_size) +
           " bytes; the RAM image and DSP registers need " +
           std::to_string(spcfile::DSP_OFFSET + spcfile::DSP_LENGTH) + ")";
}
