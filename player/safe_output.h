// Output files that never leave a half-written file behind: a regular file
// (or a new one) is written through a temporary file beside it and renamed
// into place at the end, keeping an existing file's mode; "-" is standard
// output; an existing FIFO or device is written in place; a symbolic link
// is followed, so the file it points to is the one replaced.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct output_file {
    std::string target; // the file the bytes are meant for
    std::string temp;   // temporary beside it, empty when written in place
    FILE *fp = nullptr;
    bool is_stdout = false;
};

// Opens path for writing. False with *why set when it cannot be.
bool output_open(output_file *out, const char *path, std::string *why);
// Writes n bytes; an empty write does nothing.
bool output_write(output_file *out, const void *data, size_t n, std::string *why);
// Flushes and puts the file in place. False with *why set, and nothing of
// a temporary left, when that fails.
bool output_commit(output_file *out, std::string *why);
// Gives up: the temporary file is removed, an existing file stays as it was.
void output_abandon(output_file *out);

// The whole of data to path, as above.
bool write_file_safely(const char *path, const void *data, size_t n, std::string *why);
