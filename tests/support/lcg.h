// A small deterministic generator for test data, the same on every platform.
#pragma once

#include <cstdint>

namespace rainex {

class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {  // the next state, all 32 bits
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }
    float uniform() {  // in [0, 1)
        return static_cast<float>(next() >> 8) / 16777216.0f;
    }

private:
    std::uint32_t state_;
};

}  // namespace rainex
