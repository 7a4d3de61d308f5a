#include "tune/safe_output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tune/option_check.h"
#include "tune/tune_files.h"

namespace {

bool fail(std::string *why, const char *what = nullptr)
{
    *why = what ? what : strerror(errno);
    return false;
}

// What a signal must take away: a list that only grows, of nodes that are
// reused once free, so that the handler needs nothing but unlink and rmdir
// and never meets freed memory.
enum tracked_kind { TRACKED_TEMP, TRACKED_PLACED, TRACKED_FOLDER };
struct tracked_name {
    tracked_name *next;
    volatile sig_atomic_t used;
    volatile sig_atomic_t kind;
    size_t room; // bytes of path
    char *path;
};
tracked_name *volatile tracked_head = nullptr;
// Files put in place are held (tracked) while this is set.
bool holding_placed = false;
// Between the threads of the renderer's --jobs; the handler never takes it.
std::mutex tracked_lock;
// Threads inside a signals_blocked (a file made or renamed and the list
// not yet told), which the handler waits for; once it has begun, no thread
// enters one any more.
std::atomic<int> changing{0};
std::atomic<int> ending{0};
thread_local int blocked_depth = 0;

// Signals are blocked in this thread while the list and the files it names
// change; a signal taken by another thread meanwhile waits for the change.
struct signals_blocked {
    sigset_t old;
    signals_blocked()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        if (blocked_depth++ > 0)
            return;
        changing++;
        if (ending) {
            // The process ends as soon as the handler is done.
            changing--;
            for (;;)
                pause();
        }
    }
    ~signals_blocked()
    {
        if (--blocked_depth == 0)
            changing--;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
};

void track(const char *path, tracked_kind kind)
{
    const size_t n = strlen(path) + 1;
    signals_blocked blocked;
    std::lock_guard<std::mutex> hold(tracked_lock);
    tracked_name *t = tracked_head;
    while (t && (t->used || t->room < n))
        t = t->next;
    if (!t) {
        t = static_cast<tracked_name *>(malloc(sizeof(tracked_name)));
        char *room = static_cast<char *>(malloc(n < 256 ? 256 : n));
        if (!t || !room) {
            free(t);
            free(room);
            return;
        }
        t->used = 0;
        t->room = n < 256 ? 256 : n;
        t->path = room;
        t->next = tracked_head;
        tracked_head = t;
    }
    memcpy(t->path, path, n);
    t->kind = kind;
    t->used = 1;
}

void untrack(const char *path, tracked_kind kind)
{
    signals_blocked blocked;
    std::lock_guard<std::mutex> hold(tracked_lock);
    for (tracked_name *t = tracked_head; t; t = t->next)
        if (t->used && t->kind == kind && strcmp(t->path, path) == 0) {
            t->used = 0;
            return;
        }
}

extern "C" void remove_tracked_and_end(int sig)
{
    ending = 1;
    while (changing.load() != 0) {
    }
    for (int pass = 0; pass < 2; pass++)
        for (tracked_name *t = tracked_head; t; t = t->next)
            if (t->used && (t->kind == TRACKED_FOLDER) == (pass == 1))
                pass ? rmdir(t->path) : unlink(t->path);
    // The handler was reset on entry; the signal, blocked until it returns,
    // then ends the process as it would have.
    raise(sig);
}

bool copy_file(const char *from, const char *to, std::string *why)
{
    int in = open(from, O_RDONLY);
    if (in < 0)
        return fail(why);
    int out = open(to, O_WRONLY | O_TRUNC);
    if (out < 0) {
        int e = errno;
        close(in);
        errno = e;
        return fail(why);
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t got = read(in, buf.data(), buf.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t put = write(out, buf.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                ok = false;
            else
                done += put;
        }
        if (!ok)
            break;
    }
    int e = errno;
    close(in);
    if (close(out) != 0 && ok) {
        ok = false;
        e = errno;
    }
    errno = e;
    return ok || fail(why);
}

} // namespace

bool output_open(output_file *out, const char *path, std::string *why, bool fifo_ok)
{
    *out = output_file();
    if (names_stdout(path)) {
        // Written where standard output already writes, so that ">>" appends.
        out->is_stdout = true;
        out->fp = stdout;
        out->target = path;
        return true;
    }
    out->target = path;
    struct stat lst;
    if (lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode))
        out->target = resolved_path(path);

