// The months that no season could estimate. A gauge with no observed value in a season (for
// example over years before its record starts) cannot be infilled there; its months of that
// season keep the code "?" and no value. The run ends with an account of them, per gauge and
// season, on the printed log and the console, and with the exit status kSomeNotEstimated.
#pragma once

#include <ostream>

#include "driver/run_tables.h"

namespace rainex {

// The exit status of a run that was completed with some month of a season not estimated.
constexpr int kSomeNotEstimated = 3;

// The months of the run period that belong to some season and hold "?", over all gauges (a
// month in two seasons counts once). Months in no season do not count.
int season_months_not_estimated(const RunTables& t);

// The account, written only when some month of a season is not estimated: an empty line, the
// line " Months not estimated (no value, code ?):", then for each gauge that has such months
// " LABEL: n months" and, for each season with such months, "   season s: n months in " and the
// years, as ranges ("1900-1940 1950").
void not_estimated_account(std::ostream& out, const RunTables& t);

}  // namespace rainex
