// A small deterministic generator for test data, the same on every platform.
#pragma once

#include <cstdint>

namespace rainex {

class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    float uniform() {  // in [0, 1)
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 16777216.0f;
    }

private:
    std::uint32_t state_;
};

}  // namespace rainex
