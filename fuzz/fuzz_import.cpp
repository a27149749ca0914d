// libFuzzer target: CSV files read by the import, and its data files read back by the run.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return rainex::fuzz::import_one(data, size);
}
