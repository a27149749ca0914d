// Axis scaling: the first value, a simple tick step, the tick count and the label decimals for
// a range of data spread over a number of print positions.
#pragma once

#include <cstdint>

namespace rainex {

// One print position is worth step / interval; tick t stands at position 1 + (t - 1) * interval
// with the value first + (t - 1) * step, and the labels are whole multiples of 10**-decimals.
// fault: 0 done; -1 done after widening a degenerate range; else the sum of 1 (low > high),
// 2 (positions outside 2..10000), 4 (interval <= 0 or >= positions), or 8 alone (no axis: the
// range is not finite or out of float's reach, or the units run out), and nothing is set.
void scale(float low, float high, int positions, int interval, float& first, float& step,
           std::int32_t& ticks, std::int32_t& decimals, std::int32_t& fault);

}  // namespace rainex
