// What the season engine did with one season, as data: the counts of the season matrix, every
// pass of the infilling, the coefficients, per gauge the statistics and the s.e. of residuals,
// the prescreening list and the potential outliers. makfil and togo fill it as they work, beside
// what they write to the logs, so that exports and reports never have to read a log back.
//
// Storage is fixed and sized by the limits (about 1.3 MB); nothing in it is allocated, and a call
// that fills it allocates nothing. Only the leading part of each list is in use (the counts say
// how much); the rest is left as it was, so a record can be made without touching its storage
// (std::make_unique_for_overwrite) and costs memory only for what a season fills.
//
// How to read it (for the exports, the report and the error estimates):
//   - season, NMON, months[0..NMON-1] (calendar months in the season's order), NYR, IYOFF (the
//     calendar year before the run period's first year): row r of the season matrix is month
//     months[(r-1)/NYR] of year IYOFF + (r-1)%NYR + 1, as in the season loop.
//   - NG, NROWS, intact, missing: the counts block of the console; tolerance and change(c) for the
//     measured passes c = 1..passes, exactly the console's pass lines; converged is false when
//     the pass limit ended the iteration with the change still above the tolerance.
//   - role(j), count(j), mean(j), sd(j): what makfil made of gauge j (STATS in data units);
//     beta(k, j) = BETA(k, j), the weight of gauge k in gauge j's equation (standardized units;
//     beta(j, j) = -1); se_residuals(j) the s.e. of residuals in mm, as the outlier heading prints
//     it before rounding (se_formed(j) false where the heading prints asterisks). These are filled
//     at every diagnostics level.
//   - diagnostics_formed: true at level 1 or more, where the engine prescreens and forms the
//     outlier tables; at level 0 the two lists below are empty because the engine does not form
//     them (not because nothing was suspicious).
//   - prescreen(n), n = 1..n_prescreen: one entry per line of the prescreening list, in its order.
//   - outlier(n), n = 1..n_outliers: the potential outliers of every gauge, gauge by gauge in the
//     table's row order: each row that the printed table shows at level 1 (|y - y-hat| > 400,
//     |r*| > 2.5 or |C| > 2.5), and each row flagged "#" by a cut-off. cut_offs(j) holds the
//     fences of gauge j.
//   - Left for the error estimates (filled by their own step; se_filled and skill_filled stay
//     false until then): se(r, j), the standard error in mm of the value of row r, gauge j, as
//     estimate_se gives it (kSeNoResidual where its regression left no residual degrees of
//     freedom, NaN where none can be formed); se_sweeps and se_settled, how the EM iteration
//     behind them ended (the sweeps it took, and false where it stopped at its sweep cap or on
//     a covariance it could not sweep: the SEs are then given but less sure than they say);
//     skill(j), the skill of gauge j's regression in the season, as season_skill gives it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/em_infill.h"
#include "engine/skill.h"
#include "io/contract.h"
#include "io/limits.h"
#include "io/table.h"

namespace rainex {

// The part a gauge takes in the season's regression.
enum class GaugeRole : std::uint8_t {
    regressed,  // regressed on the other gauges, its missing values estimated from them
    constant,   // all present values equal: not regressed, missing values set to that value
    single,     // one present value: not regressed, missing values set to it
    empty,      // no present value: not infilled (the season loop keeps what it held)
    too_large,  // values too large to standardize: not infilled
};

// One line of the prescreening list: the flagged value of a gauge in a row.
struct PrescreenEntry {
    float value;        // the value as handed to the engine (the season matrix)
    float deviation;    // mean of the other present standardized values minus its own
    std::int32_t year;  // calendar year of the row
    std::int16_t row;   // row of the season matrix
    std::int8_t month;  // calendar month of the row
    std::int8_t gauge;  // the flagged gauge, 1..NG
};

// One row of a gauge's table of potential outliers, in data units where the table prints them.
struct OutlierRow {
    float y;            // the value (the infilled matrix, so the observed value re-derived)
    float yhat;         // its estimate from the other gauges
    float resid;        // |y - y-hat|
    float rstar;        // studentized residual r* (meaningful when rstar_formed)
    float C;            // modified Cook statistic C, signed (meaningful when C_formed)
    std::int32_t year;  // calendar year
    std::int8_t month;  // calendar month
    std::int8_t gauge;  // 1..NG
    bool rstar_formed;  // false where the table prints asterisks for r*
    bool C_formed;      // false where the table prints asterisks for C
    bool rstar_flag;    // "#" after r*: beyond the r* fences
    bool C_flag;        // "#" after C: |C| beyond its fences
    bool shown;         // the table shows it at level 1 (the 400 / 2.5 / 2.5 filter)
};

// The fences of one gauge's cut-offs; a count of 0 flags nothing.
struct CutOffs {
    float rstar_low = 0.0f, rstar_high = 0.0f;
    std::int32_t rstar_out = 0;
    float C_low = 0.0f, C_high = 0.0f;
    std::int32_t C_out = 0;
};

struct SeasonRecord {
    static constexpr int kMaxPasses = 25;  // measured passes: c = 1..25
    static constexpr int kMaxEntries = kMaxRows * kMaxGauges;

