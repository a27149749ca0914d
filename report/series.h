// The monthly and annual series of a gauge over the run period: observed, infilled and extended
// values each with their own marker, the estimates' intervals as bars, and strips for what was
// not estimated or lies in no season.
#pragma once

#include <string>

#include "driver/run_results.h"
#include "driver/run_tables.h"

namespace rainex::report {

// The monthly series of gauge i over the run period.
void monthly_series(std::string& out, const RunTables& t, const RunResults& r, int i,
                    const std::string& name);

// The annual totals of gauge i: a year's kind is its least sure month's.
void annual_series(std::string& out, const RunTables& t, const RunResults& r, int i,
                   const std::string& name);

}  // namespace rainex::report
