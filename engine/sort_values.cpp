// A least-significant-digit radix sort of the floats' bit patterns, four passes of 8 bits. Each
// float maps to a key that orders as the float does: a non-negative float gets its sign bit set,
// a negative one has all its bits inverted (so -0 comes just below +0).
#include "engine/sort_values.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/ssort.h"
#include "io/limits.h"

namespace rainex {
namespace {

constexpr std::uint32_t kSign = 0x80000000u;

std::uint32_t key_of(float v) {
    const auto u = std::bit_cast<std::uint32_t>(v);
    return (u & kSign) != 0 ? ~u : (u | kSign);
}

float value_of(std::uint32_t key) {
    return std::bit_cast<float>((key & kSign) != 0 ? (key ^ kSign) : ~key);
}

}  // namespace

void sort_values(Table1<float> V, int N) {
    if (N < 2) return;
    for (int i = 1; i <= N; ++i) {
        if (N > kMaxRows || std::isnan(V(i))) {
            ssort(V, N);
            return;
        }
    }
    std::array<std::uint32_t, kMaxRows> a;  // written before read: no fill
    std::array<std::uint32_t, kMaxRows> b;
    std::array<std::array<int, 256>, 4> count{};
    const auto n = static_cast<std::size_t>(N);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t k = key_of(V(static_cast<int>(i) + 1));
        a[i] = k;
        for (std::size_t d = 0; d < 4; ++d) ++count[d][(k >> (8 * d)) & 0xFFu];
    }
    std::uint32_t* from = a.data();
    std::uint32_t* to = b.data();
    for (std::size_t d = 0; d < 4; ++d) {
        auto& c = count[d];
        // A digit that every key shares moves nothing.
        if (c[(from[0] >> (8 * d)) & 0xFFu] == N) continue;
        int start = 0;
        for (int& x : c) {
            const int here = x;
            x = start;
            start += here;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t k = from[i];
            to[static_cast<std::size_t>(c[(k >> (8 * d)) & 0xFFu]++)] = k;
        }
        std::swap(from, to);
    }
    for (std::size_t i = 0; i < n; ++i) V(static_cast<int>(i) + 1) = value_of(from[i]);
}

}  // namespace rainex