    // The season and its layout.
    std::int32_t season = 0;
    std::int32_t NMON = 0;
    std::array<std::int32_t, kMaxMonths> months{};
    std::int32_t NYR = 0;
    std::int32_t IYOFF = 0;

    // The counts block and the passes.
    std::int32_t NG = 0, NROWS = 0, intact = 0, missing = 0;
    float tolerance = 0.0f;
    std::int32_t passes = 0;
    bool converged = true;
    std::array<float, kMaxPasses> changes{};
    // REQUIRES: 1 <= c <= passes.
    float change(int c) const {
        RAINEX_REQUIRE_INDEX("changes", "c", c, passes);
        return changes[static_cast<std::size_t>(c - 1)];
    }

    // How the season was infilled: method_asked is the run's method; method the one whose
    // estimates stand (regression where EM could not be fitted, fallback then saying why, a fixed
    // text); em_sweeps and em_converged how EM's fit ended. Under the regression method the EM
    // fields stay as begin() left them.
    InfillMethod method_asked = InfillMethod::regression;
    InfillMethod method = InfillMethod::regression;
    std::int32_t em_sweeps = 0;
    bool em_converged = false;
    const char* fallback = nullptr;

    // What the season's gauge-year-months were, counted by the season loop before the write-back:
    // observed, estimated inside a gauge's record (infilled), estimated where no value was read
    // (extended), and of gauges the engine could not infill (not_estimated).
    std::int32_t observed = 0, infilled = 0, extended = 0, not_estimated = 0;

    // Per gauge j = 1..NG.
    std::array<GaugeRole, kMaxGauges> roles{};
    std::array<float, 3 * kMaxGauges> STATS{};
    std::array<float, kMaxGauges * kMaxGauges> BETA{};
    std::array<float, kMaxGauges> se_resid{};
    std::array<bool, kMaxGauges> se_resid_formed{};
    std::array<CutOffs, kMaxGauges> cuts{};
    // REQUIRES (each per-gauge accessor): 1 <= j, k <= kMaxGauges.
    GaugeRole role(int j) const { return roles[ix("roles", j)]; }
    float count(int j) const { return STATS[3 * ix("STATS", j)]; }
    float mean(int j) const { return STATS[3 * ix("STATS", j) + 1]; }
    float sd(int j) const { return STATS[3 * ix("STATS", j) + 2]; }
    float beta(int k, int j) const {
        RAINEX_REQUIRE_INDEX("BETA", "k", k, kMaxGauges);
        return BETA[static_cast<std::size_t>(k - 1) + ix("BETA", j) * kMaxGauges];
    }
    float se_residuals(int j) const { return se_resid[ix("se_resid", j)]; }
    bool se_formed(int j) const { return se_resid_formed[ix("se_resid_formed", j)]; }
    const CutOffs& cut_offs(int j) const { return cuts[ix("cuts", j)]; }

    // The prescreening list and the potential outliers (level 1 or more).
    bool diagnostics_formed = false;
    std::int32_t n_prescreen = 0;
    std::int32_t n_outliers = 0;
    // REQUIRES: 1 <= n <= n_prescreen.
    const PrescreenEntry& prescreen(int n) const {
        RAINEX_REQUIRE_INDEX("prescreens", "n", n, n_prescreen);
        return prescreens[static_cast<std::size_t>(n - 1)];
    }
    // REQUIRES: 1 <= n <= n_outliers.
    const OutlierRow& outlier(int n) const {
        RAINEX_REQUIRE_INDEX("outliers", "n", n, n_outliers);
        return outliers[static_cast<std::size_t>(n - 1)];
    }

    // For the error estimates: per value (se_filled) and per gauge (skill_filled). Each is formed
    // where wanted (se_wanted, skill_wanted: set by the owner, which leaves one off when nothing
    // reads it; begin() keeps them).
    bool se_wanted = true;
    bool skill_wanted = true;
    bool se_filled = false;
    std::int32_t se_sweeps = 0;  // the sweeps of the SEs' EM iteration (when se_filled)
    bool se_settled = true;      // it settled (false: stopped at its cap or unable to sweep)
    bool skill_filled = false;
    std::array<GaugeSkill, kMaxGauges> SKILL{};
    Table1<GaugeSkill> skill() { return {SKILL.data(), kMaxGauges, "SKILL"}; }
    const GaugeSkill& skill(int j) const { return SKILL[ix("SKILL", j)]; }
    Table2<float> se() {
        return {se_lent != nullptr ? se_lent : SE.data(), kMaxRows, kMaxGauges, "SE"};
    }
    Table2<const float> se() const {
        return {se_lent != nullptr ? se_lent : SE.data(), kMaxRows, kMaxGauges, "SE"};
    }
    // Where se() is kept: the record's own table SE, or a table of kMaxRows by kMaxGauges that
    // its owner lends it (RunResults lends every season a part of one block on huge pages, where
    // the first touches of SE's small pages would cost as much as forming the errors). The lender
    // keeps the table for the record's life; begin() leaves the loan as it is.
    void lend_se(float* table) { se_lent = table; }

