// One table of options per program, from which its command line is parsed
// and its usage printed: the player, the renderer and the trim tool each
// list their options once (name, argument, range, where the value goes,
// help lines) and share the parsing, the number rule and the messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tune/option_check.h"

enum class opt_kind {
    help,    // -h, --help: the usage on standard output, status 0
    flag,    // no argument: the target is set
    integer, // a whole number in lo..hi, a multiple of step when step > 0
    seconds, // a time in seconds, 0..hi, with or without a fraction
    millis,  // the same, kept as whole milliseconds (rounded)
    text,    // the argument as given
    call,    // handed to the program's own function
};

struct option_spec {
    const char *name = "";
    opt_kind kind = opt_kind::flag;
    // Where the value goes: one of these, by kind.
    int *to_int = nullptr;      // flag (set to 1), integer
    bool *to_bool = nullptr;    // flag
    double *to_seconds = nullptr;
    int64_t *to_millis = nullptr;
    const char **to_text = nullptr;
    // call: true to go on; false ends the parse with status 1, after the
    // function has said what is wrong.
    std::function<bool(const char *arg)> to_call;
    double lo = 0, hi = 0;
    int step = 0;
    // Appended to the message for a refused value, in brackets; none when
    // null.
    const char *range_text = nullptr;
    // The option's lines in the usage text, as printed (each ends in '\n').
    std::string help;
};

struct option_table {
    const char *program = "";  // the messages' prefix
    std::string usage_head;    // printed before the options' help lines
    std::vector<option_spec> options;
    std::string usage_tail;    // and after them
};

// Table entries.
option_spec opt_help(std::string help);
option_spec opt_flag(const char *name, int *to, std::string help);
option_spec opt_flag(const char *name, bool *to, std::string help);
option_spec opt_integer(const char *name, int *to, long long lo, long long hi, std::string help,
                        const char *range_text = nullptr, int step = 0);
option_spec opt_seconds(const char *name, double *to, double max, std::string help,
                        const char *range_text = nullptr);
option_spec opt_millis(const char *name, int64_t *to, double max_seconds, std::string help,
                       const char *range_text = nullptr);
option_spec opt_text(const char *name, const char **to, std::string help);
option_spec opt_call(const char *name, std::function<bool(const char *)> to, std::string help);

// The usage text: head, every option's help lines in table order, tail.
void print_usage(const option_table &t, FILE *out);

// Parses argv's options (getopt_long's rules: "--name value" or
// "--name=value", an unambiguous prefix stands for the name, "--" ends the
// options, operands may stand between them) into the table's targets, in
// command-line order, so a later occurrence wins. -1 to go on, with
// *operands the index of the first operand (argv is permuted so that the
// operands come last, in their order); else the exit status: 0 after the
// help, 1 after a message for an unknown option, a missing argument, an
// ambiguous prefix or a refused value (with the usage on the error stream
// for the first three).
int parse_options(const option_table &t, int argc, char **argv, int *operands);
