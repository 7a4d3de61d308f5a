// The loader and 20 batches of the driver on raw file bytes.
#include "tests/fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::run_snapshot(data, size);
    return 0;
}
