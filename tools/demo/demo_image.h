// Puts the demo together: driver, tables, sample directory and samples in
// one sound-RAM image, and the snapshot that starts it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/driver.h"
#include "tools/demo/spc_file.h"

// Where things ended up, [start, end) each.
struct DemoLayout {
    uint16_t code_start, code_end;
    uint16_t tables_start, tables_end;
    uint16_t sequence_start, sequence_end;
    uint16_t directory;
    uint16_t samples_start, samples_end;
    uint32_t echo_start, echo_end;
    std::vector<uint16_t> sample_starts; // per directory entry
};

struct DemoBuild {
    SpcSnapshot snapshot;
    DemoLayout layout;
    std::vector<std::string> errors; // empty when the build is sound
};

DemoBuild build_demo();
