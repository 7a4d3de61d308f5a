// Preloaded into a program under test: once the program has renamed a file
// to a name that contains AURALENS_TEST_SIGNAL_AT, it sends itself signal
// AURALENS_TEST_SIGNAL (a number). So that a test can interrupt a run at an
// exact point: right after a given output has been put in place.
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <signal.h>

extern "C" int rename(const char *from, const char *to)
{
    using rename_fn = int (*)(const char *, const char *);
    static const rename_fn real = reinterpret_cast<rename_fn>(dlsym(RTLD_NEXT, "rename"));
    const int r = real(from, to);
    const char *at = getenv("AURALENS_TEST_SIGNAL_AT");
    const char *sig = getenv("AURALENS_TEST_SIGNAL");
    if (r == 0 && at && sig && strstr(to, at))
        raise(atoi(sig));
    return r;
}
