/*
 * Writes output so that a regular file is replaced in one step, by renaming a finished temporary
 * over it. output_open picks the route: standard output, in place, or through a temporary, and an
 * empty temp field tells the later calls that there is nothing to rename or remove. After a
 * successful open the caller writes, then ends with output_commit, or with output_abandon when a
 * write failed.
 */
#include "player/safe_output.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// "a" gives ".", "/a" gives "/" and "d/a" gives "d". The temporary goes into this folder because
// rename cannot cross file systems.
std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Without what, the reason comes from errno, so no call that may change errno can come between the
// failure and this one.
bool fail(std::string *why, const char *what = nullptr)
{
    *why = what ? what : strerror(errno);
    return false;
}

} // namespace

bool output_open(output_file *out, const char *path, std::string *why)
{
    *out = output_file();
    if (strcmp(path, "-") == 0) {
        out->is_stdout = true;
        out->fp = stdout;
        out->target = "-";
        return true;
    }
    out->target = path;
    struct stat lst;
    if (lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char real[PATH_MAX];
        // Without this the rename would replace the link itself. realpath fails for a link that
        // points nowhere, and target then stays equal to path, which dangling_link tests.
        if (realpath(path, real))
            out->target = real;
    }

    struct stat st;
    bool exists = stat(out->target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return fail(why, "it is a directory");
    bool dangling_link = !exists && out->target == path && lstat(path, &lst) == 0 &&
                         S_ISLNK(lst.st_mode);
    if ((exists && !S_ISREG(st.st_mode)) || dangling_link) {
        // A FIFO or device is the user's choice of destination; a link that
        // points nowhere yet creates its target.
        int fd = open(out->target.c_str(), O_WRONLY | O_CREAT | (dangling_link ? O_TRUNC : 0),
                      0666);
        if (fd < 0)
            return fail(why);
        out->fp = fdopen(fd, "wb");
        if (!out->fp) {
            close(fd);
            return fail(why);
        }
        return true;
    }

    std::string tmpl = folder_of(out->target) + "/.auralens-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return fail(why);
    out->temp = name.data();
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // a new file mode 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // mkstemp makes the file private; it gets the mode the file will have.
    if (fchmod(fd, mode) != 0 || !(out->fp = fdopen(fd, "wb"))) {
        // close and unlink may overwrite errno, so the first error is kept for the message.
        int e = errno;
        close(fd);
        unlink(out->temp.c_str());
        out->temp.clear();
        errno = e;
        return fail(why);
    }
    return true;
}

bool output_write(output_file *out, const void *data, size_t n, std::string *why)
{
    if (n == 0)
        return true;
    // fwrite may only fill the buffer, so a full disk can first show up in output_commit.
    if (fwrite(data, 1, n, out->fp) != n)
        return fail(why);
    return true;
}

bool output_commit(output_file *out, std::string *why)
{
    if (out->is_stdout) {
        out->fp = nullptr;
        if (fflush(stdout) != 0)
            return fail(why);
        return true;
    }
    FILE *fp = out->fp;
    // Cleared before closing, so a later output_abandon cannot close the stream twice.
    out->fp = nullptr;
    bool ok = fflush(fp) == 0;
    int e = errno;
    // The stream is closed even after a failed flush, but the earlier error is the one reported.
    // The rename waits until both have succeeded.
    if (fclose(fp) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && !out->temp.empty() && rename(out->temp.c_str(), out->target.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        if (!out->temp.empty())
            unlink(out->temp.c_str());
        errno = e;
        return fail(why);
    }
    out->temp.clear();
    return true;
}

void output_abandon(output_file *out)
{
    if (out->fp && !out->is_stdout)
        fclose(out->fp);
    out->fp = nullptr;
    if (!out->temp.empty())
        unlink(out->temp.c_str());
    out->temp.clear();
}

bool write_file_safely(const char *path, const void *data, size_t n, std::string *why)
{
    output_file out;
    if (!output_open(&out, path, why))
        return false;
    if (!output_write(&out, data, n, why)) {
        output_abandon(&out);
        return false;
    }
    return output_commit(&out, why);
}
