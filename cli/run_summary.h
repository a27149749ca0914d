// The short summary that ends the console of `rainex run` (and each group's console file of a
// batch): per gauge, the months of the run period observed, infilled (inside its record),
// extended (outside it) and not estimated, the fewest observed neighbours any estimate had, and
// the built-in hold-out's RMSE and cover (cli/run_holdout.h), the gauge named by its station's
// name. The dialogue never writes it.
#pragma once

#include <ostream>

#include "driver/run.h"

namespace rainex::cli {

// Writes the summary of a run that ended "There you go!" (status 0 or 3); writes nothing for a
// run that stopped (whose message goes to standard error, or ends a batch group's console file).
void write_gauge_summary(std::ostream& out, const RunOutcome& outcome);

}  // namespace rainex::cli