    struct stat st;
    const bool exists = stat(out->target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return fail(why, "it is a directory");
    if (exists && S_ISFIFO(st.st_mode) && !fifo_ok)
        return fail(why, "it is a FIFO, not a regular file");
    if (exists && faccessat(AT_FDCWD, out->target.c_str(), W_OK, AT_EACCESS) != 0)
        return fail(why);
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or an allowed FIFO is the user's choice of destination.
        int fd = open(out->target.c_str(), O_WRONLY);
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
    int fd, e;
    {
        // Blocked, so that no signal comes between the file and its tracking.
        signals_blocked blocked;
        fd = mkstemp(name.data());
        e = errno;
        if (fd >= 0)
            track(name.data(), TRACKED_TEMP);
    }
    if (fd < 0) {
        errno = e;
        return fail(why);
    }
    out->temp = name.data();
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = true;
    if (exists) {
        // A replaced file keeps its owner and group where the user may give
        // them (always as root); where not, or where a rename would break
        // the file's other links, the commit overwrites it instead.
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            int group_only = fchown(fd, uid_t(-1), st.st_gid);
            (void)group_only;
        }
        struct stat made;
        ok = fstat(fd, &made) == 0;
        out->copy_over = ok && (made.st_uid != st.st_uid || made.st_gid != st.st_gid ||
                                st.st_nlink > 1);
    }
    // mkstemp makes the file private; it gets the mode the file will have.
    if (!ok || fchmod(fd, mode) != 0 || !(out->fp = fdopen(fd, "wb"))) {
        e = errno;
        close(fd);
        unlink(out->temp.c_str());
        untrack(out->temp.c_str(), TRACKED_TEMP);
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
    out->fp = nullptr;
    bool ok = fflush(fp) == 0;
    int e = errno;
    if (fclose(fp) != 0 && ok) {
        ok = false;
        e = errno;
    }
    std::string copy_why;
    // No signal comes between the file's new name and its holding.
    signals_blocked blocked;
    if (ok && !out->temp.empty()) {
        if (out->copy_over) {
            if (!copy_file(out->temp.c_str(), out->target.c_str(), &copy_why)) {
                ok = false;
                e = errno;
            }
            unlink(out->temp.c_str());
        } else if (rename(out->temp.c_str(), out->target.c_str()) != 0) {
            ok = false;
            e = errno;
        }
    }
    if (!ok) {
        if (!out->temp.empty())
            unlink(out->temp.c_str());
        untrack(out->temp.c_str(), TRACKED_TEMP);
        out->temp.clear();
        errno = e;
        return fail(why);
    }
    if (holding_placed && !out->temp.empty())
        track(out->target.c_str(), TRACKED_PLACED);
    untrack(out->temp.c_str(), TRACKED_TEMP);
    out->temp.clear();
    return true;
}

void output_abandon(output_file *out)
{
    if (out->fp && !out->is_stdout)
        fclose(out->fp);
    out->fp = nullptr;
    if (!out->temp.empty()) {
        unlink(out->temp.c_str());
        untrack(out->temp.c_str(), TRACKED_TEMP);
    }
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

void output_cleanup_on_signals()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = remove_tracked_and_end;
    sa.sa_flags = SA_RESETHAND;
    sigfillset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
        // One ignored from the start (nohup, trap '') stays ignored: a
        // write then fails and says why. Not SIGINT, which a shell ignores
        // in every job it starts in the background.
        struct sigaction was;
        if (sig != SIGINT && sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

void output_track_folder(const char *path)
{
    track(path, TRACKED_FOLDER);
}

void output_untrack_folder(const char *path)
{
    untrack(path, TRACKED_FOLDER);
}

void output_hold_placed()
{
    holding_placed = true;
}

void output_remove_placed()
{
    signals_blocked blocked;
    std::lock_guard<std::mutex> hold(tracked_lock);
    for (tracked_name *t = tracked_head; t; t = t->next)
        if (t->used && t->kind == TRACKED_PLACED) {
            unlink(t->path);
            t->used = 0;
        }
}

void output_keep_placed()
{
    signals_blocked blocked;
    std::lock_guard<std::mutex> hold(tracked_lock);
    holding_placed = false;
    for (tracked_name *t = tracked_head; t; t = t->next)
        if (t->kind == TRACKED_PLACED)
            t->used = 0;
}
