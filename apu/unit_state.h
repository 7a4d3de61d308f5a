// The state one part of the sound unit carries from batch to batch, as
// plain byte regions, so that a snapshot can copy it out and back in. Each
// part lists its own; caches that a restore may simply drop, the output
// settings and the access marks are not listed.
#pragma once

#include <cstddef>

struct KelStateRegions {
    virtual void region(void *p, size_t bytes) = 0;
    template <class T>
    void of(T &v)
    {
        region(&v, sizeof v);
    }

protected:
    ~KelStateRegions() = default;
};

// The processor's registers and working flags (IAPU's pointers included:
// the caller keeps them as offsets), the peripheral state, the register
// file's side state, the hardware timers and the bus's state. Not the RAM.
void KelApuStateRegions(KelStateRegions &r);

// The synthesisers' state: the default model's voices, output record, echo
// line and filter, the hardware model's DSP. The echo line is listed only as
// far as it holds anything: a copy calls KelDspBeforeSave first, a restore
// KelDspBeforeRestore.
void KelDspStateRegions(KelStateRegions &r);
void KelDspBeforeSave();
void KelDspBeforeRestore();