    // For the report's plots (fit_filled): per row r and gauge j, the observed value in mm, its
    // leave-one-out estimate in mm and its studentized residual r*, NaN where the row is not
    // observed or the measure is not formed (season_fit says how they are formed).
    bool fit_wanted = false;  // set by whoever wants them (the report); begin() keeps it
    bool fit_filled = false;
    Table2<float> yobs() { return {YOBS.data(), kMaxRows, kMaxGauges, "YOBS"}; }
    Table2<float> loo() { return {LOO.data(), kMaxRows, kMaxGauges, "LOO"}; }
    Table2<float> rstar() { return {RSTAR.data(), kMaxRows, kMaxGauges, "RSTAR"}; }
    // REQUIRES: 1 <= r <= kMaxRows, 1 <= j <= kMaxGauges.
    float observed_value(int r, int j) const { return YOBS[cell("YOBS", r, j)]; }
    float loo(int r, int j) const { return LOO[cell("LOO", r, j)]; }
    float rstar(int r, int j) const { return RSTAR[cell("RSTAR", r, j)]; }

    // Calendar month and year of row r.
    // REQUIRES: 1 <= r <= NROWS.
    int row_month(int r) const {
        RAINEX_REQUIRE_INDEX("season rows", "r", r, NROWS);
        return months[static_cast<std::size_t>((r - 1) / NYR)];
    }
    int row_year(int r) const {
        RAINEX_REQUIRE_INDEX("season rows", "r", r, NROWS);
        return IYOFF + (r - 1) % NYR + 1;
    }

    // Starts a season (makfil does it): the layout and the counts the engine is handed; empties
    // the lists.
    // REQUIRES: 0 <= nmon <= kMaxMonths, 0 <= nrows <= kMaxRows, 0 <= ng <= kMaxGauges.
    void begin(int ISEAS, int nmon, Table2<const std::int32_t> LCZN, int nrows, int ng, int iyoff) {
        RAINEX_REQUIRE(nmon >= 0 && nmon <= kMaxMonths, "SeasonRecord::begin: 0 <= nmon <= 12");
        RAINEX_REQUIRE(nrows >= 0 && nrows <= kMaxRows, "SeasonRecord::begin: 0 <= nrows <= 2400");
        RAINEX_REQUIRE(ng >= 0 && ng <= kMaxGauges, "SeasonRecord::begin: 0 <= ng <= 10");
        season = ISEAS;
        NMON = nmon;
        for (int k = 1; k <= kMaxMonths; ++k)
            months[static_cast<std::size_t>(k - 1)] = k <= nmon ? LCZN(ISEAS, k) : 0;
        NROWS = nrows;
        NG = ng;
        NYR = nmon > 0 ? nrows / nmon : 0;
        IYOFF = iyoff;
        intact = missing = passes = 0;
        observed = infilled = extended = not_estimated = 0;
        tolerance = 0.0f;
        converged = true;
        method_asked = method = InfillMethod::regression;
        em_sweeps = 0;
        em_converged = false;
        fallback = nullptr;
        changes.fill(0.0f);
        se_resid.fill(0.0f);
        se_resid_formed.fill(false);
        cuts.fill(CutOffs{});
        diagnostics_formed = false;
        n_prescreen = n_outliers = 0;
        se_filled = skill_filled = fit_filled = false;
        se_sweeps = 0;
        se_settled = true;
        SKILL.fill(GaugeSkill{});
    }
    void add_prescreen(const PrescreenEntry& e) {
        if (n_prescreen < kMaxEntries) prescreens[static_cast<std::size_t>(n_prescreen++)] = e;
    }
    void add_outlier(const OutlierRow& o) {
        if (n_outliers < kMaxEntries) outliers[static_cast<std::size_t>(n_outliers++)] = o;
    }

    // The lists and the per-value standard errors; left uninitialized on purpose (see above).
    std::array<PrescreenEntry, kMaxEntries> prescreens;
    std::array<OutlierRow, kMaxEntries> outliers;
    std::array<float, kMaxRows * kMaxGauges> SE;
    float* se_lent = nullptr;
    std::array<float, kMaxRows * kMaxGauges> YOBS;
    std::array<float, kMaxRows * kMaxGauges> LOO;
    std::array<float, kMaxRows * kMaxGauges> RSTAR;

private:
    // REQUIRES: 1 <= j <= kMaxGauges.
    static std::size_t ix(const char* table, int j) {
        RAINEX_REQUIRE_INDEX(table, "j", j, kMaxGauges);
        return static_cast<std::size_t>(j - 1);
    }
    // REQUIRES: 1 <= r <= kMaxRows, 1 <= j <= kMaxGauges.
    static std::size_t cell(const char* table, int r, int j) {
        RAINEX_REQUIRE_INDEX(table, "r", r, kMaxRows);
        RAINEX_REQUIRE_INDEX(table, "j", j, kMaxGauges);
        return static_cast<std::size_t>((r - 1) + (j - 1) * kMaxRows);
    }
};

}  // namespace rainex
