// The checks that the command lines of the player, the renderer and the
// trim tool share: numbers as options give them, and the files a run
// reads and writes, looked at before anything is rendered or played.
#pragma once

#include <string>
#include <vector>

// The one rule for numbers on every command line: decimal digits only, a
// leading '-' where negative numbers are allowed, and, where a fraction is
// allowed, a '.' with at least one digit on either side. No space, '+',
// hexadecimal, exponent, or anything after the digits.
bool plain_decimal(const char *text, bool negative, bool fraction);

// A whole number by that rule within lo..hi. False for anything else: "",
// "abc", "5abc", " 5", "+5", "0x10", "1e9" or a number out of range.
bool option_int(const char *text, long long lo, long long hi, int *out);

// Seconds by that rule (never negative, a fraction allowed) of at most max.
bool option_seconds(const char *text, double max, double *out);

// "invalid --NAME value 'TEXT'", the message for a refused option value.
std::string invalid_value(const char *name, const char *text);

// One file a run writes. A stream (the renderer's WAV) may be a FIFO,
// written in place as its reader takes it; every other output refuses a
// FIFO, whose open would wait for a reader. A file in a folder that the
// run makes itself has no folder to check yet.
struct output_path {
    const char *path;
    bool stream = false;
    bool in_new_folder = false;
};

// Checks the outputs of one run against each other and against the input,
// the way the shell's ">" would see them: each must lie in a folder that
// exists, an existing one must be writable by the user and no folder or
// (unless a stream) FIFO, none may be the input or another output (the
// same file by device and inode, or by its resolved name when it does not
// exist yet), and at most one may be standard output. False with *which
// set to the path refused and *why to the reason.
bool check_output_paths(const char *input, const std::vector<output_path> &outputs,
                        std::string *which, std::string *why);
// The same for outputs added to those of a run already checked (earlier):
// each is checked as above, against the input, the earlier outputs and
// the others added.
bool check_more_output_paths(const char *input, const std::vector<std::string> &earlier,
                             const std::vector<output_path> &outputs, std::string *which,
                             std::string *why);

// A folder a run is to make (the renderer's --stems): it may exist as a
// folder, or its parent folder must exist and be writable; it must not be
// the input. False with *why.
bool check_new_folder(const char *input, const char *dir, std::string *why);

// Whether path names standard output: "-", or a file that is the one
// standard output is open on (/dev/stdout, or the log it is redirected to).
bool names_stdout(const char *path);
