// The loader and driver on whole, valid-sized snapshots whose mutations go
// where they matter: the processor registers, the DSP registers and chosen
// regions of sound RAM. Most bytes of a raw file are never looked at.
#include <cstring>

#include "tests/fuzz/fuzz_driver.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t max_size);

namespace {

using namespace spcfile;

struct region {
    size_t offset, size;
};

// The regions worth mutating, by file offset.
const region fixed_regions[] = {
    {REGS_OFFSET, REGS_LENGTH},
    {VERSION_OFFSET, 1},              // echo and interpolation switches
    {DSP_OFFSET, DSP_LENGTH},
    {RAM_OFFSET + 0x00, 0x100},       // page 0 and the I/O registers
    {RAM_OFFSET + 0x100, 0x100},      // stack page
    {EXTRA_OFFSET, EXTRA_LENGTH},
};

size_t read_u16(const uint8_t *p)
{
    return size_t(p[0] | (p[1] << 8));
}

// A region of RAM that the snapshot itself points at: the code at PC, the
// sample directory (DSP DIR) or the echo area (DSP ESA).
region pointed_region(const uint8_t *file, unsigned which)
{
    size_t at;
    switch (which % 3) {
    case 0: at = read_u16(file + PC_OFFSET); break;
    case 1: at = size_t(file[DSP_OFFSET + 0x5D]) << 8; break;
    default: at = size_t(file[DSP_OFFSET + 0x6D]) << 8; break;
    }
    size_t len = 0x200;
    if (at + len > RAM_LENGTH)
        len = RAM_LENGTH - at;
    return {RAM_OFFSET + at, len};
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size,
                                          unsigned int seed)
{
    if (max_size < FILE_LENGTH)
        return LLVMFuzzerMutate(data, size, max_size);
    if (size != FILE_LENGTH) {
        // Keep the file whole: pad or cut to the snapshot's size.
        if (size < FILE_LENGTH)
            memset(data + size, 0, FILE_LENGTH - size);
        size = FILE_LENGTH;
    }
    const size_t n_fixed = sizeof fixed_regions / sizeof fixed_regions[0];
    unsigned pick = seed % (n_fixed + 3);
    region r = pick < n_fixed ? fixed_regions[pick] : pointed_region(data, pick - n_fixed);
    if (r.size > 0) {
        size_t got = LLVMFuzzerMutate(data + r.offset, r.size, r.size);
        if (got < r.size)
            memset(data + r.offset + got, 0, r.size - got);
    }
    return FILE_LENGTH;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size != FILE_LENGTH)
        return 0;
    fuzz::run_snapshot(data, size);
    return 0;
}
