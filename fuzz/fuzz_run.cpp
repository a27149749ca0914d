// libFuzzer target: a whole run, from the console answers to the patched files.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return rainex::fuzz::run_one(data, size);
}
