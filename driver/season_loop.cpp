// The season loop. Each season starts from a fresh season matrix built from the current monthly
// tables, so a season sees earlier seasons' results only through the months it shares with them.
//
// Before the first season every month of the run period that was not observed (its code is not
// blank) is marked not estimated (NOEST), with the code "?" and no value. The values and codes as
// read are kept beside the monthly tables. A season that estimates a month gives it a value and
// clears the mark; a month that no season estimates keeps it, and so does every unobserved month
// in no season. Whether a month has a value is only ever read from the mark, never from its code:
// a data file may itself use the code "?", which an estimated month keeps as any other code.
//
// The write-back turns each infilled value into a whole number: v = trunc(PTCHOT + 0.2), the sum
// formed in double with 0.2 the float nearest to it, so 12.85 gives 13 and 12.75 gives 12. A
// value below the value as read (0 for a month outside the gauge's file) is marked "*"; any
// other estimate carries the code its month was read with, so a month in two seasons keeps its
// code whatever the order of the two estimates. A negative value is stored as 0 (no negative
// rainfall); and a year-month that every observing gauge recorded as 0 is dry at every gauge.
// Observed values come back unchanged unless the engine moved them.
//
// A gauge the engine could not infill (no observed value in the season, so the engine returns
// -999.0 in every row of it) keeps what it held for every month of the season: "?" where no
// earlier season estimated the month. It is left out of the dry-month rule. The month statistics
// are formed over the years that have a value.
//
// A command may ask for months to be left not estimated (LeaveRule: outside a gauge's record,
// or with too few other gauges observed in their row). The season engine works as it does
// without the rule: those months are missing to it as they always were, so every observed value
// and every other month's estimate is the same as in a run that leaves nothing; only the
// write-back leaves them, as it leaves a gauge the engine could not infill, with their reason.
#include "driver/season_loop.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "driver/monthly_tables.h"
#include "driver/not_estimated.h"
#include "driver/season_workers.h"
#include "io/fixed_line.h"
#include "io/interruption.h"
#include "io/run_stop.h"
#include "io/text_input.h"
#include "io/whole_part.h"

namespace rainex {
namespace {

[[noreturn]] void unusable_value(const RunTables& t, int ISEAS, int j, int i, int m, float value) {
    std::ostringstream msg;
    msg << "The season engine returned no usable value (" << value << ") for gauge " << i << " ("
        << rainex::quoted(trim_right(t.NGAUGE(i))) << "), year " << j + t.IYBASE << " month " << m
        << ", season " << ISEAS << "; no patched file has been written and the run stops here.";
    throw RunStop(msg.str());
}

// The counts and the season table index the run-wide tables; the reader refuses anything
// beyond them, and this keeps a fault there from turning into a write out of bounds here.
void check_counts(const RunTables& t) {
    const bool ok = t.counts_in_tables() && t.IYMIN >= 1 && t.IYMAX <= kMaxYears && t.NYR >= 1 &&
                    t.NYR == t.IYMAX - t.IYMIN + 1;
    if (!ok)
        throw RunStop(
            "The gauge count, the season table or the run period is out of range; the run stops "
            "here.");
}

}  // namespace

void season_heading(std::ostream& printed, const RunTables& t, int ISEAS) {
    printed << FixedLine().ch('\f').fill('-', 80);
    empty_lines(printed, 1);
    FixedLine line;
    line.text(" OUTPUT FOR SEASON ").i(ISEAS, 2).text(" COMPRISING MONTHS");
    for (int k = 1; k <= t.MCZN(ISEAS); ++k) line.i(t.LCZN(ISEAS, k), 3);
    printed << line;
}

void begin_patching(RunTables& t) {
    for (int i = 1; i <= t.NG; ++i) {
        for (int m = 1; m <= 12; ++m) {
            for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
                t.IREAD(j, i, m) = t.IDATA(j, i, m);
                t.KREAD(j, i, m) = t.JCODE(j, i, m);
                t.NOEST(j, i, m) = t.JCODE(j, i, m) != kObserved;
                if (t.NOEST(j, i, m)) {
                    t.JCODE(j, i, m) = kNotEstimated;
                    t.IDATA(j, i, m) = 0;
                }
            }
        }
    }
}

