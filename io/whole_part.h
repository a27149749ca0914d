// The whole part of a real, toward zero, held to the range of a 32-bit integer, so that no
// conversion of an out-of-range or undefined real ever happens.
#pragma once

#include <cstdint>
#include <limits>

namespace rainex {

// Values beyond the 32-bit range give its ends; a value that is not a number gives 0.
inline std::int32_t whole_part(float x) {
    if (!(x == x)) return 0;
    if (x >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (x < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

}  // namespace rainex
