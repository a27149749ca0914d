// Reading everything a run works on: the gauge list (gauges, seasons, data file names) and each
// gauge's monthly rainfall file, in either record layout, into the run-wide tables.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "driver/run_context.h"
#include "driver/run_tables.h"
#include "io/label.h"
#include "io/text_input.h"

namespace rainex {

// Reads the gauge list left open by the set-up and every gauge's data file; closes the list.
// IYMIN and IYMAX come out as the earliest first year and the latest last year of all files.
void read_inputs(RunContext& run, RunTables& t);

// The counts and the season table at the head of the gauge list: NG, NSEAS, MCZN, LCZN.
void read_gauge_list_head(LineSource& list, RunTables& t);

// The label of a gauge, from its data file name: the characters before the first "." (at most 8,
// from the third on when there are 8 or more), right-justified; blank when there is no stem.
Label gauge_label(std::string_view name);

// The layout marker of a data file's first line: true (wide layout) when the first character of
// the last blank-separated field within its first 100 characters is "L". LCOUNT and LCHIP report
// the count of fields and that character (LCHIP is left as it was on a line of no field).
bool wide_layout(std::string_view first_line, std::int32_t& LCOUNT, char& LCHIP);

// Reads the data file of gauge i (header and monthly records) from file into the tables and
// widens IYMIN and IYMAX. Console lines: the layout marker line, and the header line when the
// file ends before its last year.
void read_data_file(LineSource& file, int i, RunTables& t, std::ostream& console);

}  // namespace rainex
