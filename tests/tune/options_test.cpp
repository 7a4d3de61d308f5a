// The option layer: the one number rule, the table's kinds and getopt_long's
// conventions in-process, and the same rule in the player, the renderer and
// the trim tool as a user meets it.
#include <gtest/gtest.h>

#include <getopt.h>
#include <string>
#include <vector>

#include "run_command.h"
#include "tune/fade.h"
#include "tune/options.h"

namespace {

// A number is digits, with a leading minus where negative is set and one point with digits on both
// sides where fraction is set. A leading space, a plus sign, hexadecimal, exponents, inf and nan
// are refused, although strtod would read them.
TEST(NumberRule, PlainDecimalOnly)
{
    // Some texts appear twice because the flags decide: "-10" passes with negative set and fails
    // without it, and "1.5" does the same with fraction.
    const struct {
        const char *text;
        bool negative, fraction, ok;
    } cases[] = {
        {"0", false, false, true},      {"300", false, false, true},
        {"007", false, false, true},    {"-10", true, false, true},
        {"-10", false, false, false},   {"1.5", false, true, true},
        {"1.5", false, false, false},   {"0.004", false, true, true},
        {"-1.5", true, true, true},     {"", false, true, false},
        {"-", true, false, false},      {".5", false, true, false},
        {"5.", false, true, false},     {"1.2.3", false, true, false},
        {" 1", false, true, false},     {"1 ", false, true, false},
        {"+100", true, false, false},   {" +100", true, false, false},
        {"0x10", false, false, false},  {"0x1p1", false, true, false},
        {"1e1", false, true, false},    {"1E1", false, true, false},
        {"5abc", false, false, false},  {"abc", false, false, false},
        {"inf", false, true, false},    {"nan", false, true, false},
        {"1,5", false, true, false},    {"--5", true, false, false},
        {"\t5", false, false, false},   {"5\n", false, false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plain_decimal(c.text, c.negative, c.fraction), c.ok)
            << "'" << c.text << "' negative " << c.negative << " fraction " << c.fraction;
}

TEST(NumberRule, WholeNumbersAndSecondsInRange)
{
    int v = -7;
    EXPECT_TRUE(option_int("2147483647", INT32_MIN, INT32_MAX, &v));
    EXPECT_EQ(v, 2147483647);
    EXPECT_TRUE(option_int("-2147483648", INT32_MIN, INT32_MAX, &v));
    EXPECT_EQ(v, INT32_MIN);
    // One past the upper end, values too wide for 32 and for 64 bits, and one past the lower end:
    // a conversion that wrapped back into the range would be caught.
    for (const char *t : {"2147483648", "99999999999", "99999999999999999999999999", "-2147483649"})
        EXPECT_FALSE(option_int(t, INT32_MIN, INT32_MAX, &v)) << t;
    EXPECT_FALSE(option_int("1001", 0, 1000, &v));
    // Leading zeros are digits like any other.
    EXPECT_TRUE(option_int("0000000000000000000000005", 0, 1000, &v));
    // The range is judged by the value, not by the number of digits.
    EXPECT_EQ(v, 5);
    double s = -1;
    // The limit itself is allowed; half a second more is refused below.
    EXPECT_TRUE(option_seconds("86400", 86400, &s));
    EXPECT_EQ(s, 86400);
    EXPECT_TRUE(option_seconds("0.25", 86400, &s));
    // 0.25 is exact in binary, so the doubles can be compared for equality.
    EXPECT_EQ(s, 0.25);
    EXPECT_FALSE(option_seconds("86400.5", 86400, &s));
    // 400 nines are beyond the largest double, about 1.8e308, so a plain conversion would give
    // infinity; this must be refused as well.
    EXPECT_FALSE(option_seconds(std::string(400, '9').c_str(), 86400, &s));
}

// A table of every kind, parsed as a program would.
struct Targets {
    // The starting values differ from what the tests pass in, so a store is visible and a refused
    // value can be seen to leave its target alone.
    int flag = 0, count = 5, tempo = 100;
    bool on = false;
    double seconds = -1;
    int64_t ms = FADE_FROM_TAG;
    const char *path = nullptr;
    std::string called;
};

// The table keeps pointers into t, so t must outlive the table and any parse made with it.
option_table table_for(Targets *t)
{
    option_table table;
    table.program = "options_test";
    table.usage_head = "head\n";
    table.usage_tail = "tail\n";
    // The order matters to the usage test, which expects the help lines in this order. The last
    // argument of tempo is a step: 175 is accepted, while 30 is refused although it lies between
    // 25 and 200. The text given for count ends up in brackets in its error message; tempo passes
    // nullptr and its message has none.
    table.options = {
        opt_flag("flag", &t->flag, " --flag\n"),
        opt_flag("on", &t->on, " --on\n"),
        opt_integer("count", &t->count, -5, 10, " --count N\n", "-5 to 10"),
        opt_integer("tempo", &t->tempo, 25, 200, " --tempo P\n", nullptr, 25),
        opt_seconds("seconds", &t->seconds, 60, " --seconds N\n"),
        opt_millis("fade", &t->ms, FADE_MAX_SECONDS, " --fade S\n"),
        opt_text("path", &t->path, " --path FILE\n"),
        opt_call("call",
                 [t](const char *arg) {
                     // The argument is stored before it is judged, so called is set even for "no".
                     // Returning false ends the parse with status 1, and the option layer adds no
                     // message of its own.
                     t->called = arg;
                     return std::string(arg) != "no";
                 },
                 " --call X\n"),
        opt_help(" -h, --help\n"),
    };
    return table;
}

// Status is -1 when the program should go on, 0 after help and 1 after a refusal; -2 means that
// nothing has been parsed yet. Operands are filled in only for -1.
struct Parse {
    int status = -2;
    std::vector<std::string> operands;
    std::string err;
};

// Runs parse_options on args as a command line, with a program name put in front, and collects the
// status, the operands and what was written to stderr.
Parse parse(const option_table &table, std::vector<std::string> args)
{
    // Zero makes glibc's getopt start afresh. Without it a second parse in the same process would
    // go on from where the last one stopped.
    optind = 0;
    // Targets::path is a bare pointer that a test reads after this function has returned, so the
    // argument strings are static. The next call replaces them, which ends the life of such a
    // pointer.
    static std::vector<std::string> storage;
    static std::vector<char *> argv;
    storage = args;
    storage.insert(storage.begin(), "prog");
    argv.clear();
    // The pointers are taken after the last insertion, because inserting can move the strings and
    // leave earlier pointers dangling.
    for (auto &s : storage)
        argv.push_back(&s[0]);
    // The closing null is what a C argv has after its last entry; the count passed on leaves it
    // out.
    argv.push_back(nullptr);
    Parse p;
    int first = -1;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    p.status = parse_options(table, int(argv.size() - 1), argv.data(), &first);
    testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    // getopt_long moves operands behind the options within argv, so they are read from argv
    // starting at first, not from args.
    if (p.status == -1)
        for (int i = first; i < int(argv.size() - 1); i++)
            p.operands.push_back(argv[i]);
    return p;
}

// Options and operands are mixed on purpose. The last "--flag" follows "--" and so counts as an
// operand, after "a" and "b".
TEST(OptionTable, EveryKindGoesWhereItSays)
{
    Targets t;
    const option_table table = table_for(&t);
    const Parse p = parse(table, {"a", "--flag", "--on", "--count=-5", "--tempo", "175", "b",
                                  "--seconds", "1.5", "--fade", "0.0005", "--path", "x.png",
                                  "--call", "yes", "--", "--flag"});
    EXPECT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(p.operands, (std::vector<std::string>{"a", "b", "--flag"}));
    EXPECT_EQ(t.flag, 1);
    EXPECT_TRUE(t.on);
    EXPECT_EQ(t.count, -5);
    EXPECT_EQ(t.tempo, 175);
    EXPECT_EQ(t.seconds, 1.5);
    EXPECT_EQ(t.ms, 1); // rounded to the nearest ms
    EXPECT_STREQ(t.path, "x.png");
    EXPECT_EQ(t.called, "yes");
}

TEST(OptionTable, PrefixesAndLaterOccurrences)
{
    Targets t;
    const option_table table = table_for(&t);
    // "--cou" and "--se" each fit one name in the table. Count is given twice, and the later 4
    // replaces the 3.
    EXPECT_EQ(parse(table, {"--cou", "3", "--count", "4", "--se=2"}).status, -1);
    EXPECT_EQ(t.count, 4);
    EXPECT_EQ(t.seconds, 2);
    // "--f" is "flag" or "fade".
    const Parse p = parse(table, {"--f"});
    EXPECT_EQ(p.status, 1);
    EXPECT_NE(p.err.find("ambiguous"), std::string::npos) << p.err;
    EXPECT_NE(p.err.find("head\n"), std::string::npos) << "usage follows";
}

// The message gives the full option name even when a prefix was typed: "--co" is reported as
// --count. An empty said means that stderr must stay empty. In the first help case the bad count
// comes after --help and is not reached, so the status is 0.
TEST(OptionTable, RefusalsSayWhichOptionAndValue)
{
    const struct {
        std::vector<std::string> args;
        int status;
        const char *said;
    } cases[] = {
        {{"--count", "11"}, 1, "options_test: invalid --count value '11' (-5 to 10)\n"},
        {{"--co", "0x1"}, 1, "options_test: invalid --count value '0x1' (-5 to 10)\n"},
        {{"--tempo", "30"}, 1, "options_test: invalid --tempo value '30'\n"},
        {{"--tempo", " +100"}, 1, "options_test: invalid --tempo value ' +100'\n"},
        {{"--seconds", "61"}, 1, "options_test: invalid --seconds value '61'\n"},
        {{"--seconds", "1e1"}, 1, "options_test: invalid --seconds value '1e1'\n"},
        {{"--fade", "3600.5"}, 1, "options_test: invalid --fade value '3600.5'\n"},
        {{"--fade", "-1"}, 1, "options_test: invalid --fade value '-1'\n"},
        {{"--call", "no"}, 1, ""}, // the function speaks for itself
        {{"--count"}, 1, "requires an argument"},
        {{"--bogus"}, 1, "bogus"},
        {{"-x"}, 1, "invalid option"},
        {{"--help", "--count", "99"}, 0, ""},
        {{"x", "-h"}, 0, ""},
    };
    for (const auto &c : cases) {
        Targets t;
        const Parse p = parse(table_for(&t), c.args);
        EXPECT_EQ(p.status, c.status) << c.args[0];
        if (c.said[0]) {
            EXPECT_NE(p.err.find(c.said), std::string::npos) << c.args[0] << ": " << p.err;
        } else {
            EXPECT_EQ(p.err, "") << c.args[0];
        }
    }
    Targets t;
    // 99 is above the limit of 10, so count must keep its starting value of 5.
    EXPECT_EQ(parse(table_for(&t), {"--count", "99"}).status, 1);
    EXPECT_EQ(t.count, 5) << "a refused value is not stored";
}

TEST(OptionTable, UsageIsHeadHelpLinesTail)
{
    Targets t;
    const option_table table = table_for(&t);
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    print_usage(table, f);
    // open_memstream makes text and size valid only after a flush or close, so the stream is
    // closed before they are read; the buffer then belongs to the caller, who frees it.
    fclose(f);
    EXPECT_EQ(std::string(text, size),
              "head\n --flag\n --on\n --count N\n --tempo P\n --seconds N\n --fade S\n"
              " --path FILE\n --call X\n -h, --help\ntail\n");
    free(text);
}

// Every program takes numbers by the same rule: what it refuses ends the run
// with status 1 and a message naming the option and the value, before any
// file is read or written.
TEST(NumberRuleInPrograms, RefusedTheSameEverywhere)
{
    // The paths do not exist, so a program that opened its input before checking the number would
    // report that instead. The searches for "cannot open" and "Failed to open" below rely on this.
    const std::string player = "auralens", render = "auralens-render", trim = "auralens-trim";
    const std::string files = " /nonexistent/in.spc /nonexistent/out";
    const struct {
        std::string program;
        const char *option;
        const char *value;
    } cases[] = {
        {render, "seconds", "0x1p1"}, {render, "seconds", " 1"},  {render, "seconds", "1e1"},
        {render, "seconds", "+1"},    {render, "seconds", ".5"},  {render, "start", "0x10"},
        {render, "start", "1e0"},     {render, "fade", "1e1"},    {render, "fade", "0x10"},
        {render, "tempo", " +100"},   {render, "tempo", "+100"},  {render, "tempo", "1e2"},
        {render, "rate", " 8000"},    {render, "rate", "0x1f40"}, {render, "rate", "8e3"},
        {render, "default_time", "+5"}, {render, "extra_time", " -1"},
        {trim, "seconds", "0x1p1"},   {trim, "seconds", " 1"},    {trim, "seconds", "1e1"},
        {trim, "seconds", "+2"},
        {player, "fade", "0x10"},     {player, "fade", "1e1"},    {player, "fade", " 1"},
        {player, "tempo", " +100"},   {player, "tempo", "0x64"},  {player, "default_time", "0x10"},
        {player, "default_time", "1e9"}, {player, "extra_time", "+5"}, {player, "fps", " 60"},
        {player, "scale", "+2"},
    };
    for (const auto &c : cases) {
        // Both branches end in the two dashes of the option under test. The quoting keeps the
        // leading space of a value such as " 1", which the shell would otherwise drop.
        const std::string cmd = (c.program == player ? "--nosound --novideo --" : "--") +
                                std::string(c.option) + " " + shell_quote(c.value) + files;
        const command_result r = run_program(c.program, cmd, program_options().within(60).errors_in_out());
        EXPECT_EQ(r.status, 1) << cmd;
        const std::string said =
            std::string("invalid --") + c.option + " value '" + c.value + "'";
        EXPECT_NE(r.out.find(said), std::string::npos) << cmd << "\n" << r.out;
        EXPECT_EQ(r.out.find("cannot open"), std::string::npos) << cmd << "\n" << r.out;
        EXPECT_EQ(r.out.find("Failed to open"), std::string::npos) << cmd << "\n" << r.out;
    }
}

TEST(NumberRuleInPrograms, PlainNumbersStillWork)
{
    const std::string demo = std::string(AURALENS_BUILD_DIR) + "/auralens-demo.spc";
    const std::string out = testing::TempDir() + "options_test_out.wav";
    const std::string trimmed = testing::TempDir() + "options_test_out.spc";
    // The accepted side of the rule: fractions, leading zeros in 007, a negative extra_time, and
    // values given both after a space and after an equals sign.
    const struct {
        const char *program;
        std::string args;
    } runs[] = {
        {"auralens-render", "--seconds 0.5 --start 0.25 --fade 0.1 --tempo 125 --rate 8000 "
                            "--default_time 007 --extra_time -10 " + demo + " " + out},
        {"auralens-render", "--seconds=1 --fade=0 --rate=32000 " + demo + " " + out},
        {"auralens-trim", "--seconds 0.5 " + demo + " " + trimmed},
    };
    for (const auto &run : runs) {
        const command_result r = run_program(run.program, run.args);
        EXPECT_EQ(r.status, 0) << run.program << " " << run.args << "\n" << r.err;
    }
    // The first two runs write the same WAV path, so one removal is enough for both.
    remove(out.c_str());
    remove(trimmed.c_str());
}

} // namespace
