// The seeded generator of the hold-out masks: SplitMix64, small, fast and the same on every
// platform. Each repeat of a validation draws from a generator of its own, seeded from the
// validation's seed and the repeat's number, so the masks do not depend on how the repeats are
// shared among threads.
#pragma once

#include <cstdint>

namespace rainex::validate {

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    // The generator of repeat k of a validation seeded with seed.
    static SplitMix64 for_repeat(std::uint64_t seed, int k) {
        SplitMix64 g(seed);
        for (int i = 0; i <= k; ++i) g.next();
        return SplitMix64(g.next() ^ (0x5851F42D4C957F2DULL * static_cast<std::uint64_t>(k + 1)));
    }

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A whole number in 0..n-1 (n > 0), without the bias of a plain remainder.
    std::uint64_t below(std::uint64_t n) {
        const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % n);
        std::uint64_t v = next();
        while (v >= limit) v = next();
        return v % n;
    }

private:
    std::uint64_t state_;
};

}  // namespace rainex::validate