namespace {

// Fills PTCHIN for season ISEAS: -999.0 everywhere, then value(j, i, m) at the row of every
// year-month of the run period that observed(j, i, m).
template <class Observed, class Value>
void fill_season_matrix(const RunTables& t, int ISEAS, Table2<float> PTCHIN, Observed observed,
                        Value value) {
    for (int i = 1; i <= kMaxGauges; ++i)
        for (int r = 1; r <= kMaxRows; ++r) PTCHIN(r, i) = kMissing;
    const int NMON = t.MCZN(ISEAS);
    for (int i = 1; i <= t.NG; ++i) {
        for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
            for (int k = 1; k <= NMON; ++k) {
                const int m = t.LCZN(ISEAS, k);
                if (observed(j, i, m)) PTCHIN(season_row(t, j, k), i) = value(j, i, m);
            }
        }
    }
}

}  // namespace

void build_ptchin(const RunTables& t, int ISEAS, Table2<float> PTCHIN) {
    fill_season_matrix(
        t, ISEAS, PTCHIN, [&](int j, int i, int m) { return t.JCODE(j, i, m) == kObserved; },
        [&](int j, int i, int m) { return static_cast<float>(t.IDATA(j, i, m)); });
}

void build_ptchin(RunTables& t, int ISEAS) { build_ptchin(t, ISEAS, t.PTCHIN()); }

void build_ptchin_as_read(const RunTables& t, int ISEAS, Table2<float> PTCHIN) {
    fill_season_matrix(
        t, ISEAS, PTCHIN, [&](int j, int i, int m) { return t.KREAD(j, i, m) == kObserved; },
        [&](int j, int i, int m) { return static_cast<float>(t.IREAD(j, i, m)); });
}

bool ptchin_holds(const RunTables& t, int ISEAS, Table2<const float> PTCHIN) {
    const int NMON = t.MCZN(ISEAS);
    for (int i = 1; i <= t.NG; ++i) {
        for (int k = 1; k <= NMON; ++k) {
            const int m = t.LCZN(ISEAS, k);
            for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
                const float now =
                    t.JCODE(j, i, m) == kObserved ? static_cast<float>(t.IDATA(j, i, m)) : kMissing;
                if (std::bit_cast<std::uint32_t>(now) !=
                    std::bit_cast<std::uint32_t>(PTCHIN(season_row(t, j, k), i)))
                    return false;
            }
        }
    }
    return true;
}

KeptGauges gauges_not_infilled(Table2<const float> PTCHOT, int NROWS, int NG) {
    KeptGauges kept{};
    for (int i = 1; i <= NG; ++i) {
        bool all_missing = NROWS > 0;
        for (int r = 1; all_missing && r <= NROWS; ++r) all_missing = PTCHOT(r, i) == kMissing;
        kept(i) = all_missing;
    }
    return kept;
}

void write_back_month(RunTables& t, int ISEAS, int k, Table2<const float> PTCHOT,
                      const KeptGauges& kept, const LeaveRule& rule) {
    const int m = t.LCZN(ISEAS, k);
    std::array<bool, kMaxGauges + 1> left{};  // left[i]: the rule leaves gauge i's month
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
        const int r = season_row(t, j, k);
        if (rule.leaves_any()) {
            // The gauges observed in the row as the season matrix holds it, before any of the
            // row's codes is changed below.
            int in_row = 0;
            for (int i = 1; i <= t.NG; ++i) in_row += t.JCODE(j, i, m) == kObserved ? 1 : 0;
            for (int i = 1; i <= t.NG; ++i) {
                // The rule goes first: a month it leaves is left for its reason even where the
                // engine could not have estimated it.
                const bool observed = t.JCODE(j, i, m) == kObserved;
                const LeftOut why = observed ? LeftOut::no : left_by_rule(t, rule, j, i, m, in_row);
                left[static_cast<std::size_t>(i)] = why != LeftOut::no;
                // The reason of a month still without a value is the last season's.
                if ((kept(i) || why != LeftOut::no) && t.NOEST(j, i, m)) t.LEFT(j, i, m) = why;
            }
        }
        std::int64_t dry_sum = 0;  // S: the observed values of this year-month
        int observing = 0;         // C: the gauges that observed it
        for (int i = 1; i <= t.NG; ++i) {
            const bool leave = left[static_cast<std::size_t>(i)];
            if (!kept(i) && !leave) {
                const float p = PTCHOT(r, i);
                const double sum = static_cast<double>(p) + static_cast<double>(0.2f);
                if (!std::isfinite(sum) || sum >= 2147483648.0)
                    unusable_value(t, ISEAS, j, i, m, p);
                // v is compared as a double, so a value far below the 32-bit range still
                // counts as lowered and is stored as 0.
                const double v = std::trunc(sum);
                if (v < static_cast<double>(t.IREAD(j, i, m))) {
                    t.JCODE(j, i, m) = kLowered;
                } else if (t.KREAD(j, i, m) != kObserved) {
                    t.JCODE(j, i, m) = t.KREAD(j, i, m);
                }
                t.IDATA(j, i, m) = v < 0.0 ? 0 : static_cast<std::int32_t>(v);
                t.NOEST(j, i, m) = false;
                t.LEFT(j, i, m) = LeftOut::no;
            }
            if (t.JCODE(j, i, m) == kObserved) {
                dry_sum += t.IDATA(j, i, m);
                ++observing;
            }
        }
        if (dry_sum == 0 && observing > 0) {
            for (int i = 1; i <= t.NG; ++i) {
                if (!kept(i) && !left[static_cast<std::size_t>(i)] && t.JCODE(j, i, m) != kObserved)
                    t.IDATA(j, i, m) = 0;
            }
        }
    }
}

