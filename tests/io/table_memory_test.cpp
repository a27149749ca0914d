#include "io/table_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rainex {
namespace {

// Every size a table can have, small and large: the memory is aligned for any type, holds every
// byte asked for, and goes back whole; the large ones stand on a huge-page boundary.
TEST(TableMemory, HoldsEveryByteAskedForAndGoesBack) {
    const std::size_t sizes[] = {1,      4096,    (256u << 10) - 1, 256u << 10,
                                 444424, 1138744, 2u << 20,         (2u << 20) + 1};
    for (int round = 0; round < 2; ++round) {
        for (const std::size_t n : sizes) {
            void* const p = allocate_table_memory(n);
            ASSERT_NE(p, nullptr) << n;
            const auto at = reinterpret_cast<std::uintptr_t>(p);
            EXPECT_EQ(at % alignof(std::max_align_t), 0u) << n;
#if !defined(__SANITIZE_ADDRESS__)
            if (n >= (256u << 10)) {
                EXPECT_EQ(at % (2u << 20), 0u) << n;
            }
#endif
            auto* const bytes = static_cast<unsigned char*>(p);
            std::memset(bytes, 0xA5, n);
            EXPECT_EQ(bytes[0], 0xA5);
            EXPECT_EQ(bytes[n - 1], 0xA5);
            free_table_memory(p, n);
        }
    }
}

}  // namespace
}  // namespace rainex
