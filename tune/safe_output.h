// Output files that never leave a half-written file behind: a regular file
// (or a new one) is written through a temporary file beside it and put in
// place at the end, keeping an existing file's owner, group and mode (and
// its hard links: such a file is overwritten from the temporary instead of
// replaced); "-" and the file standard output is open on (/dev/stdout, or
// the log it is redirected to) are standard output, written in place; an
// existing device is written in place, a FIFO only when the caller allows
// it; a symbolic link is followed, also one whose target does not exist
// yet, so the file it points to is the one written. A file the user could
// not write with the shell's ">" is refused.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct output_file {
    std::string target; // the file the bytes are meant for
    std::string temp;   // temporary beside it, empty when written in place
    FILE *fp = nullptr;
    bool is_stdout = false;
    bool copy_over = false; // the commit overwrites target from temp
};

// Opens path for writing; fifo_ok lets a FIFO be written in place. False
// with *why set when it cannot be.
bool output_open(output_file *out, const char *path, std::string *why, bool fifo_ok = false);
// Writes n bytes; an empty write does nothing.
bool output_write(output_file *out, const void *data, size_t n, std::string *why);
// Flushes and puts the file in place. False with *why set, and nothing of
// a temporary left, when that fails.
bool output_commit(output_file *out, std::string *why);
// Gives up: the temporary file is removed, an existing file stays as it was.
void output_abandon(output_file *out);

// The whole of data to path, as above.
bool write_file_safely(const char *path, const void *data, size_t n, std::string *why);

// From now on SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ (a file-size
// limit reached) first remove every temporary not yet put in place, every
// file held below, and every folder registered below that is empty by
// then, and then end the process as the signal would. A signal other than
// SIGINT that is ignored when this is called stays ignored.
void output_cleanup_on_signals();
// A folder the run made, removed on such a signal while registered.
void output_track_folder(const char *path);
void output_untrack_folder(const char *path);

// For a run whose outputs stand or fall together: from now on every file
// that output_commit puts in place from a temporary is held, so that such
// a signal takes it away too, until output_keep_placed.
void output_hold_placed();
// Removes every file held (the run failed after some were in place).
void output_remove_placed();
// The run succeeded: the files held stay, and no more are held.
void output_keep_placed();
