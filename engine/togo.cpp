// The season engine: infills the season (makfil), then by diagnostics level prints the matrix of
// regression coefficients and, per gauge, the table of potential outliers built from the
// regression diagnostics of its observed rows, and draws the gauge's three plots.
//
// Per gauge j, over its observed rows (a value not below -900.0 in ZOR), in standardized units:
//   y-hat   the regression estimate from the other gauges, sum of ZOLD(i,k) * BETA(k,j);
//   h       the leverage of the row in the regression of j on the other gauges, from A:
//           (other gauges' values)' A (other gauges' values) - y-hat^2 * A(j,j);
//   s2      the residual variance, RSS / (NROWS - NG + 1) with RSS = 1 / A(j,j);
//   r       the standardized residual e / sqrt((1 - h) s2);
//   r*      the studentized residual r * sqrt(s2 / s2(-i)), with s2(-i) the variance without
//           the row, (RSS - r^2 s2) / (NROWS - NG);
//   C       the modified Cook statistic r* * sqrt(((NROWS - NG + 1) / (NG - 1)) h / (1 - h)).
// NG here counts the gauges of the regression: a gauge that makfil left out of it (STATS(3,j)
// = 0) neither counts nor enters another gauge's sums.
//
// A diagnostic that cannot be formed (the gauge not regressed, a variance of 0 or less or an
// empty count behind it, a leverage of 1 or more, a negative leverage for C, one gauge in the
// regression for C) is never computed: its table field is filled with asterisks, it takes no
// part in the cut-offs or the plots and flags nothing. In PLT such a measure is stored as 0 in
// the signed columns 6 and 7 and as -1 in the absolute columns 8, 9 and 10, which no formed
// measure can hold.

#include "engine/togo.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "engine/estimate_se.h"
#include "engine/makfil.h"
#include "engine/plot_steps.h"
#include "engine/plt_columns.h"
#include "engine/row_kernels.h"
#include "engine/skill.h"
#include "engine/sort_values.h"
#include "engine/ucof.h"
#include "io/fixed_line.h"
#include "io/free_form.h"

