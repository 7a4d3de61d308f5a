/*
 * Builds the entries of an option table and runs getopt_long over them. Entry k is registered
 * under the code FIRST_CODE + k; when that code comes back, parse_options finds the entry again
 * and store writes the argument through the pointer the entry holds. The targets must therefore
 * outlive the parse. Values are stored as the options are met, so those before a refused option
 * have already been written.
 */
#include "tune/options.h"

#include <cmath>
#include <getopt.h>
#include <utility>

namespace {

// getopt_long's value for table entry k.
enum { FIRST_CODE = 0x100 };

option_spec entry(const char *name, opt_kind kind, std::string help)
{
    option_spec s;
    s.name = name;
    s.kind = kind;
    s.help = std::move(help);
    return s;
}

bool takes_argument(opt_kind k)
{
    return k != opt_kind::help && k != opt_kind::flag;
}

// Stores the argument of s; false when it is refused.
bool store(const option_spec &s, const char *arg)
{
    switch (s.kind) {
    case opt_kind::help: return true;
    case opt_kind::flag:
        // Each opt_flag overload sets one of the two pointers and leaves the other null.
        if (s.to_int)
            *s.to_int = 1;
        if (s.to_bool)
            *s.to_bool = true;
        return true;
    case opt_kind::integer: {
        int v = 0;
        // With a step of 5, 10 and -10 pass and 12 is refused. A step of 0 ends the test before
        // the division.
        if (!option_int(arg, (long long)s.lo, (long long)s.hi, &v) ||
            (s.step > 0 && v % s.step != 0))
            return false;
        *s.to_int = v;
        return true;
    }
    case opt_kind::seconds: return option_seconds(arg, s.hi, s.to_seconds);
    case opt_kind::millis: {
        // The limit is tested in seconds, before the conversion. "1.2346" becomes 1234.6 and is
        // stored as 1235, where a plain cast would give 1234.
        double v = 0;
        if (!option_seconds(arg, s.hi, &v))
            return false;
        *s.to_millis = int64_t(std::llround(v * 1000.0));
        return true;
    }
    // The pointer itself is stored, not a copy: the text stays in argv.
    case opt_kind::text: *s.to_text = arg; return true;
    case opt_kind::call: return s.to_call(arg);
    }
    return false;
}

} // namespace

option_spec opt_help(std::string help)
{
    return entry("help", opt_kind::help, std::move(help));
}

option_spec opt_flag(const char *name, int *to, std::string help)
{
    option_spec s = entry(name, opt_kind::flag, std::move(help));
    s.to_int = to;
    return s;
}

option_spec opt_flag(const char *name, bool *to, std::string help)
{
    option_spec s = entry(name, opt_kind::flag, std::move(help));
    s.to_bool = to;
    return s;
}

option_spec opt_integer(const char *name, int *to, long long lo, long long hi, std::string help,
                        const char *range_text, int step)
{
    option_spec s = entry(name, opt_kind::integer, std::move(help));
    s.to_int = to;
    // A double holds whole numbers up to 2^53 exactly, so limits in the range of an int come back
    // unchanged when store casts them.
    s.lo = double(lo);
    s.hi = double(hi);
    s.step = step;
    s.range_text = range_text;
    return s;
}

option_spec opt_seconds(const char *name, double *to, double max, std::string help,
                        const char *range_text)
{
    option_spec s = entry(name, opt_kind::seconds, std::move(help));
    s.to_seconds = to;
    s.hi = max;
    s.range_text = range_text;
    return s;
}

option_spec opt_millis(const char *name, int64_t *to, double max_seconds, std::string help,
                       const char *range_text)
{
    option_spec s = entry(name, opt_kind::millis, std::move(help));
    s.to_millis = to;
    s.hi = max_seconds;
    s.range_text = range_text;
    return s;
}

option_spec opt_text(const char *name, const char **to, std::string help)
{
    option_spec s = entry(name, opt_kind::text, std::move(help));
    s.to_text = to;
    return s;
}

option_spec opt_call(const char *name, std::function<bool(const char *)> to, std::string help)
{
    option_spec s = entry(name, opt_kind::call, std::move(help));
    s.to_call = std::move(to);
    return s;
}

void print_usage(const option_table &t, FILE *out)
{
    fputs(t.usage_head.c_str(), out);
    for (const option_spec &s : t.options)
        fputs(s.help.c_str(), out);
    fputs(t.usage_tail.c_str(), out);
}

int parse_options(const option_table &t, int argc, char **argv, int *operands)
{
    std::vector<struct option> longs;
    for (size_t k = 0; k < t.options.size(); k++)
        longs.push_back({t.options[k].name,
                         takes_argument(t.options[k].kind) ? required_argument : no_argument,
                         nullptr, FIRST_CODE + int(k)});
    // getopt_long is given no count and stops at this all-zero entry.
    longs.push_back({nullptr, 0, nullptr, 0});
    for (;;) {
        // "-h" comes back as 'h' and errors as '?', both below FIRST_CODE (256), so they cannot be
        // taken for a table entry.
        const int c = getopt_long(argc, argv, "h", longs.data(), nullptr);
        if (c == -1)
            break;
        // For a code below FIRST_CODE this wraps to a huge number, so c is compared with
        // FIRST_CODE before k is used as an index.
        const size_t k = size_t(c - FIRST_CODE);
        if (c == 'h' || (c >= FIRST_CODE && k < t.options.size() &&
                         t.options[k].kind == opt_kind::help)) {
            print_usage(t, stdout);
            return 0;
        }
        if (c < FIRST_CODE || k >= t.options.size()) {
            // getopt_long has already said what is wrong.
            print_usage(t, stderr);
            return 1;
        }
        const option_spec &s = t.options[k];
        // optarg is null for a flag, which store does not read. Flags are not refused, so the
        // message below has an argument to show.
        if (!store(s, optarg)) {
            // A function of the program's own has said why.
            if (s.kind == opt_kind::call)
                return 1;
            fprintf(stderr, "%s: %s", t.program, invalid_value(s.name, optarg).c_str());
            if (s.range_text)
                fprintf(stderr, " (%s)", s.range_text);
            fputc('\n', stderr);
            return 1;
        }
    }
    *operands = optind;
    // Not an exit status: 0 and 1 are taken by the help and the errors.
    return -1;
}
