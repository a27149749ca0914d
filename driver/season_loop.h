// The season loop: for each season, the season matrix PTCHIN is built from the observed values,
// handed to the season engine, and the infilled matrix is written back into the monthly tables
// with the month means and standard deviations; each month's table goes to the printed log.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string_view>

#include "driver/left_out.h"
#include "driver/run_results.h"
#include "driver/run_tables.h"
#include "engine/engine_work.h"
#include "engine/season.h"
#include "engine/togo.h"
#include "io/label.h"
#include "io/sinks.h"
#include "io/table.h"

namespace rainex {

// The season engine as the loop calls it: togo in a run; where the loop is tested, a stand-in
// (a lambda may keep what it saw in the test's own locals).
using SeasonEngine =
    std::function<void(const Season& season, Table2<float> Z, Table1<std::int32_t> JCOUNT,
                       EngineWork& work, const Sinks& sinks, SeasonRecord* record)>;

// Gauges that the engine could not infill (the missing marker in every row): kept(i) for gauge
// i, from 1 like the run tables.
class KeptGauges {
public:
    bool& operator()(int i) { return kept_[static_cast<std::size_t>(i - 1)]; }
    bool operator()(int i) const { return kept_[static_cast<std::size_t>(i - 1)]; }

private:
    std::array<bool, kMaxGauges> kept_{};
};

class SeasonWorkers;  // driver/season_workers.h

// Works every season 1..NSEAS in order. The run period must have been fixed. Given results, the
// loop also keeps what each season did and where each month's value came from (RunResults).
// Before each season a signal stops the loop (Interrupted); safe_point names that safe point for
// the tests' pause (io/interruption.h): work beside a run names its own, so that a pause at the
// run's "season" is the run's.
void season_loop(RunTables& t, const RunSettings& s, EngineWork& work, const Sinks& sinks,
                 const SeasonEngine& engine = togo, RunResults* results = nullptr,
                 std::string_view safe_point = "season");

// The same on the workers' lanes, several seasons at once when there are several lanes (the
// engine is then called on several threads at once): every output, every table and every
// result is as the loop above leaves them, and a season that stops the run stops it as there.
void season_loop(RunTables& t, const RunSettings& s, SeasonWorkers& workers, const Sinks& sinks,
                 const SeasonEngine& engine = togo, RunResults* results = nullptr);

// Row of the season matrix for year index j and month slot k: one block of NYR years per
// listed month, oldest year first.
inline int season_row(const RunTables& t, int j, int k) {
    return (k - 1) * t.NYR + (j - t.IYMIN + 1);
}

// The printed-log heading of season ISEAS: a form feed and a rule, an empty line and the months.
void season_heading(std::ostream& printed, const RunTables& t, int ISEAS);

// Keeps the values and codes of the run period as read (IREAD, KREAD) and marks every month
// that was not observed as not estimated (NOEST, shown with the code "?" and value 0) until a
// season estimates it.
// The season loop begins with it.
void begin_patching(RunTables& t);

// Rebuilds PTCHIN for season ISEAS: -999.0 everywhere, then every blank-coded value of the run
// period at its row.
void build_ptchin(RunTables& t, int ISEAS);
// The same into another season matrix.
void build_ptchin(const RunTables& t, int ISEAS, Table2<float> PTCHIN);
// The same from the values and codes as read (IREAD, KREAD): what build_ptchin gives before
// any season has been applied, and after, unless a season has changed an observed value of one
// of the months (stored a negative value as 0, or marked a value lowered).
void build_ptchin_as_read(const RunTables& t, int ISEAS, Table2<float> PTCHIN);
// Whether PTCHIN holds, bit for bit, what build_ptchin would put in the rows and gauges of
// season ISEAS now.
bool ptchin_holds(const RunTables& t, int ISEAS, Table2<const float> PTCHIN);

// The gauges whose column of PTCHOT holds -999.0 in every row 1..NROWS.
KeptGauges gauges_not_infilled(Table2<const float> PTCHOT, int NROWS, int NG);

// Takes month slot k of season ISEAS back from PTCHOT into IDATA and JCODE, year by year, and
// applies the dry-month rule. A value below the value as read is marked "*"; another estimate
// takes the code its month was read with, and the month is no longer marked NOEST. The gauges
// marked in kept keep their values, codes and marks (NOEST for a month that no season has
// estimated). A month that the rule leaves (left_by_rule, its row's other gauges observed counted
// as the season matrix holds them) keeps the same, and where it still has no value LEFT(j, i, m)
// says why; it is left out of the dry-month rule. begin_patching must have run.
// A value the engine returned that is not a number, or too large for a whole number, ends the
// run (RunStop) naming the gauge, the year and the month.
void write_back_month(RunTables& t, int ISEAS, int k, Table2<const float> PTCHOT,
                      const KeptGauges& kept, const LeaveRule& rule = {});

// For results: every month of the run period as read (its code as read, KREAD, and observed or
// not covered), once the patching has begun.
void results_as_read(const RunTables& t, RunResults& results);

// For results: month slot k of season ISEAS as the engine returned it, before the write-back;
// the gauges marked in kept were not infilled, and the months the rule leaves are not
// estimated (their reason in MonthResult::left). Adds the month to the record's counts.
void results_of_month(const RunTables& t, int ISEAS, int k, SeasonRecord& record,
                      const KeptGauges& kept, RunResults& results, const LeaveRule& rule = {});
// The same for a season worked in the matrices given.
void results_of_month(const RunTables& t, int ISEAS, int k, Table2<const float> PTCHIN,
                      Table2<const float> PTCHOT, SeasonRecord& record, const KeptGauges& kept,
                      RunResults& results, const LeaveRule& rule = {});

// XM(i, m) and SD(i, m) of calendar month m for every gauge over the years of the run period
// that have a value (every year unless some are "?"): the mean and the standard deviation
// (divisor: those years, about the truncated mean), both truncated. NOSTAT(i, m) is set when
// no year has a value.
void month_statistics(RunTables& t, int m);

}  // namespace rainex
