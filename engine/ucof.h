// Outlier cut-offs of an ascending vector: fences three quartile spreads beyond the lower and
// upper quartiles, and the number of values outside them.
#pragma once

#include <cstdint>

#include "io/table.h"

namespace rainex {

// X(1..N) must be ascending; X is not changed. The quartiles are the medians of the lowest and of
// the highest N/2 values; XLO and XHI lie three quartile spreads below and above them, and NOUT
// counts the values strictly outside (a value on a fence is inside).
// With fewer than two values there are no quartiles and nothing is flagged: NOUT = 0, and both
// fences are X(1) for one value, the float range (-max to +max) for none.
void ucof(Table1<const float> X, int N, float& XLO, float& XHI, std::int32_t& NOUT);

}  // namespace rainex
