// Axis labelling: the tick label values of an axis from scale(), with the decimals to print,
// a power of ten and an offset so that each label fits a number of significant digits.
#pragma once

#include <cstdint>

#include "io/table.h"

namespace rainex {

// VALS receives the labels (its size is the capacity), to be printed with places decimals. The
// true value of tick t is (VALS(t) + offset) * 10**power. fault: 0, or the sum of 1 (ticks < 2),
// 2 (last tick not above first), 4 (digits outside 2..20), 8 (ticks > capacity), 16 (decimals
// > 20), or 16 alone when the labels cannot be fitted; places, offset and power are then unset.
void axis(float first, float step, std::int32_t ticks, std::int32_t digits, std::int32_t decimals,
          std::int32_t& places, float& offset, std::int32_t& power, Table1<float> VALS,
          std::int32_t& fault);

}  // namespace rainex