void month_statistics(RunTables& t, int m) {
    for (int i = 1; i <= t.NG; ++i) {
        std::int64_t sum = 0;
        int n = 0;  // the years with a value
        for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
            if (t.NOEST(j, i, m)) continue;
            sum += t.IDATA(j, i, m);
            ++n;
        }
        t.NOSTAT(i, m) = n == 0;
        if (n == 0) {
            t.XM(i, m) = 0;
            t.SD(i, m) = 0;
            continue;
        }
        // The mean: the sum divided as a real, then truncated.
        const std::int32_t mean = whole_part(static_cast<float>(sum) / static_cast<float>(n));
        // The spread about that truncated mean: the mean of the squared deviations from it,
        // summed exactly, rounded to a real before the root.
        double squares = 0.0;
        for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
            if (t.NOEST(j, i, m)) continue;
            const double d = static_cast<double>(t.IDATA(j, i, m)) - mean;
            squares += d * d;
        }
        const float spread = static_cast<float>(squares / n);
        t.XM(i, m) = mean;
        t.SD(i, m) = spread > 0.0f ? whole_part(std::sqrt(spread)) : 0;
    }
}

void results_as_read(const RunTables& t, RunResults& results) {
    for (int m = 1; m <= 12; ++m) {
        for (int i = 1; i <= t.NG; ++i) {
            for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
                MonthResult& res = results.month(j, i, m);
                res = MonthResult{};
                res.code_read = t.KREAD(j, i, m);
                res.origin = res.code_read == kObserved ? Origin::observed : Origin::not_covered;
            }
        }
    }
}

void results_of_month(const RunTables& t, int ISEAS, int k, SeasonRecord& record,
                      const KeptGauges& kept, RunResults& results, const LeaveRule& rule) {
    results_of_month(t, ISEAS, k, t.PTCHIN(), t.PTCHOT(), record, kept, results, rule);
}

void results_of_month(const RunTables& t, int ISEAS, int k, Table2<const float> PTCHIN,
                      Table2<const float> PTCHOT, SeasonRecord& record, const KeptGauges& kept,
                      RunResults& results, const LeaveRule& rule) {
    const int m = t.LCZN(ISEAS, k);
    const auto observed = [](float v) { return v != kMissing; };
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
        const int r = season_row(t, j, k);
        int observing = 0;
        for (int i = 1; i <= t.NG; ++i) observing += observed(PTCHIN(r, i)) ? 1 : 0;
        for (int i = 1; i <= t.NG; ++i) {
            MonthResult& res = results.month(j, i, m);
            const bool here = observed(PTCHIN(r, i));
            const LeftOut why = here || !rule.leaves_any()
                                    ? LeftOut::no
                                    : left_by_rule(t, rule, j, i, m, observing);
            const bool not_infilled = kept(i) || why != LeftOut::no;
            if (here) {
                ++record.observed;
            } else if (not_infilled) {
                ++record.not_estimated;
            } else if (res.code_read == kNotRead) {
                ++record.extended;
            } else {
                ++record.infilled;
            }
            if (not_infilled) {
                // Not infilled: a value an earlier season gave stays as it was.
                if (res.origin == Origin::infilled || res.origin == Origin::extended) continue;
                res.origin = here ? Origin::observed : Origin::not_estimated;
                res.left = why;
                res.estimate = kNoResult;
                res.se = kNoResult;
            } else {
                res.origin = here                        ? Origin::observed
                             : res.code_read == kNotRead ? Origin::extended
                                                         : Origin::infilled;
                res.left = LeftOut::no;
                res.estimate = PTCHOT(r, i);
                res.se = record.se_filled ? record.se()(r, i) : kNoResult;
            }
            res.season = static_cast<std::int8_t>(ISEAS);
            res.neighbours = static_cast<std::int8_t>(observing - (here ? 1 : 0));
        }
    }
}

