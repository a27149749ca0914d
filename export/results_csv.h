// The tidy CSV of a run: one row per gauge and month of the run period, with the patched value,
// the unrounded estimate, its standard error, the codes and where the value came from; the
// column se_note says "no_residual_df" where an estimate has no standard error because the
// regression behind it left no residual degrees of freedom, and "se_not_settled" where an
// estimate's standard error is given but the EM iteration of its season's covariance stopped at
// its sweep cap (or on a covariance it could not sweep) before it settled; the last column,
// station, names the gauge as every output that is not fixed-width names it. Standard
// CSV: a header row, fields separated by ",", quoted as RFC 4180 asks (a field holding a comma, a
// quote, a line end or a leading or trailing blank is quoted, quotes doubled), "." decimals,
// UTF-8 text as the file names were given, rows ended by CRLF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/run_results.h"
#include "driver/run_tables.h"

namespace rainex {

// The header row, with its line end.
std::string_view results_csv_header();

// Appends the rows of one finished run (the tables and results as the season loop left them) to
// out: gauges in the gauge list's order, then years, then months. group names the run in the
// first column. A month the run's options left not estimated has its reason in se_note
// ("outside_record", "fewer_than_N_neighbours_observed", N = min_neighbours).
void append_results_csv(std::string& out, std::string_view group, const RunTables& t,
                        const RunResults& results, int min_neighbours = 0);

// The gauge's name in the exports: its data file's name without folder and without everything
// from the first "." on (the whole name when that leaves nothing).
std::string gauge_name(const RunTables& t, int i);

// A field as RFC 4180 writes it: as it stands, or quoted with its quotes doubled.
void append_csv_field(std::string& out, std::string_view field);

// A whole number as a field.
void append_int(std::string& out, std::int64_t v);

// A real as the shortest text that reads back as the same 32-bit real, or nothing when there is
// none (NaN) or it is not finite.
void append_real(std::string& out, float v);

// A code character as a field: as it stands, the blank quoted so that no reader trims it away.
void append_code(std::string& out, char c);

// The fields of gauge i's month (j, m) from year to season, each followed by a comma: year,
// month, value, estimate, se, code, origin, code_read, neighbours, season.
void append_month_fields(std::string& out, const RunTables& t, const MonthResult& r, int j, int i,
                         int m);

}  // namespace rainex
