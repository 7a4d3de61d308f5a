/*
 * Turns option text into numbers and refuses output paths that would clash. Both number parsers
 * first pass the text through plain_decimal, so the conversion after it meets just the characters
 * it can read. Each path is reduced to an identity, from stat when the file exists and from its
 * resolved name when it does not, and those identities are compared with the input's and with
 * those of the outputs before it. The path checks stop at the first refusal and leave the reason
 * in *why.
 */
#include "tune/option_check.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tune/tune_files.h"

bool plain_decimal(const char *text, bool negative, bool fraction)
{
    const char *p = text;
    if (negative && *p == '-')
        p++;
    // Moves the shared p past a run of digits and tells whether there was one. ".5" fails at the
    // first call, "1." at the second.
    const auto digits = [&p] {
        const char *from = p;
        while (*p >= '0' && *p <= '9')
            p++;
        return p > from;
    };
    if (!digits())
        return false;
    if (fraction && *p == '.') {
        p++;
        if (!digits())
            return false;
    }
    return *p == '\0';
}

bool option_int(const char *text, long long lo, long long hi, int *out)
{
    if (!plain_decimal(text, true, false))
        return false;
    const bool minus = *text == '-';
    // Digits past 18 cannot be in any int range: refused before they
    // could overflow.
    long long v = 0;
    for (const char *p = text + (minus ? 1 : 0); *p; p++) {
        // With v at most 10^17 here, the next step gives at most 10^18 + 9, which a long long
        // holds. Leading zeros keep v at 0, so a long "000...05" is still read as 5.
        if (v > 100000000000000000LL)
            return false;
        v = v * 10 + (*p - '0');
    }
    // Negated in 64 bits: "-2147483648" passes through +2147483648, which an int could not hold.
    if (minus)
        v = -v;
    if (v < lo || v > hi || v < INT_MIN || v > INT_MAX)
        return false;
    *out = int(v);
    return true;
}

bool option_seconds(const char *text, double max, double *out)
{
    if (!plain_decimal(text, false, true))
        return false;
    // Only digits and a point are left, which strtod reads the same in
    // every locale the programs run in (none sets one).
    const double v = strtod(text, nullptr);
    // Several hundred digits come back from strtod as infinity, which any finite max refuses.
    if (!(v >= 0) || v > max)
        return false;
    *out = v;
    return true;
}

std::string invalid_value(const char *name, const char *text)
{
    return std::string("invalid --") + name + " value '" + text + "'";
}

namespace {

struct identity {
    bool is_stdout = false;
    bool exists = false;
    struct stat st = {};
    std::string name; // resolved, for files that do not exist yet
};

// Standard output returns early with an empty name and exists false. Two such identities would
// compare equal, so is_stdout has to be tested before same_file.
identity identify(const char *path)
{
    identity id;
    if (names_stdout(path)) {
        id.is_stdout = true;
        return id;
    }
    // stat follows symbolic links, so a link and its target get the same device and inode.
    id.exists = stat(path, &id.st) == 0;
    id.name = resolved_path(path);
    return id;
}

// Inode numbers are unique within one device, hence both fields. When one file exists and the
// other does not, they are different.
bool same_file(const identity &a, const identity &b)
{
    if (a.exists && b.exists)
        return a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino;
    return !a.exists && !b.exists && a.name == b.name;
}

bool fail(std::string *why, const std::string &what)
{
    *why = what;
    return false;
}

// The folder a new file would be made in must exist and take new files.
bool folder_takes_files(const std::string &resolved, std::string *why)
{
    const std::string folder = folder_of(resolved);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return fail(why, errno == ENOENT ? "the folder '" + folder + "' does not exist"
                                         : std::string(strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return fail(why, "'" + folder + "' is not a folder");
    // Making a file needs both write and search permission on the folder. AT_EACCESS asks for the
    // effective user, whose rights apply when the file is opened.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return fail(why, strerror(errno));
    return true;
}

} // namespace

bool names_stdout(const char *path)
{
    if (strcmp(path, "-") == 0)
        return true;
    struct stat a, b;
    // If standard output is closed, fstat fails and just "-" counts.
    return fstat(STDOUT_FILENO, &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool check_output_paths(const char *input, const std::vector<output_path> &outputs,
                        std::string *which, std::string *why)
{
    return check_more_output_paths(input, {}, outputs, which, why);
}

bool check_more_output_paths(const char *input, const std::vector<std::string> &earlier,
                             const std::vector<output_path> &outputs, std::string *which,
                             std::string *why)
{
    const identity in = identify(input);
    // seen and names grow together: names[k] is the path as given for seen[k], which the message
    // about a repeated file relies on.
    std::vector<identity> seen;
    std::vector<std::string> names;
    std::string on_stdout;
    // Earlier outputs are recorded, not checked again.
    for (const std::string &e : earlier) {
        seen.push_back(identify(e.c_str()));
        names.push_back(e);
        if (seen.back().is_stdout && on_stdout.empty())
            on_stdout = e;
    }
    for (const output_path &o : outputs) {
        *which = o.path;
        const identity id = identify(o.path);
        // Standard output skips the file and folder checks below, as it is already open.
        if (id.is_stdout) {
            if (!on_stdout.empty())
                return fail(why, "standard output is already taken by '" + on_stdout + "'");
            on_stdout = o.path;
            seen.push_back(id);
            names.push_back(o.path);
            continue;
        }
        if (id.exists) {
            if (S_ISDIR(id.st.st_mode))
                return fail(why, "it is a directory");
            if (S_ISFIFO(id.st.st_mode) && !o.stream)
                return fail(why, "it is a FIFO, not a regular file");
            if (faccessat(AT_FDCWD, o.path, W_OK, AT_EACCESS) != 0)
                return fail(why, strerror(errno));
        }
        // An existing regular file needs a writable folder as well as a new one does; a device or
        // a stream's FIFO does not. folder_takes_files has set *why by the time it returns false.
        if ((!id.exists || S_ISREG(id.st.st_mode)) && !o.in_new_folder &&
            !folder_takes_files(id.name, why))
            return false;
        if (same_file(id, in))
            return fail(why, "it is the input file");
        for (size_t k = 0; k < seen.size(); k++)
            if (!seen[k].is_stdout && same_file(id, seen[k]))
                return fail(why, "it is the same file as '" + names[k] + "'");
        seen.push_back(id);
        names.push_back(o.path);
    }
    return true;
}

bool check_new_folder(const char *input, const char *dir, std::string *why)
{
    struct stat st;
    if (stat(dir, &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return fail(why, "it exists and is not a folder");
        if (faccessat(AT_FDCWD, dir, W_OK | X_OK, AT_EACCESS) != 0)
            return fail(why, strerror(errno));
        return true;
    }
    // Just a missing path goes on to the parent folder; other errors, such as a file in the middle
    // of the path, are reported as they are.
    if (errno != ENOENT)
        return fail(why, strerror(errno));
    const std::string name = resolved_path(dir);
    if (name == resolved_path(input))
        return fail(why, "it is the input file");
    return folder_takes_files(name, why);
}
