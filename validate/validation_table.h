// The summary of a hold-out validation as a table on the console and as a CSV file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "driver/run_tables.h"
#include "validate/holdout.h"
#include "validate/scores.h"

namespace rainex::validate {

// The heading lines: what was hidden, how often, from which group and period; with methods (a
// list such as "em, regression"), a line saying that each was scored on the same masks.
void write_heading(std::ostream& out, const std::string& gauge_list, const RunTables& t,
                   const Options& o, int candidates, int hidden_per_repeat,
                   const std::string& methods = "");

// The summary of one infilling method, named.
struct MethodRows {
    std::string method;  // "regression" or "em"
    std::vector<SummaryRow> rows;
};

// The summaries of several methods on the same masks, side by side: each row of the table (or
// the CSV) once per method, in the order given, with the method's name in a first column.
void write_table(std::ostream& out, const RunTables& t, const std::vector<MethodRows>& methods);
void write_csv(std::ostream& out, const RunTables& t, const std::vector<MethodRows>& methods);

// One line per summary row under a column heading. Figures that cannot be formed show "-".
void write_table(std::ostream& out, const RunTables& t, const std::vector<SummaryRow>& rows);

// The same rows as CSV: a header line, then one line per row; a figure that cannot be formed is
// an empty field.
void write_csv(std::ostream& out, const RunTables& t, const std::vector<SummaryRow>& rows);

}  // namespace rainex::validate