namespace rainex {
namespace {

// A row of the gauge is observed unless its value is below -900.0 (or not a number).
bool observed(float v) { return v >= kMissingMark; }
constexpr float kNotFormed = -1.0f;
// Values per line of the coefficient table; more go on a continuation line after 8 blanks.
constexpr int kPerLine = 9;
// The row filter of levels 1 and 2.
constexpr float kResidualShown = 400.0f;
constexpr float kMeasureShown = 2.5f;

bool finite_positive(float v) { return v > 0.0f && std::isfinite(v); }

// A whole number from a PLT column that holds one plus 0.1; asterisks if it cannot be one.
void whole_number(FixedLine& line, float v, int w) {
    if (std::isfinite(v) && v > -2.0e9f && v < 2.0e9f) {
        line.i(static_cast<std::int32_t>(v), w);
    } else {
        line.fill('*', w);
    }
}

// 2. The matrix of regression coefficients on the printed log: BETA(k, j) in row k, column j.
void coefficient_table(std::ostream& out, int NG, Table1<const Label> LABEL, Table2<float> BETA) {
    empty_lines(out, 3);
    free_line(out, "The BETA matrix and corresponding stations");
    empty_lines(out, 3);
    // At most 9 items on a line; the 10th gauge goes on a continuation line after 8 blanks, and
    // with exactly 9 the continuation line is written empty.
    FixedLine line;
    line.x(8);
    continued_items(out, line, NG, kPerLine, 8,
                    [&](FixedLine& l, int k) { l.text(view(LABEL(k)), 8); });
    free_line(out);
    for (int k = 1; k <= NG; ++k) {
        line.clear();
        line.text(view(LABEL(k)), 8);
        continued_items(out, line, NG, kPerLine, 8,
                        [&](FixedLine& l, int j) { l.f(BETA(k, j), 8, 3); });
    }
}

// f. The heading of gauge j's outlier table, with the s.e. of residuals in data units (se
// times the gauge's sd), or asterisks where it was not formed.
void outlier_heading(std::ostream& out, const Label& label, int ISEAS, bool se_formed, float se,
                     float sd) {
    empty_lines(out, 3);
    FixedLine line;
    line.text(" Potential OUTLIERS for gauge ")
        .text(view(label))
        .text(" & season ")
        .i(ISEAS, 2)
        .text(" with s.e. of residuals ");
    if (se_formed) {
        line.f(se * sd, 6, 0);
    } else {
        line.fill('*', 6);
    }
    out << line;
    free_line(out);
    free_line(out, "Flag r* or C of suspected OUTLIERS with #");
    out << FixedLine()
               .x(4)
               .text("Month")
               .x(4)
               .text("Year")
               .x(7)
               .text("y")
               .x(7)
               .text("y-hat")
               .x(4)
               .text("|resid|")
               .x(6)
               .text("r*")
               .x(8)
               .text("C");
    free_line(out);
}

// The residual variance of gauge j, s2 = RSS / (NROWS - NA + 1) with RSS = 1 / A(j,j), and
// se = sqrt(s2), in standardized units; false where they cannot be formed.
bool residual_variance(bool in_regression, float Ajj, float dof_s2, float& RSS, float& s2,
                       float& se) {
    if (!in_regression || !finite_positive(Ajj) || !(dof_s2 > 0.0f)) return false;
    RSS = 1.0f / Ajj;
    s2 = RSS / dof_s2;
    const bool formed = std::isfinite(RSS) && finite_positive(s2);
    if (formed) se = std::sqrt(s2);
    return formed;
}

// The s.e. of residuals in mm, as the outlier heading prints it (before rounding).
void record_se(SeasonRecord* record, int j, bool formed, float se, float sd) {
    if (record == nullptr) return;
    record->se_resid[static_cast<std::size_t>(j - 1)] = formed ? se * sd : 0.0f;
    record->se_resid_formed[static_cast<std::size_t>(j - 1)] = formed;
}

// The gauges of the season's regression, as makfil left them (STATS(3, k) > 0), and the
// degrees of freedom of the residual variances.
struct Regression {
    std::array<bool, kMaxGauges + 1> regressed{};
    int NA = 0;            // gauges in the regression
    float dof_s2 = 0.0f;   // NROWS - NA + 1
    float dof_s2i = 0.0f;  // NROWS - NA: the variance without a row
    bool has(int k) const { return regressed[static_cast<std::size_t>(k)]; }
};

// Reads STATS(3, 1..NG); returns the gauges of the regression and their degrees of freedom.
Regression regression_of(Table2<const float> STATS, int NROWS, int NG) {
    Regression reg;
    for (int k = 1; k <= NG; ++k) {
        reg.regressed[static_cast<std::size_t>(k)] = STATS(3, k) > 0.0f;
        if (reg.has(k)) ++reg.NA;
    }
    reg.dof_s2 = static_cast<float>(NROWS - reg.NA + 1);
    reg.dof_s2i = static_cast<float>(NROWS - reg.NA);
    return reg;
}

// What the steps of one gauge j hand on to one another.
struct GaugeFit {
    int j = 0;
    bool in_regression = false;
    // The other gauges of the regression, in ascending order: the terms of every sum.
    std::array<int, kMaxGauges> others{};
    int n_others = 0;
    int NC = 0;  // observed rows: PLT rows 1..NC
    float RSS = 0.0f;
    float s2 = 0.0f;
    float se = 0.0f;
    bool s2_formed = false;
};

// 1. Infill (makfil has checked the dimensions of the call), then, for the record at every
// level, how good the season's estimates are: the leave-one-out skill of every gauge, the
// standard error of every value where they are wanted, and each observed value's leave-one-out
// estimate and r* for the report's plots. Writes Z, the work tables and the record.
void infill(const Season& season, Table2<float> Z, Table1<std::int32_t> JCOUNT, EngineWork& work,
            const Sinks& sinks, SeasonRecord* record) {
    const InfillTables tables{.Z = Z,
                              .ZOLD = work.zold(),
                              .U = work.u(),
                              .W = work.w(),
                              .V = work.v(),
                              .STATS = work.stats(),
                              .BETA = work.beta(),
                              .A = work.a()};
    work.convergence = makfil(season, tables, 0.001f, 1.0E-5f, JCOUNT, sinks, record);
    if (record == nullptr) return;
    const Table2<const float> ZOR = season.ZOR;
    const int NROWS = season.NROWS;
    const int NG = season.NG;
    if (record->se_wanted) {
        const SeIteration how =
            estimate_se(ZOR, work.zold(), work.stats(), NROWS, NG, record->se(), work.errors);
        record->se_sweeps = how.sweeps;
        record->se_settled = how.settled;
        record->se_filled = true;
    }
    if (record->skill_wanted) {
        season_skill(ZOR, work.zold(), work.stats(), work.a(), NROWS, NG, record->skill());
        record->skill_filled = true;
    }
    if (record->fit_wanted) {
        season_fit(ZOR, work.zold(), work.stats(), work.a(), NROWS, NG, record->yobs(),
                   record->loo(), record->rstar());
        record->fit_filled = true;
    }
}

// 3. The season heading of the printed log.
void season_heading(std::ostream& out, int ISEAS) {
    empty_lines(out, 2);
    out << FixedLine().x(58).text(" OUTPUT FOR SEASON ").i(ISEAS, 2);
}

// a. First pass over the observed rows of gauge j: month, year, y, y-hat and the residual,
// standardized. Reads ZOR, ZOLD and BETA; writes PLT rows 1..NC, columns month..resid, and NC.
void first_pass(const Season& season, GaugeFit& fit, Table2<const float> ZOLD,
                Table2<const float> BETA, Table2<float> PLT) {
    const Table2<const float> ZOR = season.ZOR;
    const int NYR = season.NROWS / season.NMON;
    const int j = fit.j;
    int NC = 0;
    for (int i = 1; i <= season.NROWS; ++i) {
        if (!observed(ZOR(i, j))) continue;
        ++NC;
        float yhat = 0.0f;
        if (fit.in_regression) {
            for (int q = 0; q < fit.n_others; ++q) {
                const int k = fit.others[static_cast<std::size_t>(q)];
                yhat += ZOLD(i, k) * BETA(k, j);
            }
        }
        const int slot = (i - 1) / NYR + 1;
        int y = i % NYR;
        if (y == 0) y = NYR;
        PLT(NC, plt::month) = static_cast<float>(season.LCZN(season.ISEAS, slot)) + 0.1f;
        PLT(NC, plt::year) = static_cast<float>(static_cast<std::int64_t>(season.IYOFF) + y) + 0.1f;
        PLT(NC, plt::y) = ZOLD(i, j);
        PLT(NC, plt::yhat) = yhat;
        PLT(NC, plt::resid) = ZOLD(i, j) - yhat;
    }
    fit.NC = NC;
}

// c. Second pass: the leverages of the observed rows of a regressed gauge into WORK(1..NC). The
// quadratic form of every row goes to U's first column (U is free once makfil is done), worked
// across rows; the observed rows take theirs. Reads ZOR, ZOLD, A and PLT's y-hat column.
void leverages(const Season& season, const GaugeFit& fit, EngineWork& work) {
    const Table2<const float> ZOR = season.ZOR;
    const Table2<const float> ZOLD = work.zold();
    const Table2<const float> A = work.a();
    const Table2<const float> PLT = work.plt();
    const Table1<float> WORK = work.work();
    const int j = fit.j;
    const auto& others = fit.others;
    std::array<float, kMaxGauges * kMaxGauges> a{};  // A among the other gauges
    std::array<int, kMaxGauges> cols{};
    for (int q = 0; q < fit.n_others; ++q) {
        const auto at = static_cast<std::size_t>(q);
        cols[at] = others[at] - 1;
        for (int p = 0; p < fit.n_others; ++p) {
            a[at + static_cast<std::size_t>(kMaxGauges * p)] =
                A(others[at], others[static_cast<std::size_t>(p)]);
        }
    }
    const Table2<float> U = work.u();
    quadratic_forms(vector_unit(), &ZOLD(1, 1), ZOLD.ld(), season.NROWS, cols.data(), fit.n_others,
                    a.data(), &U(1, 1));
    int n = 0;
    for (int i = 1; i <= season.NROWS; ++i) {
        if (!observed(ZOR(i, j))) continue;
        ++n;
        WORK(n) = U(i, 1) - PLT(n, plt::yhat) * PLT(n, plt::yhat) * A(j, j);
    }
}

// The diagnostics of one observed row, each with whether it could be formed.
struct RowMeasures {
    float r = 0.0f, rstar = 0.0f, C = 0.0f;
    bool r_formed = false, rstar_formed = false, C_formed = false;
};

// r, r* and C of a row with residual e and leverage h, from the gauge's residual variance
// (formed) and the regression's degrees of freedom.
RowMeasures row_measures(float e, float h, const GaugeFit& fit, const Regression& reg) {
    RowMeasures m;
    if (std::isfinite(h) && h < 1.0f) {
        const float v = (1.0f - h) * fit.s2;
        if (finite_positive(v)) {
            m.r = e / std::sqrt(v);
            m.r_formed = std::isfinite(m.r);
        }
    }
    if (m.r_formed && reg.dof_s2i > 0.0f) {
        const float s2i = (fit.RSS - m.r * m.r * fit.s2) / reg.dof_s2i;
        if (finite_positive(s2i)) {
            m.rstar = m.r * std::sqrt(fit.s2 / s2i);
            m.rstar_formed = std::isfinite(m.rstar);
        }
    }
    if (m.rstar_formed && reg.NA >= 2 && h >= 0.0f) {
        const float t = (reg.dof_s2 / static_cast<float>(reg.NA - 1)) * h / (1.0f - h);
        if (std::isfinite(t)) {
            m.C = m.rstar * std::sqrt(t);
            m.C_formed = std::isfinite(m.C);
        }
    }
    return m;
}

// e. Third pass: r*, C and their absolute values, |r|; y, y-hat and |y - y-hat| to data units.
// Reads ZOR, Z, STATS, the leverages in WORK and PLT's standardized residuals; writes PLT rows
// 1..NC, columns y..abs_r.
void third_pass(const Season& season, const GaugeFit& fit, const Regression& reg,
                Table2<const float> Z, EngineWork& work) {
    const Table2<const float> ZOR = season.ZOR;
    const Table2<const float> STATS = work.stats();
    const Table2<float> PLT = work.plt();
    const Table1<const float> WORK = work.work();
    const int j = fit.j;
    int n = 0;
    for (int i = 1; i <= season.NROWS; ++i) {
        if (!observed(ZOR(i, j))) continue;
        ++n;
        const float e = PLT(n, plt::resid);
        RowMeasures m;
        if (fit.s2_formed) m = row_measures(e, WORK(n), fit, reg);
        PLT(n, plt::rstar) = m.rstar_formed ? m.rstar : 0.0f;
        PLT(n, plt::C) = m.C_formed ? m.C : 0.0f;
        PLT(n, plt::abs_rstar) = m.rstar_formed ? std::fabs(m.rstar) : kNotFormed;
        PLT(n, plt::abs_C) = m.C_formed ? std::fabs(m.C) : kNotFormed;
        PLT(n, plt::abs_r) = m.r_formed ? std::fabs(m.r) : kNotFormed;
        PLT(n, plt::y) = Z(i, j);
        PLT(n, plt::yhat) = PLT(n, plt::yhat) * STATS(3, j) + STATS(2, j);
        PLT(n, plt::resid) = std::fabs(PLT(n, plt::y) - PLT(n, plt::yhat));
    }
}

// The fences of one PLT column: XLO, XHI and the count outside them (0 flags nothing).
struct Fences {
    float XLO = 0.0f;
    float XHI = 0.0f;
    std::int32_t NOUT = 0;
};

// Cut-offs of the formed values of one PLT column: copied into WORK, sorted, fenced.
Fences cut_offs(Table2<const float> PLT, int NC, plt::Column value_column,
                plt::Column formed_column, Table1<float> WORK) {
    int n = 0;
    for (int i = 1; i <= NC; ++i) {
        if (PLT(i, formed_column) >= 0.0f) WORK(++n) = PLT(i, value_column);
    }
    sort_values(WORK, n);
    Fences f;
    if (n >= 2) ucof(WORK, n, f.XLO, f.XHI, f.NOUT);
    return f;
}

// g. Cut-offs of r* and of |C| over PLT rows 1..NC (WORK is their work space).
CutOffs gauge_cut_offs(Table2<const float> PLT, int NC, Table1<float> WORK) {
    const Fences r = cut_offs(PLT, NC, plt::rstar, plt::abs_rstar, WORK);
    const Fences c = cut_offs(PLT, NC, plt::abs_C, plt::abs_C, WORK);
    return {.rstar_low = r.XLO,
            .rstar_high = r.XHI,
            .rstar_out = r.NOUT,
            .C_low = c.XLO,
            .C_high = c.XHI,
            .C_out = c.NOUT};
}

// The flags of one table row (PLT row i) against the cut-offs, and whether the 400 / 2.5 / 2.5
// filter shows it at levels 1 and 2.
struct RowFlags {
    bool rstar_formed, C_formed;
    char MARK1, MARK2;
    bool notable;
};

RowFlags row_flags(Table2<const float> PLT, int i, const CutOffs& cuts) {
    RowFlags f{};
    f.rstar_formed = PLT(i, plt::abs_rstar) >= 0.0f;
    f.C_formed = PLT(i, plt::abs_C) >= 0.0f;
    f.MARK1 = cuts.rstar_out > 0 && f.rstar_formed &&
                      (PLT(i, plt::rstar) < cuts.rstar_low || PLT(i, plt::rstar) > cuts.rstar_high)
                  ? '#'
                  : ' ';
    f.MARK2 = cuts.C_out > 0 && f.C_formed &&
                      (PLT(i, plt::abs_C) < cuts.C_low || PLT(i, plt::abs_C) > cuts.C_high)
                  ? '#'
                  : ' ';
    f.notable = PLT(i, plt::resid) > kResidualShown ||
                (f.rstar_formed && PLT(i, plt::abs_rstar) > kMeasureShown) ||
                (f.C_formed && PLT(i, plt::abs_C) > kMeasureShown);
    return f;
}

// One row of the outlier table: month, year, y, y-hat, |resid|, r* and C with their flags.
void outlier_line(std::ostream& out, Table2<const float> PLT, int i, const RowFlags& f) {
    FixedLine line;
    whole_number(line, PLT(i, plt::month), 7);
    line.x(5);
    whole_number(line, PLT(i, plt::year), 5);
    line.f(PLT(i, plt::y), 10, 0).f(PLT(i, plt::yhat), 10, 0).f(PLT(i, plt::resid), 10, 0);
    if (f.rstar_formed) {
        line.f(PLT(i, plt::rstar), 9, 2);
    } else {
        line.fill('*', 9);
    }
    line.ch(f.MARK1);
    if (f.C_formed) {
        line.f(PLT(i, plt::C), 9, 2);
    } else {
        line.fill('*', 9);
    }
    line.ch(f.MARK2);
    out << line;
}

// h. Table rows of gauge j: every row at level 3 or more, else only the notable ones; each
// notable or flagged row also goes into the record.
void outlier_rows(std::ostream& out, Table2<const float> PLT, int NC, int j, const CutOffs& cuts,
                  int IDIAG, SeasonRecord* record) {
    for (int i = 1; i <= NC; ++i) {
        const RowFlags f = row_flags(PLT, i, cuts);
        if (record != nullptr && (f.notable || f.MARK1 == '#' || f.MARK2 == '#')) {
            record->add_outlier(
                {PLT(i, plt::y), PLT(i, plt::yhat), PLT(i, plt::resid), PLT(i, plt::rstar),
                 PLT(i, plt::C), static_cast<std::int32_t>(PLT(i, plt::year)),
                 static_cast<std::int8_t>(PLT(i, plt::month)), static_cast<std::int8_t>(j),
                 f.rstar_formed, f.C_formed, f.MARK1 == '#', f.MARK2 == '#', f.notable});
        }
        if (IDIAG < 3 && !f.notable) continue;
        outlier_line(out, PLT, i, f);
    }
}

// 4. Gauge j at level 1 or more: steps a to j, the outlier table on the printed log and (level 2
// or more) the three plots; the s.e. of residuals, the cut-offs and the outliers in the record.
void gauge_diagnostics(const Season& season, int j, const Regression& reg, Table2<const float> Z,
                       EngineWork& work, const Sinks& sinks, SeasonRecord* record) {
    const Table2<const float> STATS = work.stats();
    const int IDIAG = season.IDIAG;
    const Label& label = season.LABEL(j);
    GaugeFit fit;
    fit.j = j;
    fit.in_regression = reg.has(j);
    for (int k = 1; k <= season.NG; ++k) {
        if (k != j && reg.has(k)) fit.others[static_cast<std::size_t>(fit.n_others++)] = k;
    }

    // a. First pass; b. residual scatter plot; c. leverages.
    first_pass(season, fit, work.zold(), work.beta(), work.plt());
    if (IDIAG >= 2) residual_plot(work, fit.NC, label, season.ISEAS, IDIAG, sinks);
    if (fit.in_regression) leverages(season, fit, work);
    // d. Residual variance of the gauge; e. third pass.
    fit.s2_formed =
        residual_variance(fit.in_regression, work.a()(j, j), reg.dof_s2, fit.RSS, fit.s2, fit.se);
    record_se(record, j, fit.s2_formed, fit.se, STATS(3, j));
    third_pass(season, fit, reg, Z, work);
    // f. Table heading; g. cut-offs; h. table rows.
    outlier_heading(sinks.printed, label, season.ISEAS, fit.s2_formed, fit.se, STATS(3, j));
    const CutOffs cuts = gauge_cut_offs(work.plt(), fit.NC, work.work());
    if (record != nullptr) record->cuts[static_cast<std::size_t>(j - 1)] = cuts;
    outlier_rows(sinks.printed, work.plt(), fit.NC, j, cuts, IDIAG, record);
    // i. Half-normal plot; j. influence scatter plot.
    if (IDIAG >= 2) {
        halfnormal_plot(work, fit.NC, label, season.ISEAS, IDIAG, sinks);
        influence_plot(work, fit.NC, label, season.ISEAS, IDIAG, sinks);
    }
}

}  // namespace

void togo(const Season& season, Table2<float> Z, Table1<std::int32_t> JCOUNT, EngineWork& work,
          const Sinks& sinks, SeasonRecord* record) {
    // 1. Infill, and the estimates' errors and skill for the record.
    infill(season, Z, JCOUNT, work, sinks, record);
    if (season.IDIAG <= 0 && record == nullptr) return;

    const int NG = season.NG;
    const Table2<const float> STATS = work.stats();
    const Regression reg = regression_of(STATS, season.NROWS, NG);

    // At level 0 the record takes the s.e. of residuals, which the outlier headings would print.
    if (season.IDIAG <= 0) {
        for (int j = 1; j <= NG; ++j) {
            float RSS = 0.0f, s2 = 0.0f, se = 0.0f;
            const bool formed =
                residual_variance(reg.has(j), work.a()(j, j), reg.dof_s2, RSS, s2, se);
            record_se(record, j, formed, se, STATS(3, j));
        }
        return;
    }

    // 2. Regression coefficients; 3. season heading; 4. each gauge.
    coefficient_table(sinks.printed, NG, season.LABEL, work.beta());
    season_heading(sinks.printed, season.ISEAS);
    for (int j = 1; j <= NG; ++j) gauge_diagnostics(season, j, reg, Z, work, sinks, record);
}

}  // namespace rainex
