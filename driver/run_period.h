// Fixing the run period: the span of years that every season patches, from the gauges' records
// and the operator's period answer.
#pragma once

#include <cstdint>

#include "driver/run_tables.h"

namespace rainex {

// A span of calendar years, both ends included.
struct YearSpan {
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// The run period in calendar years: the span first_read..last_read of the gauges' records,
// narrowed (never widened) by a period answer of yes.
YearSpan run_period_years(std::int32_t first_read, std::int32_t last_read, const RunSettings& s);

// On entry IYMIN and IYMAX hold the earliest first year and the latest last year over all
// gauges (calendar years). A period answer of yes narrows that span to IFYEAR..ILYEAR, never
// widens it. On return IYMIN and IYMAX are year indices counted from the year base IYBASE (the
// reader has set it to the year before the run period) and NYR the number of years.
// A period with no year in it ends the run (RunStop) before any season is worked.
void fix_run_period(RunTables& t, const RunSettings& s);

}  // namespace rainex
