// The first step of a season's infilling: each gauge's count, mean and standard deviation
// (divisor n) over its present values, and the part it takes in the season's regression.
#pragma once

#include <array>
#include <cstdint>

#include "engine/season_record.h"
#include "io/limits.h"
#include "io/table.h"

namespace rainex {

// What the statistics make of the gauges: each gauge's part in the season, the packed columns
// of the regression and the missing counts.
struct SeasonGauges {
    std::array<GaugeRole, kMaxGauges + 1> role{};  // role[j], gauges 1..NG
    std::array<int, kMaxGauges + 1> col{};         // ICOL(p): the gauge in packed column p
    int NA = 0;                                    // gauges in the regression, packed 1..NA
    std::int32_t missing = 0;                      // every value not present, all gauges
    std::int32_t missing_regressed = 0;            // the same over the gauges of the regression
};

// Reads ZOR rows 1..NROWS, gauges 1..NG (1..10); a value above -900.0 is present. Writes
// STATS(1..3, 1..NG): count, mean and standard deviation, in data units. A gauge with no present
// value is empty (STATS all 0); one whose mean or deviation is not finite is too_large (mean and
// deviation 0); one without spread (all present values equal, or one) is constant or single and
// stands at its common value or mean, deviation 0; every other gauge is regressed and packed in
// ascending order. Each gauge's sums run in the order of its rows.
SeasonGauges gauge_statistics(Table2<const float> ZOR, int NROWS, int NG, Table2<float> STATS);

}  // namespace rainex
