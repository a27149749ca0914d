// The printed-log tables of patched data: one table per month of a season, written after that
// month's write-back, and the per-gauge totals of prescreening outliers after the last season.
#pragma once

#include <ostream>

#include "driver/run_tables.h"

namespace rainex {

// The table of calendar month m: every year of the run period with each gauge's patched value
// and code, then the month's mean (" AVE") and standard deviation (" SDV") per gauge.
// Nine gauges fill a line; a tenth goes on a continuation line indented by 5 blanks.
void month_table(std::ostream& printed, const RunTables& t, int m);

// The per-gauge totals of prescreening outliers over all seasons, under the gauges' labels.
void outlier_totals(std::ostream& printed, const RunTables& t);

}  // namespace rainex