namespace {

// What a season is worked with: its matrices, the prescreening counts it adds to, the engine's
// work tables and the streams it writes to.
struct SeasonPlace {
    Table2<float> PTCHIN;
    Table2<float> PTCHOT;
    Table1<std::int32_t> JCOUNT;
    EngineWork& work;
    const Sinks& sinks;
};

// Works season ISEAS on its matrix (built): the heading, the console line and the engine.
void work_season(RunTables& t, const RunSettings& s, int ISEAS, const SeasonPlace& at,
                 const SeasonEngine& engine, RunResults* results,
                 std::string_view safe_point = "season") {
    // Between seasons: a signal ends the run before the season writes anything.
    stop_if_interrupted(safe_point, [&] {
        return "before season " + std::to_string(ISEAS) + " of " + std::to_string(t.NSEAS);
    });
    const int NMON = t.MCZN(ISEAS);
    if (s.IDIAG >= 1) season_heading(at.sinks.printed, t, ISEAS);
    empty_lines(at.sinks.console, 2);
    at.sinks.console << FixedLine().text("Calling Pseudo-EM routine for season").i(ISEAS, 3);

    const int IYOFF = t.IYMIN + t.IYBASE - 1;
    const int NROWS = NMON * t.NYR;
    SeasonRecord* record = results != nullptr ? &results->season(ISEAS) : nullptr;
    if (record != nullptr) record->begin(ISEAS, NMON, t.lczn_table(), 0, t.NG, IYOFF);
    // A season listing no month has no row to infill and nothing to write back.
    if (NROWS < 1) return;
    const Season season{.ZOR = Table2<const float>(at.PTCHIN),
                        .NROWS = NROWS,
                        .NG = t.NG,
                        .ISEAS = ISEAS,
                        .NMON = NMON,
                        .IYOFF = IYOFF,
                        .IDIAG = s.IDIAG,
                        .LABEL = t.labels(),
                        .LCZN = t.lczn_table()};
    engine(season, at.PTCHOT, at.JCOUNT, at.work, at.sinks, record);
}

// Applies season ISEAS, once worked: its results, the write-back of each month with the month's
// statistics and, by level, the month's table on the printed log.
void apply_season(RunTables& t, const RunSettings& s, int ISEAS, Table2<const float> PTCHIN,
                  Table2<const float> PTCHOT, std::ostream& printed, RunResults* results) {
    const int NMON = t.MCZN(ISEAS);
    const int NROWS = NMON * t.NYR;
    if (NROWS < 1) return;
    SeasonRecord* record = results != nullptr ? &results->season(ISEAS) : nullptr;
    const KeptGauges kept = gauges_not_infilled(PTCHOT, NROWS, t.NG);
    for (int k = 1; k <= NMON; ++k) {
        const int m = t.LCZN(ISEAS, k);
        if (record != nullptr)
            results_of_month(t, ISEAS, k, PTCHIN, PTCHOT, *record, kept, *results, s.leave);
        write_back_month(t, ISEAS, k, PTCHOT, kept, s.leave);
        month_statistics(t, m);
        if (s.IDIAG >= 1) month_table(printed, t, m);
    }
}

// The seasons worked on several lanes at once (driver/season_workers.h). Each lane works a
// season on the values as read, the input it has unless an earlier season's write-back changed
// an observed value of one of its months (a negative value stored as 0, a value lowered); at
// the season's turn the lane checks that input against the tables as they are then, and works
// the season again if it differs. The season is applied at its turn.
class SeasonsAtOnce final : public LaneJob {
public:
    SeasonsAtOnce(RunTables& t, const RunSettings& s, SeasonWorkers& workers, const Sinks& sinks,
                  const SeasonEngine& engine, RunResults* results)
        : t_(t), s_(s), workers_(workers), sinks_(sinks), engine_(engine), results_(results) {}

    void lane(SeasonLane& lane) override {
        for (;;) {
            const int ISEAS = workers_.claim(t_.NSEAS, lane);
            if (ISEAS == 0) return;
            if (!work(lane, ISEAS)) return;
        }
    }

