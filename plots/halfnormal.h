// Half-normal plots of ascending non-negative values (the absolute standardized residuals):
// each value against the half-normal quantile of its rank, drawn with characters.
#pragma once

#include <cstdint>
#include <ostream>

#include "io/sinks.h"
#include "io/table.h"

namespace rainex {

// Draws the plot NW wide (40..200) and NH high (at least 15) on out with "*" as the point
// symbol: NH rows, a bottom axis row and two scale rows of percentage points. OBS holds N
// (2..2400) values in ascending order in 0..999999; beyond 1250 values the largest may lie past
// the width, and are drawn in the last column. IOUT is a line buffer of at least NW
// characters. IFAULT: 0 drawn; 1 bad size; 2 values out of order; 3 a value out of range;
// 4 the quantile function failed (the rows written so far stay). Nothing is written for 1 to 3.
void hnplot(std::ostream& out, int NW, int NH, Table1<const float> OBS, int N, char* IOUT,
            std::int32_t& IFAULT);

// The same plot on the console, 66 wide and 18 high, with "+" as the point symbol.
void sknplt(std::ostream& console, Table1<const float> OBS, int N, char* IOUT,
            std::int32_t& IFAULT);

// The engine's driver: the plot on the plot log, at level 4 also on the console, and the
// " IFAULT = " lines for a plot that could not be drawn.
void hanplt(const Sinks& sinks, Table1<const float> OBS, int N, int level);

}  // namespace rainex
