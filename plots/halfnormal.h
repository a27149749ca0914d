// Half-normal plots of ascending non-negative values (the absolute standardized residuals):
// each value against the half-normal quantile of its rank, drawn with characters.
#pragma once

#include <cstdint>
#include <ostream>

#include "io/sinks.h"
#include "io/table.h"

namespace rainex {

// Draws the plot NW wide and NH high on out with "*" as the point symbol.
// IOUT is a line buffer of at least 200 characters.
void hnplot(std::ostream& out, int NW, int NH, Table1<const float> OBS, int N, char* IOUT,
            std::int32_t& IFAULT);

// The same plot on the console, 66 wide and 18 high, with "+" as the point symbol.
void sknplt(std::ostream& console, Table1<const float> OBS, int N, char* IOUT,
            std::int32_t& IFAULT);

// The engine's driver: the plot on the plot log, at level 4 also on the console, and the
// " IFAULT = " lines for a plot that could not be drawn.
void hanplt(const Sinks& sinks, Table1<const float> OBS, int N, int level);

}  // namespace rainex
