// The option layer: an argument vector (the input split at zero bytes)
// through a table of every kind and through the player's own table. What
// is taken must obey the number rule and land in range; nothing refused may
// change a value.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

#include "player/args.h"
#include "player/frame_pacing.h"
#include "player/playback.h"
#include "spc/spc_tempo.h"
#include "tune/fade.h"
#include "tune/options.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

// Each argument as the table's kind would take it, independently of it.
bool integer_taken(const char *a, long long lo, long long hi, int step, int *v)
{
    const bool minus = *a == '-';
    const char *digits = minus ? a + 1 : a;
    if (!*digits)
        return false;
    for (const char *p = digits; *p; p++)
        if (*p < '0' || *p > '9')
            return false;
    while (digits[0] == '0' && digits[1])
        digits++;
    if (strlen(digits) > 18)
        return false;
    const long long x = (minus ? -1 : 1) * strtoll(digits, nullptr, 10);
    if (x < lo || x > hi || (step && x % step))
        return false;
    *v = int(x);
    return true;
}

struct Targets {
    int flag = 0, count = 1, tempo = 100;
    bool on = false;
    double seconds = -1;
    int64_t ms = -1;
    const char *text = nullptr;
    int calls = 0;
};

std::vector<char *> argv_of(std::vector<std::string> &args)
{
    std::vector<char *> v;
    for (auto &s : args)
        v.push_back(&s[0]);
    v.push_back(nullptr);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The usage and the messages are not findings. The stream is replaced,
    // not descriptor 2: the fuzzer's report and the sanitizers' still show.
    if (!freopen("/dev/null", "w", stdout))
        abort();
    stderr = fopen("/dev/null", "w");
    if (!stderr)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> args{"prog"};
    const char *c = reinterpret_cast<const char *>(data);
    for (size_t i = 0; i < size && args.size() < 64;) {
        const char *z = static_cast<const char *>(memchr(c + i, 0, size - i));
        const size_t n = z ? size_t(z - (c + i)) : size - i;
        args.emplace_back(c + i, n);
        i += n + 1;
    }

    // Every kind, each value checked against the rule on its own.
    Targets t;
    option_table table;
    table.program = "fuzz";
    table.options = {
        opt_flag("flag", &t.flag, ""),
        opt_flag("on", &t.on, ""),
        opt_integer("count", &t.count, -1000, 1000, ""),
        opt_integer("tempo", &t.tempo, 25, 200, "", "steps", 25),
        opt_seconds("seconds", &t.seconds, 86400, ""),
        opt_millis("fade", &t.ms, FADE_MAX_SECONDS, ""),
        opt_text("text", &t.text, ""),
        opt_call("call", [&t](const char *a) { return ++t.calls, a[0] != 'x'; }, ""),
        opt_help(""),
    };
    {
        std::vector<std::string> copy = args;
        std::vector<char *> argv = argv_of(copy);
        optind = 0;
        int first = -1;
        const int status = parse_options(table, int(copy.size()), argv.data(), &first);
        check(status == -1 || status == 0 || status == 1);
        if (status == -1)
            check(first >= 1 && first <= int(copy.size()));
        check(t.count >= -1000 && t.count <= 1000);
        check(t.tempo >= 25 && t.tempo <= 200 && t.tempo % 25 == 0);
        check(t.seconds == -1 || (t.seconds >= 0 && t.seconds <= 86400));
        check(t.ms == -1 || (t.ms >= 0 && t.ms <= int64_t(FADE_MAX_SECONDS) * 1000));
    }
    // The rule itself, against a reading of its own, on every argument.
    for (const std::string &a : args) {
        int mine = 0, theirs = 0;
        const bool want = integer_taken(a.c_str(), -1000, 1000, 0, &mine);
        const bool got = option_int(a.c_str(), -1000, 1000, &theirs);
        check(want == got && (!got || mine == theirs));
        double s = -1;
        if (option_seconds(a.c_str(), 86400, &s)) {
            check(a.find_first_not_of("0123456789.") == std::string::npos);
            check(a[0] != '.' && a.back() != '.' && std::count(a.begin(), a.end(), '.') <= 1);
            check(s >= 0 && s <= 86400);
        }
    }

    // The player's own table.
    {
        std::vector<std::string> copy = args;
        std::vector<char *> argv = argv_of(copy);
        g_cfg_fps = -1;
        g_cfg_scale = 1;
        g_cfg_tempo = SPC_TEMPO_NORMAL;
        g_cfg_fade_ms = FADE_FROM_TAG;
        optind = 0;
        const int status = parse_player_args(int(copy.size()), argv.data());
        check(status == -1 || status == 0 || status == 1);
        check(g_cfg_fps >= -1 && g_cfg_fps <= MAX_FPS);
        check(g_cfg_scale >= 1 && g_cfg_scale <= MAX_SCALE);
        check(g_cfg_tempo >= SPC_TEMPO_MIN && g_cfg_tempo <= SPC_TEMPO_MAX &&
              g_cfg_tempo % SPC_TEMPO_STEP == 0);
        check(g_cfg_fade_ms == FADE_FROM_TAG ||
              (g_cfg_fade_ms >= 0 && g_cfg_fade_ms <= int64_t(FADE_MAX_SECONDS) * 1000));
        if (status == -1)
            check(g_cfg_num_files >= 0 && g_cfg_num_files < int(copy.size()));
    }
    return 0;
}
