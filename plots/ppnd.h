// Percentage points of the standard normal distribution (Algorithm AS 111, single precision).
#pragma once

#include <cstdint>

namespace rainex {

// The deviate z with Phi(z) = p. IFAULT = 1 and 0.0 when p <= 0 or p >= 1, else IFAULT = 0.
float ppnd(float p, std::int32_t& IFAULT);

}  // namespace rainex
