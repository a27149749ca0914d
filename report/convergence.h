// How a season's infilling converged: the change of the estimates per pass against the
// tolerance.
#pragma once

#include <string>

#include "driver/run_results.h"
#include "engine/season_record.h"

namespace rainex::report {

// The axes every season's convergence chart shares, so that the charts of a run read alike: the
// whole decades that hold every season's changes and tolerance, and the most passes of any
// season.
struct TraceAxes {
    double lo = 1e-3, hi = 1.0;
    int passes = 1;
};
TraceAxes trace_axes(const RunResults& r);

// The change of the estimates per pass against the tolerance, on a log scale, on the run's
// shared axes.
void convergence_trace(std::string& out, const SeasonRecord& rec, const TraceAxes& axes);

}  // namespace rainex::report
