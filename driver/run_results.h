// The results of a run as data, beside the run-wide tables: what each season did (one season
// record per season, filled by the season engine) and, for every gauge, year and month, where its
// patched value came from. The season loop fills them when it is handed a RunResults; the exports
// and the report read them with the run tables, never a log.
//
// How to read them:
//   - season(s), s = 1..NSEAS: the SeasonRecord of season s (engine/season_record.h says what
//     each field means).
//   - month(j, i, m): indexed like IDATA (year index j of the run period IYMIN..IYMAX, gauge i,
//     calendar month m); the value and the code as written are IDATA(j, i, m) and
//     JCODE(j, i, m) of the run tables, and beside them:
//       origin      observed (read with a blank code, or observed in the season that last took
//                   the month), infilled (missing inside the gauge's record), extended (outside
//                   it: read as "@"), not_estimated (in a season that could not infill the gauge),
//                   not_covered (in no season and not observed);
//       estimate    the season engine's unrounded value in mm (before the +0.2 and truncation, the
//                   clamp at 0 and the dry-month rule), NaN where no season gave one;
//       se          its standard error in mm, NaN until the error estimates fill it or where
//                   none can be formed; kSeNoResidual (infinity, engine/estimate_se.h) where
//                   the regression behind the value left no residual degrees of freedom, which
//                   the exports show as an empty SE with the reason;
//       season      the season that gave the value (the last one for a month in two seasons; for
//                   not_estimated the last season that tried), 0 for none;
//       neighbours  the other gauges observed in that row of that season's matrix, -1 for none;
//       code_read   the code as read from the data file ("@" outside the record), never
//                   overwritten;
//       left        for not_estimated, why the run's options left the month (outside the
//                   record, too few neighbours observed), or no where no season could
//                   estimate it.
//   - The calendar year of year index j is RunTables::calendar_year(j).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "driver/left_out.h"
#include "engine/season_record.h"
#include "io/limits.h"
#include "io/table_memory.h"

namespace rainex {

enum class Origin : std::uint8_t { observed, infilled, extended, not_estimated, not_covered };

// The word for an origin in the exports: "observed", "infilled", "extended", "not_estimated",
// "not_covered".
const char* origin_name(Origin o);

// What a month's estimate or standard error holds where there is none.
inline constexpr float kNoResult = std::numeric_limits<float>::quiet_NaN();

struct MonthResult {
    float estimate = kNoResult;
    float se = kNoResult;
    std::int8_t season = 0;
    std::int8_t neighbours = -1;
    char code_read = '@';
    Origin origin = Origin::not_covered;
    LeftOut left = LeftOut::no;  // for not_estimated: why the run's options left it, or no
};

// The built-in hold-out of a run (formed by `run` and `batch`, never by the dialogue): a share
// of the observed values hidden, each masked copy infilled by the run's method, and the hidden
// values scored against what was made of them. Per gauge over every season, and per gauge and
// season: the values scored, the root mean square error of the patched values in mm, and the
// share of them within estimate +/- 1.96 standard errors; NaN (shown as "-") where not formed.
struct HoldoutFigure {
    int n = 0;                // hidden values estimated and scored
    float rmse = kNoResult;   // mm
    float cover = kNoResult;  // 0..1, over those with a standard error
};

struct HoldoutFigures {
    bool formed = false;  // false: the run formed none (--no-holdout, or the dialogue)
    double share = 0.0;   // share of the observed values hidden in each repeat
    int repeats = 0;      // masked copies, each with a mask of its own
    std::uint64_t seed = 0;
    // Gauge i (1..NG) over every season (s = 0), or in season s (1..NSEAS).
    HoldoutFigure& of(int i, int s = 0) { return figures_[index(i, s)]; }
    const HoldoutFigure& of(int i, int s = 0) const { return figures_[index(i, s)]; }

private:
    static std::size_t index(int i, int s) {
        return static_cast<std::size_t>((i - 1) + s * kMaxGauges);
    }
    std::array<HoldoutFigure, kMaxGauges*(kMaxSeasons + 1)> figures_{};
};

// Gives back a block of table memory (io/table_memory) of that many bytes.
struct TableMemoryRelease {
    std::size_t bytes = 0;
    void operator()(float* p) const noexcept { free_table_memory(p, bytes); }
};

class RunResults {
public:
    RunResults();

    // Makes room for the season records of a run of NSEAS seasons (before the season loop).
    void prepare(int NSEAS);
    // Whether the season engine keeps each season's per-row fit (SeasonRecord::fit_wanted) for
    // the report; set before prepare(). Off, the records cost no memory for it.
    bool keep_fit = false;
    // Whether the season engine forms the standard error of every estimated value
    // (SeasonRecord::se_wanted); set before prepare(). Off, the seasons skip that work and the
    // results hold no table for them (a run whose outputs show no standard error).
    bool keep_se = true;
    // Whether the season engine forms each gauge's leave-one-out skill (SeasonRecord::
    // skill_wanted); set before prepare(). Off only where nothing reads it (a hold-out's repeat).
    bool keep_skill = true;
    int seasons() const { return n_seasons_; }
    SeasonRecord& season(int s) { return records_[static_cast<std::size_t>(s - 1)]; }
    const SeasonRecord& season(int s) const { return records_[static_cast<std::size_t>(s - 1)]; }

    // The built-in hold-out's figures; not formed unless the command that ran forms them.
    HoldoutFigures holdout;

    MonthResult& month(int j, int i, int m) { return months_[cell(j, i, m)]; }
    const MonthResult& month(int j, int i, int m) const { return months_[cell(j, i, m)]; }

private:
    static std::size_t cell(int j, int i, int m) {
        return static_cast<std::size_t>((j - 1) + (i - 1) * kMaxYears +
                                        (m - 1) * kMaxYears * kMaxGauges);
    }

    int n_seasons_ = 0;
    int capacity_ = 0;
    int se_capacity_ = 0;  // the seasons se_tables_ has room for
    std::unique_ptr<SeasonRecord[]> records_;
    // The records' standard errors, one table of kMaxRows by kMaxGauges per season, lent to them.
    std::unique_ptr<float[], TableMemoryRelease> se_tables_;
    std::array<MonthResult, kMaxYears * kMaxGauges * 12> months_;
};

}  // namespace rainex
