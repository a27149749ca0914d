// Fixing the run period: the span of years that every season patches, from the gauges' records
// and the operator's period answer.
#pragma once

#include "driver/run_tables.h"

namespace rainex {

// On entry IYMIN and IYMAX hold the earliest first year and the latest last year over all
// gauges (calendar years). A period answer of yes narrows that span to IFYEAR..ILYEAR, never
// widens it. On return IYMIN and IYMAX are year indices and NYR the number of years.
// A period with no year in it ends the run (RunStop) before any season is worked.
void fix_run_period(RunTables& t, const RunSettings& s);

}  // namespace rainex
