// The season loop. Each season starts from a fresh season matrix built from the current monthly
// tables, so a season sees earlier seasons' results only through the months it shares with them.
//
// Before the first season every month of the run period that was not observed (its code is not
// blank) is marked not estimated: code "?" and no value. The values and codes as read are kept
// beside the monthly tables. A season that estimates a month gives it a value; a month that no
// season estimates keeps "?", and so does every unobserved month in no season.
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
#include "driver/season_loop.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "driver/monthly_tables.h"
#include "io/fixed_line.h"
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
                if (t.JCODE(j, i, m) != kObserved) {
                    t.JCODE(j, i, m) = kNotEstimated;
                    t.IDATA(j, i, m) = 0;
                }
            }
        }
    }
}

void build_ptchin(RunTables& t, int ISEAS) {
    auto PTCHIN = t.PTCHIN();
    for (int i = 1; i <= kMaxGauges; ++i)
        for (int r = 1; r <= kMaxRows; ++r) PTCHIN(r, i) = kMissing;
    const int NMON = t.MCZN(ISEAS);
    for (int i = 1; i <= t.NG; ++i) {
        for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
            for (int k = 1; k <= NMON; ++k) {
                const int m = t.LCZN(ISEAS, k);
                if (t.JCODE(j, i, m) == kObserved)
                    PTCHIN(season_row(t, j, k), i) = static_cast<float>(t.IDATA(j, i, m));
            }
        }
    }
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
                      const KeptGauges& kept) {
    const int m = t.LCZN(ISEAS, k);
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
        const int r = season_row(t, j, k);
        std::int64_t dry_sum = 0;  // S: the observed values of this year-month
        int observing = 0;         // C: the gauges that observed it
        for (int i = 1; i <= t.NG; ++i) {
            if (!kept(i)) {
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
            }
            if (t.JCODE(j, i, m) == kObserved) {
                dry_sum += t.IDATA(j, i, m);
                ++observing;
            }
        }
        if (dry_sum == 0 && observing > 0) {
            for (int i = 1; i <= t.NG; ++i) {
                if (!kept(i) && t.JCODE(j, i, m) != kObserved) t.IDATA(j, i, m) = 0;
            }
        }
    }
}

void month_statistics(RunTables& t, int m) {
    for (int i = 1; i <= t.NG; ++i) {
        std::int64_t sum = 0;
        int n = 0;  // the years with a value
        for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
            if (t.JCODE(j, i, m) == kNotEstimated) continue;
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
            if (t.JCODE(j, i, m) == kNotEstimated) continue;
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
                      const KeptGauges& kept, RunResults& results) {
    const int m = t.LCZN(ISEAS, k);
    const auto PTCHIN = t.PTCHIN();
    const auto PTCHOT = t.PTCHOT();
    const auto observed = [](float v) { return v != kMissing; };
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
        const int r = season_row(t, j, k);
        int observing = 0;
        for (int i = 1; i <= t.NG; ++i) observing += observed(PTCHIN(r, i)) ? 1 : 0;
        for (int i = 1; i <= t.NG; ++i) {
            MonthResult& res = results.month(j, i, m);
            const bool here = observed(PTCHIN(r, i));
            const bool not_infilled = kept(i);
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
                res.estimate = kNoResult;
                res.se = kNoResult;
            } else {
                res.origin = here                        ? Origin::observed
                             : res.code_read == kNotRead ? Origin::extended
                                                         : Origin::infilled;
                res.estimate = PTCHOT(r, i);
                res.se = record.se_filled ? record.se()(r, i) : kNoResult;
            }
            res.season = static_cast<std::int8_t>(ISEAS);
            res.neighbours = static_cast<std::int8_t>(observing - (here ? 1 : 0));
        }
    }
}

void season_loop(RunTables& t, const RunSettings& s, EngineWork& work, const Sinks& sinks,
                 const SeasonEngine& engine, RunResults* results) {
    check_counts(t);
    begin_patching(t);
    if (results != nullptr) {
        results->prepare(t.NSEAS);
        results_as_read(t, *results);
    }
    for (int ISEAS = 1; ISEAS <= t.NSEAS; ++ISEAS) {
        const int NMON = t.MCZN(ISEAS);
        if (s.IDIAG >= 1) season_heading(sinks.printed, t, ISEAS);
        build_ptchin(t, ISEAS);
        empty_lines(sinks.console, 2);
        sinks.console << FixedLine().text("Calling Pseudo-EM routine for season").i(ISEAS, 3);

        const int IYOFF = t.IYMIN + t.IYBASE - 1;
        const int NROWS = NMON * t.NYR;
        SeasonRecord* record = results != nullptr ? &results->season(ISEAS) : nullptr;
        if (record != nullptr) record->begin(ISEAS, NMON, t.lczn_table(), 0, t.NG, IYOFF);
        // A season listing no month has no row to infill and nothing to write back.
        if (NROWS < 1) continue;
        const Season season{std::as_const(t).PTCHIN(),
                            NROWS,
                            t.NG,
                            ISEAS,
                            NMON,
                            IYOFF,
                            s.IDIAG,
                            t.labels(),
                            t.lczn_table()};
        engine(season, t.PTCHOT(), t.jcount(), work, sinks, record);

        const KeptGauges kept = gauges_not_infilled(t.PTCHOT(), NROWS, t.NG);
        for (int k = 1; k <= NMON; ++k) {
            const int m = t.LCZN(ISEAS, k);
            if (record != nullptr) results_of_month(t, ISEAS, k, *record, kept, *results);
            write_back_month(t, ISEAS, k, t.PTCHOT(), kept);
            month_statistics(t, m);
            if (s.IDIAG >= 1) month_table(sinks.printed, t, m);
        }
    }
}

}  // namespace rainex
