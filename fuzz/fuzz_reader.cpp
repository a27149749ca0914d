// libFuzzer target: the gauge list and the data files, read into the run-wide tables.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return rainex::fuzz::read_one(data, size);
}
