// The summary of a hold-out validation as a table on the console and as a CSV file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "driver/run_tables.h"
#include "validate/holdout.h"
#include "validate/scores.h"

namespace rainex::validate {

// The heading lines: what was hidden, how often, from which group and period.
void write_heading(std::ostream& out, const std::string& gauge_list, const RunTables& t,
                   const Options& o, int candidates, int hidden_per_repeat);

// One line per summary row under a column heading. Figures that cannot be formed show "-".
void write_table(std::ostream& out, const RunTables& t, const std::vector<SummaryRow>& rows);

// The same rows as CSV: a header line, then one line per row; a figure that cannot be formed is
// an empty field.
void write_csv(std::ostream& out, const RunTables& t, const std::vector<SummaryRow>& rows);

}  // namespace rainex::validate
