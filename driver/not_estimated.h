// The months with no value. A gauge with no observed value in a season (for example over years
// before its record starts) cannot be infilled there; its months of that season keep the code
// "?" and no value. A command may also ask for months to be left (LeaveRule): outside a
// gauge's record, or where too few other gauges were observed; they are shown the same way,
// with their reason. The run ends with an account of them, per gauge, season and reason, on the
// printed log and the console, and, when some month could not be estimated though asked for,
// with the exit status kSomeNotEstimated.
#pragma once

#include <ostream>
#include <string>

#include "driver/run_tables.h"

namespace rainex {

// The exit status of a run that was completed with some month of a season not estimated.
constexpr int kSomeNotEstimated = 3;

// Whether the rule leaves month m of gauge i in year index j (not observed) without a value, and
// why: outside the record (by rule.extend: with none, a month the data file gave no value for,
// code "@" as read, the years outside the file included; with inside, a year before the file's
// first or after its last), else with fewer than rule.min_neighbours other gauges observed in
// its row (others_observed); no otherwise.
LeftOut left_by_rule(const RunTables& t, const LeaveRule& rule, int j, int i, int m,
                     int others_observed);

// Why a month has no value, in words: "cannot be estimated", "outside the record" or "fewer
// than N neighbours observed" (N = min_neighbours).
std::string not_estimated_reason(LeftOut why, int min_neighbours);
// The same as one token, for a CSV column: "" (could not be estimated), "outside_record",
// "fewer_than_N_neighbours_observed".
std::string not_estimated_note(LeftOut why, int min_neighbours);

// The months of the run period that belong to some season and hold "?" because no season could
// estimate them, over all gauges (a month in two seasons counts once); the months the run's
// options left do not count, nor do months in no season.
int season_months_not_estimated(const RunTables& t);
// The months of some season that the run's options left without a value.
int season_months_left(const RunTables& t);

// The months of gauge i in some season with no value for the reason why (no: could not be
// estimated), and the years that hold them as ranges ("1900-1940 1950").
int gauge_months_not_estimated(const RunTables& t, int i, LeftOut why);
std::string gauge_years_not_estimated(const RunTables& t, int i, LeftOut why);

// The account, written only when some month of a season has no value: an empty line, the line
// " Months not estimated (no value, code ?):", then for each gauge that has such months " LABEL:
// n months" and, for each season and reason with such months, "   season s: n months in " and
// the years, as ranges ("1900-1940 1950"), followed for the months the options left by their
// reason: " (outside the record)", " (fewer than N neighbours observed)".
void not_estimated_account(std::ostream& out, const RunTables& t, int min_neighbours = 0);

}  // namespace rainex
