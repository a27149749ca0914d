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

// Cut-offs of the formed values of one PLT column: copied into WORK, sorted, fenced.
void cut_offs(Table2<float> PLT, int NC, int value_column, int formed_column, Table1<float> WORK,
              float& XLO, float& XHI, std::int32_t& NOUT) {
    int n = 0;
    for (int i = 1; i <= NC; ++i) {
        if (PLT(i, formed_column) >= 0.0f) WORK(++n) = PLT(i, value_column);
    }
    sort_values(WORK, n);
    XLO = 0.0f;
    XHI = 0.0f;
    NOUT = 0;
    if (n >= 2) ucof(WORK, n, XLO, XHI, NOUT);
}

}  // namespace

void togo(const Season& season, Table2<float> Z, Table1<std::int32_t> JCOUNT, EngineWork& work,
          const Sinks& sinks, SeasonRecord* record) {
    const auto& [ZOR, NROWS, NG, ISEAS, NMON, IYOFF, IDIAG, LABEL, LCZN] = season;
    // 1. Infill; makfil has checked the dimensions of the call.
    const InfillTables tables{Z,        work.zold(),  work.u(),    work.w(),
                              work.v(), work.stats(), work.beta(), work.a()};
    work.convergence = makfil(season, tables, 0.001f, 1.0E-5f, JCOUNT, sinks, record);
    // How good the season's estimates are, for the record at every level: the leave-one-out
    // skill of every gauge, and the standard error of every value where they are wanted.
    if (record != nullptr) {
        if (record->se_wanted) {
            estimate_se(ZOR, work.zold(), work.stats(), NROWS, NG, record->se(), work.errors);
            record->se_filled = true;
        }
        season_skill(ZOR, work.zold(), work.stats(), work.a(), NROWS, NG, record->skill());
        record->skill_filled = true;
    }
    // Each observed value's leave-one-out estimate and r*, for the report's plots.
    if (record != nullptr && record->fit_wanted) {
        season_fit(ZOR, work.zold(), work.stats(), work.a(), NROWS, NG, record->yobs(),
                   record->loo(), record->rstar());
        record->fit_filled = true;
    }
    if (IDIAG <= 0 && record == nullptr) return;

    const Table2<float> ZOLD = work.zold();
    const Table2<float> STATS = work.stats();
    const Table2<float> BETA = work.beta();
    const Table2<float> A = work.a();
    const Table2<float> PLT = work.plt();
    const Table1<float> WORK = work.work();
    std::ostream& out = sinks.printed;

    // The gauges of the regression.
    std::array<bool, kMaxGauges + 1> regressed{};
    int NA = 0;
    for (int k = 1; k <= NG; ++k) {
        regressed[static_cast<std::size_t>(k)] = STATS(3, k) > 0.0f;
        if (regressed[static_cast<std::size_t>(k)]) ++NA;
    }
    const float dof_s2 = static_cast<float>(NROWS - NA + 1);

    // At level 0 the record takes the s.e. of residuals, which the outlier headings would print.
    if (IDIAG <= 0) {
        for (int j = 1; j <= NG; ++j) {
            float RSS = 0.0f, s2 = 0.0f, se = 0.0f;
            const bool formed = residual_variance(regressed[static_cast<std::size_t>(j)], A(j, j),
                                                  dof_s2, RSS, s2, se);
            record_se(record, j, formed, se, STATS(3, j));
        }
        return;
    }

    // 2. Regression coefficients; 3. season heading.
    coefficient_table(out, NG, LABEL, BETA);
    empty_lines(out, 2);
    out << FixedLine().x(58).text(" OUTPUT FOR SEASON ").i(ISEAS, 2);

    const int NYR = NROWS / NMON;
    const VectorUnit unit = vector_unit();
    const float dof_s2i = static_cast<float>(NROWS - NA);

    // 4. Each gauge.
    for (int j = 1; j <= NG; ++j) {
        const bool in_regression = regressed[static_cast<std::size_t>(j)];
        // The other gauges of the regression, in ascending order: the terms of every sum below.
        std::array<int, kMaxGauges> others{};
        int n_others = 0;
        for (int k = 1; k <= NG; ++k) {
            if (k != j && regressed[static_cast<std::size_t>(k)]) {
                others[static_cast<std::size_t>(n_others++)] = k;
            }
        }

        // a. First pass: month, year, y, y-hat and the residual, standardized.
        int NC = 0;
        for (int i = 1; i <= NROWS; ++i) {
            if (!observed(ZOR(i, j))) continue;
            ++NC;
            float yhat = 0.0f;
            if (in_regression) {
                for (int q = 0; q < n_others; ++q) {
                    const int k = others[static_cast<std::size_t>(q)];
                    yhat += ZOLD(i, k) * BETA(k, j);
                }
            }
            const int slot = (i - 1) / NYR + 1;
            int y = i % NYR;
            if (y == 0) y = NYR;
            PLT(NC, 1) = static_cast<float>(LCZN(ISEAS, slot)) + 0.1f;
            PLT(NC, 2) = static_cast<float>(static_cast<std::int64_t>(IYOFF) + y) + 0.1f;
            PLT(NC, 3) = ZOLD(i, j);
            PLT(NC, 4) = yhat;
            PLT(NC, 5) = ZOLD(i, j) - yhat;
        }

        // b. Residual scatter plot.
        if (IDIAG >= 2) residual_plot(work, NC, LABEL(j), ISEAS, IDIAG, sinks);

        // c. Second pass: leverages. The quadratic form of every row goes to U's first column
        // (U is free once makfil is done), worked across rows; the observed rows take theirs.
        if (in_regression) {
            std::array<float, kMaxGauges * kMaxGauges> a{};  // A among the other gauges
            std::array<int, kMaxGauges> cols{};
            for (int q = 0; q < n_others; ++q) {
                const auto at = static_cast<std::size_t>(q);
                cols[at] = others[at] - 1;
                for (int p = 0; p < n_others; ++p) {
                    a[at + static_cast<std::size_t>(kMaxGauges * p)] =
                        A(others[at], others[static_cast<std::size_t>(p)]);
                }
            }
            const Table2<float> U = work.u();
            quadratic_forms(unit, &ZOLD(1, 1), ZOLD.ld(), NROWS, cols.data(), n_others, a.data(),
                            &U(1, 1));
            int n = 0;
            for (int i = 1; i <= NROWS; ++i) {
                if (!observed(ZOR(i, j))) continue;
                ++n;
                WORK(n) = U(i, 1) - PLT(n, 4) * PLT(n, 4) * A(j, j);
            }
        }

        // d. Residual variance of the gauge.
        float RSS = 0.0f;
        float s2 = 0.0f;
        float se = 0.0f;
        const bool s2_formed = residual_variance(in_regression, A(j, j), dof_s2, RSS, s2, se);
        record_se(record, j, s2_formed, se, STATS(3, j));

        // e. Third pass: r, r*, C; y, y-hat and |y - y-hat| to data units.
        int n = 0;
        for (int i = 1; i <= NROWS; ++i) {
            if (!observed(ZOR(i, j))) continue;
            ++n;
            const float e = PLT(n, 5);
            float r = 0.0f, rstar = 0.0f, C = 0.0f;
            bool r_formed = false, rstar_formed = false, C_formed = false;
            if (s2_formed) {
                const float h = WORK(n);
                if (std::isfinite(h) && h < 1.0f) {
                    const float v = (1.0f - h) * s2;
                    if (finite_positive(v)) {
                        r = e / std::sqrt(v);
                        r_formed = std::isfinite(r);
                    }
                }
                if (r_formed && dof_s2i > 0.0f) {
                    const float s2i = (RSS - r * r * s2) / dof_s2i;
                    if (finite_positive(s2i)) {
                        rstar = r * std::sqrt(s2 / s2i);
                        rstar_formed = std::isfinite(rstar);
                    }
                }
                if (rstar_formed && NA >= 2 && h >= 0.0f) {
                    const float t = (dof_s2 / static_cast<float>(NA - 1)) * h / (1.0f - h);
                    if (std::isfinite(t)) {
                        C = rstar * std::sqrt(t);
                        C_formed = std::isfinite(C);
                    }
                }
            }
            PLT(n, 6) = rstar_formed ? rstar : 0.0f;
            PLT(n, 7) = C_formed ? C : 0.0f;
            PLT(n, 8) = rstar_formed ? std::fabs(rstar) : kNotFormed;
            PLT(n, 9) = C_formed ? std::fabs(C) : kNotFormed;
            PLT(n, 10) = r_formed ? std::fabs(r) : kNotFormed;
            PLT(n, 3) = Z(i, j);
            PLT(n, 4) = PLT(n, 4) * STATS(3, j) + STATS(2, j);
            PLT(n, 5) = std::fabs(PLT(n, 3) - PLT(n, 4));
        }

        // f. Table heading.
        outlier_heading(out, LABEL(j), ISEAS, s2_formed, se, STATS(3, j));

        // g. Cut-offs of r* and of |C|.
        float XLO1 = 0.0f, XHI1 = 0.0f, XLO2 = 0.0f, XHI2 = 0.0f;
        std::int32_t NOUT1 = 0, NOUT2 = 0;
        cut_offs(PLT, NC, 6, 8, WORK, XLO1, XHI1, NOUT1);
        cut_offs(PLT, NC, 9, 9, WORK, XLO2, XHI2, NOUT2);
        if (record != nullptr) {
            record->cuts[static_cast<std::size_t>(j - 1)] = {XLO1, XHI1, NOUT1, XLO2, XHI2, NOUT2};
        }

        // h. Table rows: every row at level 3 or more, else only the notable ones.
        for (int i = 1; i <= NC; ++i) {
            const bool rstar_formed = PLT(i, 8) >= 0.0f;
            const bool C_formed = PLT(i, 9) >= 0.0f;
            const char MARK1 =
                NOUT1 > 0 && rstar_formed && (PLT(i, 6) < XLO1 || PLT(i, 6) > XHI1) ? '#' : ' ';
            const char MARK2 =
                NOUT2 > 0 && C_formed && (PLT(i, 9) < XLO2 || PLT(i, 9) > XHI2) ? '#' : ' ';
            const bool notable = PLT(i, 5) > kResidualShown ||
                                 (rstar_formed && PLT(i, 8) > kMeasureShown) ||
                                 (C_formed && PLT(i, 9) > kMeasureShown);
            if (record != nullptr && (notable || MARK1 == '#' || MARK2 == '#')) {
                record->add_outlier({PLT(i, 3), PLT(i, 4), PLT(i, 5), PLT(i, 6), PLT(i, 7),
                                     static_cast<std::int32_t>(PLT(i, 2)),
                                     static_cast<std::int8_t>(PLT(i, 1)),
                                     static_cast<std::int8_t>(j), rstar_formed, C_formed,
                                     MARK1 == '#', MARK2 == '#', notable});
            }
            if (IDIAG < 3 && !notable) continue;
            FixedLine line;
            whole_number(line, PLT(i, 1), 7);
            line.x(5);
            whole_number(line, PLT(i, 2), 5);
            line.f(PLT(i, 3), 10, 0).f(PLT(i, 4), 10, 0).f(PLT(i, 5), 10, 0);
            if (rstar_formed) {
                line.f(PLT(i, 6), 9, 2);
            } else {
                line.fill('*', 9);
            }
            line.ch(MARK1);
            if (C_formed) {
                line.f(PLT(i, 7), 9, 2);
            } else {
                line.fill('*', 9);
            }
            line.ch(MARK2);
            out << line;
        }

        // i. Half-normal plot; j. influence scatter plot.
        if (IDIAG >= 2) {
            halfnormal_plot(work, NC, LABEL(j), ISEAS, IDIAG, sinks);
            influence_plot(work, NC, LABEL(j), ISEAS, IDIAG, sinks);
        }
    }
}

}  // namespace rainex
