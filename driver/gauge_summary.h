// What a finished run made of each gauge, in a few figures: how many months of the run period
// were observed, infilled, extended or not estimated, the fewest observed neighbours any of its
// estimates had, and how well its regressions reproduce its observed values (the leave-one-out
// RMSE pooled over the seasons). The run's closing summary, the batch table and the report's
// head read it.
#pragma once

#include "driver/run_results.h"
#include "driver/run_tables.h"

namespace rainex {

struct GaugeSummary {
    // Months of the run period by where their value came from (RunResults' origins).
    int observed = 0, infilled = 0, extended = 0, not_estimated = 0, not_covered = 0;
    int fewest = -1;      // fewest observed neighbours of an infilled or extended value; -1: none
    int loo_n = 0;        // observed months behind loo_rmse, over all seasons (0: not formed)
    double loo_rmse = 0;  // mm: root mean square of every season's leave-one-out errors
};

// The summary of gauge i (1..NG) of a run that ended "There you go!". A month in two seasons
// counts once by its origin; its leave-one-out error counts in each season that regressed it.
GaugeSummary gauge_summary(const RunTables& t, const RunResults& r, int i);

}  // namespace rainex
