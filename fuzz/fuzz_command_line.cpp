// libFuzzer target: the command line, its arguments apart at NUL bytes, each command run to its
// end in a folder of its own.
#include <cstddef>
#include <cstdint>

#include "fuzz/command_line_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return rainex::fuzz::command_line_one(data, size);
}
