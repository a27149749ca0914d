// Outlier cut-offs of an ascending vector: fences three quartile spreads beyond the lower and
// upper quartiles, and the number of values outside them.
#pragma once

#include <cstdint>

#include "io/table.h"

namespace rainex {

// X(1..N) must be ascending. With fewer than two values the fences flag nothing.
void ucof(Table1<const float> X, int N, float& XLO, float& XHI, std::int32_t& NOUT);

}  // namespace rainex
