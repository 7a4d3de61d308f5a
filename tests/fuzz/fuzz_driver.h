// What the driver targets share: load a snapshot from memory, run 20
// batches in the configuration the input picks, and treat a batch that
// takes longer than the time guard as a finding.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "apu/access_marks.h"
#include "tune/memsurface.h"
#include "spc/spc.h"
#include "spc/spc_format.h"

namespace fuzz {

enum { BATCHES = 20, BATCH_BYTES = 1764 };

// Thread CPU time, so that other work on the machine does not count.
inline double cpu_ms()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AURALENS_FUZZ_ASAN 1
#endif
#endif

// Milliseconds one batch may take: 2 ms of plain-build work. The address
// sanitizer makes every batch about five times slower (the slowest honest
// program, a BRK loop, takes 0.2 ms plain and 2 ms sanitized), so its limit
// is five times larger. AURALENS_FUZZ_BATCH_MS overrides either.
inline double batch_limit_ms()
{
    static double limit = [] {
        const char *v = getenv("AURALENS_FUZZ_BATCH_MS");
        double ms = v ? atof(v) : 0;
#ifdef AURALENS_FUZZ_ASAN
        const double plain = 2.0 * 5;
#else
        const double plain = 2.0;
#endif
        return ms > 0 ? ms : plain;
    }();
    return limit;
}

// Loads the snapshot in the configuration its header picks: the byte after
// the tag presence byte is read neither by the loader nor by the tag
// reader, so its low bits switch interpolation, echo and the cycle-timed
// run with the hardware DSP.
inline bool load_snapshot(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        memsurface_alloc();
        ready = true;
    }
    uint8_t pick = size > spcfile::VERSION_OFFSET ? data[spcfile::VERSION_OFFSET] : 0;
    SpcConfig cfg;
    cfg.interpolation = pick & 1;
    cfg.echo = (pick >> 1) & 1;
    cfg.accurate = (pick >> 2) & 1;
    if (SPC_set_state(&cfg) != BATCH_BYTES)
        abort();
    FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!fp)
        return false;
    int loaded = SPC_loadFP(fp);
    fclose(fp);
    if (!loaded)
        return false;
    memsurface_clear();
    last_pc = 0xFFFFFFFF;
    return true;
}

// Time of batch `which` when the input is run afresh up to it.
inline double replay_batch_ms(const uint8_t *data, size_t size, int which, uint8_t *buffer)
{
    load_snapshot(data, size);
    for (int b = 0; b < which; b++)
        SPC_update(buffer);
    double start = cpu_ms();
    SPC_update(buffer);
    return cpu_ms() - start;
}

inline void run_snapshot(const uint8_t *data, size_t size)
{
    static uint8_t buffer[BATCH_BYTES];
    if (!load_snapshot(data, size))
        return;
    for (int b = 0; b < BATCHES; b++) {
        double start = cpu_ms();
        SPC_update(buffer);
        double took = cpu_ms() - start;
        if (took <= batch_limit_ms())
            continue;
        // A busy machine can slow one batch; a slow input is slow every time.
        for (int again = 0; again < 2 && took > batch_limit_ms(); again++)
            took = std::min(took, replay_batch_ms(data, size, b, buffer));
        if (took > batch_limit_ms()) {
            fprintf(stderr, "time guard: batch %d took %.2f ms (limit %.2f ms)\n", b, took,
                    batch_limit_ms());
            abort();
        }
        // The replays left the unit at batch b + 1, as the first run did.
    }
}

} // namespace fuzz