    bool input_holds(const SeasonLane& lane) override {
        return ptchin_holds(t_, lane.season(), std::as_const(t_).lane_PTCHIN(lane.index()));
    }

private:
    // Works and, at its turn, applies season ISEAS on the lane; false once the run has stopped.
    bool work(SeasonLane& lane, int ISEAS) {
        const int n = lane.index();
        const SeasonPlace at{t_.lane_PTCHIN(n), t_.lane_PTCHOT(n), lane.jcount(), lane.work(),
                             lane.sinks()};
        lane.begin(ISEAS, sinks_);
        std::exception_ptr fault;
        try {
            build_ptchin_as_read(t_, ISEAS, at.PTCHIN);
            work_season(t_, s_, ISEAS, at, engine_, results_);
        } catch (...) {
            fault = std::current_exception();
        }
        const SeasonLane::Finish end = lane.finish(fault);
        if (end == SeasonLane::Finish::stopped) return false;  // an earlier season stopped the run
        if (end == SeasonLane::Finish::applied) return true;   // the lane before applied it
        if (!lane.await_turn()) {
            if (!workers_.has_turn(ISEAS)) return false;  // an earlier season stopped the run
            // An earlier season changed the input: the season again, straight through.
            lane.begin(ISEAS, sinks_);
            lane.write_through();
            fault = nullptr;
            try {
                build_ptchin(t_, ISEAS, at.PTCHIN);
                work_season(t_, s_, ISEAS, at, engine_, results_);
            } catch (...) {
                fault = std::current_exception();
            }
        }
        if (!apply(lane, ISEAS, fault)) return false;
        // The seasons after it that have been worked and wait for their turn are applied here
        // too, in order, rather than by their lanes once woken.
        for (int next = ISEAS + 1;; ++next) {
            SeasonLane* const waiting = workers_.pass_turn(next - 1);
            if (waiting == nullptr) return true;
            const int k = waiting->index();
            if (!ptchin_holds(t_, next, std::as_const(t_).lane_PTCHIN(k))) {
                workers_.hand_back(*waiting, false);  // worked again by its own lane
                return true;
            }
            waiting->release_streams();
            const bool applied = apply(*waiting, next, waiting->fault());
            workers_.hand_back(*waiting, true);
            if (!applied) return false;
        }
    }

    // Applies season ISEAS, worked on lane (which may be another lane's, waiting), at its turn,
    // its lines written out; or stops the run on fault. False when the run has stopped.
    bool apply(SeasonLane& lane, int ISEAS, std::exception_ptr fault) {
        const int n = lane.index();
        try {
            const auto JCOUNT = lane.jcount();
            for (int i = 1; i <= t_.NG; ++i) t_.JCOUNT(i) += JCOUNT(i);
            if (!fault)
                apply_season(t_, s_, ISEAS, t_.lane_PTCHIN(n), t_.lane_PTCHOT(n), sinks_.printed,
                             results_);
        } catch (...) {
            fault = std::current_exception();
        }
        if (fault) {
            workers_.stop(fault);
            return false;
        }
        return true;
    }

    RunTables& t_;
    const RunSettings& s_;
    SeasonWorkers& workers_;
    const Sinks& sinks_;
    const SeasonEngine& engine_;
    RunResults* results_;
};

// What the loop does before the first season.
void begin_loop(RunTables& t, RunResults* results) {
    check_counts(t);
    begin_patching(t);
    if (results != nullptr) {
        results->prepare(t.NSEAS);
        results_as_read(t, *results);
    }
}

}  // namespace

void season_loop(RunTables& t, const RunSettings& s, EngineWork& work, const Sinks& sinks,
                 const SeasonEngine& engine, RunResults* results, std::string_view safe_point) {
    begin_loop(t, results);
    const SeasonPlace at{t.PTCHIN(), t.PTCHOT(), t.jcount(), work, sinks};
    for (int ISEAS = 1; ISEAS <= t.NSEAS; ++ISEAS) {
        build_ptchin(t, ISEAS, at.PTCHIN);
        work_season(t, s, ISEAS, at, engine, results, safe_point);
        apply_season(t, s, ISEAS, at.PTCHIN, at.PTCHOT, sinks.printed, results);
    }
}

void season_loop(RunTables& t, const RunSettings& s, SeasonWorkers& workers, const Sinks& sinks,
                 const SeasonEngine& engine, RunResults* results) {
    if (workers.lanes() <= 1) {
        season_loop(t, s, workers.lane(0).work(), sinks, engine, results);
        return;
    }
    begin_loop(t, results);
    SeasonsAtOnce job(t, s, workers, sinks, engine, results);
    workers.run(job);
}

}  // namespace rainex
