/*
 * Tests togo, which takes one season's gauge table through infilling, per-gauge regression
 * diagnostics and the printed, plotted and console reports, according to a diagnostic level.
 * OneSeason builds the tables through SeasonTables, fill_related fills them, run calls togo, and
 * the tests read the three logs and the work object's BETA, ZOLD, PLT, STATS and WORK arrays
 * afterwards. Each run clears the logs first, so one OneSeason can be run at several levels in
 * turn and the logs compared. Outlier tables are cut from the printed log by table_of and rows_of,
 * and the diagnostics are checked against a double-precision refit from reference_diagnostics.
 */
#include "engine/togo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_work.h"
#include "engine/plt_columns.h"
#include "fuzz/harness.h"
#include "io/limits.h"
#include "tests/engine/season_tables.h"
#include "tests/support/labels.h"
#include "tests/support/lcg.h"
#include "tests/support/text_lines.h"

namespace rainex {
namespace {

// Linear search for an exact line, starting at from; returns lines.size() when absent, which is
// why callers check the result with ASSERT_LT against the size before indexing.
std::size_t index_of(const std::vector<std::string>& lines, const std::string& line,
                     std::size_t from = 0) {
    for (std::size_t k = from; k < lines.size(); ++k) {
        if (lines[k] == line) return k;
    }
    return lines.size();
}

// One season handed to togo, with the logs captured.
struct OneSeason : SeasonTables {
    using SeasonTables::SeasonTables;
    void run(int IDIAG) {
        // Clearing first keeps each run's logs separate, so a test can run the same tables at
        // several levels and compare the console output of each run alone.
        clear_logs();
        togo(season(IDIAG), z_table(), jcount_table(), *work, sinks());
    }

    // The lines of gauge j's outlier table: from its heading to the line before the next one.
    std::vector<std::string> table_of(int j) const {
        const auto lines = lines_of(printed.str());
        const std::string start = " Potential OUTLIERS for gauge " +
                                  std::string(view(labels[static_cast<std::size_t>(j - 1)]));
        std::vector<std::string> out;
        bool inside = false;
        for (const auto& l : lines) {
            // Every heading line switches the capture on or off by prefix, so a table runs from
            // its own heading up to the next gauge's heading or the end of the log, including any
            // trailing empty lines or plot output in between.
            if (l.rfind(" Potential OUTLIERS for gauge ", 0) == 0) inside = l.rfind(start, 0) == 0;
            if (inside) out.push_back(l);
        }
        return out;
    }
};

// Gauges related to two underlying series, with noise; gauge j > 2 mixes them differently.
void fill_related(OneSeason& s, std::uint32_t seed, float noise) {
    // Each row draws a and b and then one noise value per gauge from a single generator, so the
    // seed fixes the whole table, and a different NG shifts the draws of every later row.
    Lcg g(seed);
    for (int r = 1; r <= s.NROWS; ++r) {
        const float a = 50.0f + 150.0f * g.uniform();
        const float b = 20.0f + 100.0f * g.uniform();
        for (int j = 1; j <= s.NG; ++j) {
            // Each gauge gets its own weights, for example 0.4a + 1.1b for gauge 1 and 0.6a + 0.9b
            // for gauge 3, so the gauges are strongly but not exactly collinear.
            const float wa = 0.3f + 0.1f * static_cast<float>(j);
            const float wb = 1.2f - 0.1f * static_cast<float>(j);
            s.zor(r, j) = wa * a + wb * b + noise * (g.uniform() - 0.5f);
        }
    }
}

// The table rows: the lines after the column heading and its empty line, without the fault
// lines of plots that could not be drawn.
std::vector<std::string> rows_of(const std::vector<std::string>& table) {
    std::vector<std::string> rows;
    // Starts at index 5 to skip the heading, its empty line, the flag line, the column heading and
    // the empty line after it, matching the layout checked in the calendar test.
    for (std::size_t k = 5; k < table.size(); ++k) {
        if (!table[k].empty() && table[k].rfind(" IFAULT", 0) != 0) rows.push_back(table[k]);
    }
    return rows;
}

TEST(Togo, LevelZeroWritesNothingAndLevelsBelowFourLeaveTheConsoleToTheInfilling) {
    OneSeason s(36, 3, 3);
    fill_related(s, 1u, 30.0f);
    s.zor(4, 2) = kMissing;
    s.zor(20, 3) = kMissing;
    // Level 0 is the baseline: nothing goes to the printed or plotted logs, and the console holds
    // only the infilling output. A z value above -900 shows that the missing cell was infilled.
    s.run(0);
    EXPECT_EQ(s.printed.str(), "");
    EXPECT_EQ(s.plotted.str(), "");
    const std::string console0 = s.console.str();
    EXPECT_GT(s.z(4, 2), -900.0f);
    const float infilled = s.z(4, 2);
    for (int level : {1, 2, 3}) {
        s.run(level);
        // Levels 1 to 3 must neither add console output nor change the infilled value, and only
        // levels 2 and up write to the plot log.
        EXPECT_EQ(s.console.str(), console0) << "level " << level;
        EXPECT_EQ(s.z(4, 2), infilled);
        EXPECT_EQ(s.plotted.str().empty(), level < 2);
    }
}

std::string f83(float v) {
    char buf[16];
    // Matches one 8.3 field of the BETA table; values that need more than eight characters widen
    // the string and would not match.
    std::snprintf(buf, sizeof buf, "%8.3f", static_cast<double>(v));
    return buf;
}

TEST(Togo, CoefficientTableHoldsNineItemsPerLine) {
    // Three, nine and ten gauges cover a short row, a row of exactly nine columns (followed by an
    // empty continuation line) and an overflow where the tenth column goes on a continuation line
    // of its own.
    for (int NG : {3, 9, 10}) {
        OneSeason s(60, NG, 2);
        fill_related(s, static_cast<std::uint32_t>(NG), 40.0f);
        s.run(1);
        const auto lines = lines_of(s.printed.str());
        const std::size_t at = index_of(lines, " The BETA matrix and corresponding stations");
        ASSERT_LT(at, lines.size());
        // The table heading is framed by three empty lines on each side, and the expected layout
        // starts four lines after it.
        for (std::size_t k = at - 3; k < at; ++k) EXPECT_EQ(lines[k], "");
        for (std::size_t k = at + 1; k <= at + 3; ++k) EXPECT_EQ(lines[k], "");
        // Expected layout: the heading, then per gauge its row of weights.
        std::vector<std::string> expect;
        std::string heading = "        ";
        for (int k = 1; k <= std::min(NG, 9); ++k) heading += view(s.labels[std::size_t(k - 1)]);
        expect.push_back(heading);
        if (NG == 9) expect.push_back("");
        if (NG == 10) expect.push_back("        GAUGE 10");
        expect.push_back("");
        auto BETA = s.work->beta();
        for (int k = 1; k <= NG; ++k) {
            std::string row(view(s.labels[std::size_t(k - 1)]));
            for (int j = 1; j <= std::min(NG, 9); ++j) row += f83(BETA(k, j));
            expect.push_back(row);
            if (NG == 9) expect.push_back("");
            if (NG == 10) expect.push_back("        " + f83(BETA(k, 10)));
        }
        expect.push_back("");
        expect.push_back("");
        // The season heading follows the table after two empty lines, with 58 spaces before it.
        expect.push_back(std::string(58, ' ') + " OUTPUT FOR SEASON  1");
        for (std::size_t k = 0; k < expect.size(); ++k) {
            ASSERT_LT(at + 4 + k, lines.size());
            EXPECT_EQ(lines[at + 4 + k], expect[k]) << NG << " gauges, line " << k;
        }
        // The diagonal holds -1, the coefficient of each gauge against itself.
        for (int k = 1; k <= NG; ++k) EXPECT_EQ(BETA(k, k), -1.0f);
    }
}

TEST(Togo, OutlierTableHeadingAndRowsShowCalendarMonthAndYear) {
    // A season of December, January and February over 5 years from 1950.
    OneSeason s(15, 3, 3);
    // Season 4's three months are set to December, January and February, so the Month column shows
    // lczn values rather than season positions.
    s.ISEAS = 4;
    s.lczn_at(4, 1) = 12;
    s.lczn_at(4, 2) = 1;
    s.lczn_at(4, 3) = 2;
    fill_related(s, 7u, 30.0f);
    s.zor(2, 2) = kMissing;   // December 1951
    s.zor(13, 2) = kMissing;  // February 1952
    s.run(3);
    const auto table = s.table_of(2);
    ASSERT_GE(table.size(), 5u);
    // The heading is 80 characters: 50 of gauge and season, 24 of the s.e. caption, then a
    // 6-character value.
    EXPECT_EQ(table[0].substr(0, 50), " Potential OUTLIERS for gauge GAUGE 2  & season  4");
    EXPECT_EQ(table[0].size(), 80u);
    EXPECT_EQ(table[0].substr(50, 24), " with s.e. of residuals ");
    EXPECT_EQ(table[1], "");
    EXPECT_EQ(table[2], " Flag r* or C of suspected OUTLIERS with #");
    const std::string& h = table[3];
    EXPECT_EQ(h.find("Month"), 4u);
    EXPECT_EQ(h.find("Year"), 13u);
    EXPECT_EQ(h.find(" y "), 23u);
    EXPECT_EQ(h.find("y-hat"), 32u);
    EXPECT_EQ(h.find("|resid|"), 41u);
    EXPECT_EQ(h.find("r*"), 54u);
    EXPECT_EQ(h.find('C'), 64u);
    EXPECT_EQ(h.size(), 65u);
    EXPECT_EQ(table[4], "");

    const auto rows = rows_of(table);
    ASSERT_EQ(rows.size(), 13u);  // every observed row at level 3
    std::vector<std::string> expect;
    for (int r = 1; r <= 15; ++r) {
        if (r == 2 || r == 13) continue;
        // Rows are month-major: rows 1 to 5 are December of 1950 to 1954, rows 6 to 10 January and
        // 11 to 15 February, so row 13 gives month index 12/5+1 = 3 (February) and year
        // 1949+12%5+1 = 1952.
        const int month = s.lczn_at(4, (r - 1) / 5 + 1);
        const int year = 1949 + (r - 1) % 5 + 1;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%7d     %5d", month, year);
        expect.push_back(buf);
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].substr(0, 17), expect[k]);
        EXPECT_EQ(rows[k].size(), 67u);
        EXPECT_FALSE(fuzz::has_nan_or_inf(rows[k]));
    }
}

// Reference diagnostics of the last gauge regressed on the others, in double, from the
// standardized matrix that makfil returned.
struct Reference {
    // Per-row leverage h, standardized residual r, deleted (studentized) residual r*, influence C
    // and fitted value, all in standardized units.
    std::vector<double> h, r, rstar, C, yhat;
};

Reference reference_diagnostics(OneSeason& s) {
    // The fit has no intercept because ZOLD is already standardized; gauge NG is the response and
    // gauges 1 to NG-1 are the regressors.
    const int n = s.NROWS;
    const int p = s.NG - 1;  // regressors: gauges 1..NG-1
    auto ZOLD = s.work->zold();
    std::vector<std::vector<double>> G(static_cast<std::size_t>(p),
                                       std::vector<double>(std::size_t(p)));
    std::vector<double> b(static_cast<std::size_t>(p));
    // Builds the normal equations: G = X'X over the regressor columns and b = X'y against the last
    // column.
    for (int a = 0; a < p; ++a) {
        for (int c = 0; c < p; ++c) {
            double v = 0;
            for (int i = 1; i <= n; ++i) v += double(ZOLD(i, a + 1)) * ZOLD(i, c + 1);
            G[std::size_t(a)][std::size_t(c)] = v;
        }
        double v = 0;
        for (int i = 1; i <= n; ++i) v += double(ZOLD(i, a + 1)) * ZOLD(i, s.NG);
        b[std::size_t(a)] = v;
    }
    // Invert G by Gauss-Jordan.
    std::vector<std::vector<double>> Ginv(std::size_t(p), std::vector<double>(std::size_t(p), 0.0));
    for (int a = 0; a < p; ++a) Ginv[std::size_t(a)][std::size_t(a)] = 1.0;
    auto M = G;
    // Pivots on the diagonal in order without row exchange, which the positive-definite G of
    // independent regressors allows.
    for (std::size_t c = 0; c < std::size_t(p); ++c) {
        const double d = M[c][c];
        for (std::size_t k = 0; k < std::size_t(p); ++k) {
            M[c][k] /= d;
            Ginv[c][k] /= d;
        }
        for (std::size_t r = 0; r < std::size_t(p); ++r) {
            if (r == c) continue;
            const double f = M[r][c];
            for (std::size_t k = 0; k < std::size_t(p); ++k) {
                M[r][k] -= f * M[c][k];
                Ginv[r][k] -= f * Ginv[c][k];
            }
        }
    }
    std::vector<double> beta(std::size_t(p), 0.0);
    for (std::size_t a = 0; a < std::size_t(p); ++a) {
        for (std::size_t c = 0; c < std::size_t(p); ++c) beta[a] += Ginv[a][c] * b[c];
    }
    Reference ref;
    std::vector<double> e(static_cast<std::size_t>(n));
    double rss = 0;
    for (int i = 1; i <= n; ++i) {
        double yhat = 0;
        for (int a = 0; a < p; ++a) yhat += beta[std::size_t(a)] * ZOLD(i, a + 1);
        e[std::size_t(i - 1)] = ZOLD(i, s.NG) - yhat;
        rss += e[std::size_t(i - 1)] * e[std::size_t(i - 1)];
        ref.yhat.push_back(yhat);
        // The leverage is x' G^-1 x for the row's regressor vector x.
        double h = 0;
        for (int a = 0; a < p; ++a) {
            for (int c = 0; c < p; ++c)
                h += double(ZOLD(i, a + 1)) * Ginv[std::size_t(a)][std::size_t(c)] * ZOLD(i, c + 1);
        }
        ref.h.push_back(h);
    }
    // Residual variance on n - p degrees of freedom, where p = NG - 1; for 48 rows and 4 gauges
    // that is 48 - 3 = 45.
    const double s2 = rss / (n - s.NG + 1);
    for (int i = 0; i < n; ++i) {
        const double h = ref.h[std::size_t(i)];
        const double r = e[std::size_t(i)] / std::sqrt((1 - h) * s2);
        // Deleting row i removes e^2/(1-h) = r^2 s2 from the RSS and one degree of freedom, giving
        // the variance without that row, from which r* = r * sqrt(s2/s2i) follows.
        const double s2i = (rss - r * r * s2) / (n - s.NG);
        const double rstar = r * std::sqrt(s2 / s2i);
        // C scales r* by sqrt((n-p)/p * h/(1-h)), so rows with high leverage gain influence.
        const double C = rstar * std::sqrt(double(n - s.NG + 1) / (s.NG - 1) * h / (1 - h));
        ref.r.push_back(r);
        ref.rstar.push_back(rstar);
        ref.C.push_back(C);
    }
    return ref;
}

TEST(Togo, LeverageAndResidualDiagnosticsAgreeWithADirectFitInDouble) {
    OneSeason s(48, 4, 4);
    fill_related(s, 4711u, 60.0f);
    // After a run, PLT holds only the last gauge's rows, so the reference refits gauge NG.
    s.run(1);  // PLT keeps the rows of the last gauge
    const Reference ref = reference_diagnostics(s);
    auto PLT = s.work->plt();
    auto STATS = s.work->stats();
    const double q = double(s.NROWS - s.NG + 1) / (s.NG - 1);
    for (int i = 1; i <= s.NROWS; ++i) {
        const std::size_t k = std::size_t(i - 1);
        // Tolerances are relative with a floor of one unit, because togo works in float and the
        // reference in double.
        EXPECT_NEAR(PLT(i, plt::abs_r), std::fabs(ref.r[k]), 1e-3 * (1 + std::fabs(ref.r[k]))) << i;
        EXPECT_NEAR(PLT(i, plt::abs_rstar), std::fabs(ref.rstar[k]),
                    1e-3 * (1 + std::fabs(ref.rstar[k])))
            << i;
        EXPECT_NEAR(PLT(i, plt::abs_C), std::fabs(ref.C[k]), 1e-3 * (1 + std::fabs(ref.C[k]))) << i;
        EXPECT_NEAR(PLT(i, plt::rstar), ref.rstar[k], 1e-3 * (1 + std::fabs(ref.rstar[k]))) << i;
        // The fitted value is mapped back to gauge units with STATS column 4, scaling by row 3 and
        // adding row 2.
        const double yhat = ref.yhat[k] * STATS(3, 4) + STATS(2, 4);
        EXPECT_NEAR(PLT(i, plt::yhat), yhat, 1e-4 * (100 + std::fabs(yhat))) << i;
        // The leverage, recovered from C and r*: t = (C / r*)^2 = q h / (1 - h).
        if (std::fabs(ref.rstar[k]) > 0.05) {
            // Since C/r* = sqrt(q h/(1-h)), t = q h/(1-h) and h = t/(q+t); for example q = 45/3 =
            // 15 and h = 0.1 give t = 1.667 and 1.667/16.667 = 0.1. Rows with small |r*| are
            // skipped because the ratio is ill-conditioned there.
            const double t = std::pow(double(PLT(i, plt::abs_C)) / PLT(i, plt::abs_rstar), 2);
            EXPECT_NEAR(t / (q + t), ref.h[k], 1e-4) << "leverage of row " << i;
        }
    }
}

TEST(Togo, LevelsOneAndTwoShowOnlyRowsAbove400Or25) {
    // Gauge 3 recorded the same value whenever observed, so its table can show nothing but
    // |y - y-hat|; one row holds exactly -900.0, which the table counts as observed.
    struct Case {
        float value;
        bool shown;
    };
    // The -900 row's fitted value is the constant, so its |resid| is 400 for -500 (not shown) and
    // 400.5 for -499.5 (shown, printed as 401.). This pins the cut-off as strictly greater than
    // 400.
    for (const Case c : {Case{-500.0f, false}, Case{-499.5f, true}}) {
        OneSeason s(30, 3, 1);
        fill_related(s, 3u, 20.0f);
        for (int r = 1; r <= 30; ++r) s.zor(r, 3) = c.value;
        // Row 5's -900.0 counts as observed and row 6's -900.5 as missing, which leaves 29 rows in
        // the level-3 table.
        s.zor(5, 3) = -900.0f;
        s.zor(6, 3) = -900.5f;
        for (int level : {1, 3}) {
            s.run(level);
            const auto table = s.table_of(3);
            ASSERT_GE(table.size(), 5u) << s.printed.str();
            // A gauge with no variation has no residual s.e., so the heading's value field
            // overflows to asterisks.
            EXPECT_EQ(table[0].substr(74), "******");
            const auto rows = rows_of(table);
            if (level == 3) {
                EXPECT_EQ(rows.size(), 29u);
            } else if (c.shown) {
                ASSERT_EQ(rows.size(), 1u);
                EXPECT_EQ(rows[0],
                          "      1      1954     -900.     -500.      401.********* ********* ");
            } else {
                EXPECT_EQ(rows.size(), 0u);
            }
            EXPECT_FALSE(fuzz::has_nan_or_inf(s.printed.str()));
        }
    }
}

TEST(Togo, LevelsOneAndTwoShowARowJustAbove25AndNotOneJustBelow) {
    // One value of the last gauge moved further and further from its regression: its r* (and C)
    // pass 2.5 on the way, and the level-1 table shows exactly the rows above the cut-off.
    bool just_below = false;
    bool just_above = false;
    // Row 7 moves by 0.25 per step, up to a shift of 50, and the loop stops once a row has been
    // seen in both (2.4, 2.5] and (2.5, 2.6).
    for (int k = 0; k <= 160 && !(just_below && just_above); ++k) {
        OneSeason s(30, 3, 1);
        fill_related(s, 3u, 20.0f);
        s.zor(7, 3) += 10.0f + 0.25f * static_cast<float>(k);
        s.run(1);
        auto PLT = s.work->plt();
        std::size_t shown = 0;
        bool near = false;
        for (int i = 1; i <= 30; ++i) {
            // Keeping every |resid| below 400 ensures that only the 2.5 rule decides which rows
            // the table shows.
            ASSERT_LT(PLT(i, plt::resid), 400.0f);
            const float m = std::max(PLT(i, plt::abs_rstar), PLT(i, plt::abs_C));
            if (m > 2.5f) ++shown;
            if (m > 2.4f && m <= 2.5f) near = just_below = true;
            if (m > 2.5f && m < 2.6f) near = just_above = true;
        }
        if (near) {
            // The check only runs when a value is near 2.5, where the comparison decides
            // something.
            EXPECT_EQ(rows_of(s.table_of(3)).size(), shown) << "shift " << k;
        }
    }
    EXPECT_TRUE(just_below);
    EXPECT_TRUE(just_above);
}

TEST(Togo, AValueOnACutOffIsNotFlagged) {
    // Gauge 3 is observed in six rows: four identical rows (so their r* are equal) and one row
    // each with a large positive and a large negative residual. Sorted, the r* are a, v, v, v, v,
    // b: both quartiles are v, both cut-offs are v, and only a and b lie outside.
    OneSeason s(40, 3, 1);
    fill_related(s, 11u, 30.0f);
    // Gauge 3 is observed only in rows 1 to 6; rows 1 to 4 give all three gauges the same values,
    // so those rows share one residual and one r*.
    for (int r = 1; r <= 40; ++r) s.zor(r, 3) = kMissing;
    for (int r = 1; r <= 4; ++r) {
        s.zor(r, 1) = 100.0f;
        s.zor(r, 2) = 80.0f;
        s.zor(r, 3) = 90.0f;
    }
    s.zor(5, 3) = s.zor(5, 1) + 200.0f;
    s.zor(6, 3) = s.zor(6, 2) - 150.0f;
    s.run(3);
    auto PLT = s.work->plt();
    const float v = PLT(1, plt::rstar);
    for (int i = 2; i <= 4; ++i) ASSERT_EQ(PLT(i, plt::rstar), v);
    ASSERT_GT(PLT(5, plt::rstar), v);
    ASSERT_LT(PLT(6, plt::rstar), v);
    const auto rows = rows_of(s.table_of(3));
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
        // Column 56 holds the # flag, just after the r* field.
        const char mark = rows[k][56];
        if (k == 4 || k == 5) {
            EXPECT_EQ(mark, '#') << rows[k];
        } else if (k < 4) {
            EXPECT_EQ(mark, ' ') << rows[k];
        }
    }
}

TEST(Togo, AGaugeWithNoObservedRowGetsAnEmptyTable) {
    OneSeason s(30, 3, 2);
    fill_related(s, 5u, 20.0f);
    for (int r = 1; r <= 30; ++r) s.zor(r, 2) = kMissing;
    s.run(3);
    // Gauge 3, observed in every row, shows all 30 rows at level 3, so an empty table for gauge 2
    // comes from its missing data and not from the level.
    EXPECT_EQ(rows_of(s.table_of(3)).size(), 30u);  // every row of a gauge observed throughout
    s.run(1);
    const auto table = s.table_of(2);
    // Heading, empty line, flag line, column heading and four empty lines, with no rows between
    // them.
    ASSERT_EQ(table.size(), 8u) << s.printed.str();  // heading, its lines, three empty lines
    EXPECT_EQ(table[0],
              " Potential OUTLIERS for gauge GAUGE 2  & season  1 with s.e. of residuals ******");
    for (std::size_t k = 4; k < 8; ++k) EXPECT_EQ(table[k], "");
    // A gauge with nothing observed has nothing to infill from, so its cells stay missing.
    for (int r = 1; r <= 30; ++r) EXPECT_EQ(s.z(r, 2), kMissing);

    // At level 2 the plot routines' fault lines stand in place of the gauge's plots: the two
    // scatter plots' on the printed log (before the heading's three empty lines and after the
    // table), the half-normal plot's on the console.
    s.run(2);
    const auto lines = lines_of(s.printed.str());
    const std::size_t at = index_of(lines, table[0]);
    ASSERT_LT(at + 5, lines.size());
    // At level 2 the two scatter plots fail with IFAULT 1: one line sits before the table's
    // heading and one just after the table's empty lines; the half-normal plot's fault goes to the
    // console.
    EXPECT_EQ(lines[at - 4], " IFAULT =1");
    EXPECT_EQ(lines[at + 5], " IFAULT =1");
    EXPECT_NE(s.console.str().find("\n IFAULT = 1\n"), std::string::npos);
}

TEST(Togo, DiagnosticsThatCannotBeFormedPrintAsterisksAndFlagNothing) {
    struct Case {
        const char* what;
        int NROWS, NG, NMON;
    };
    // Each case leaves the diagnostics without degrees of freedom. With one gauge there is no
    // regressor. With rows equal to gauges n - p is 1, so the deleted variance divides by zero.
    // With fewer rows than gauges the degrees of freedom are negative. With two gauges and two
    // rows n - NG is 0.
    for (const Case c : {Case{"one gauge", 24, 1, 2}, Case{"rows = gauges", 3, 3, 3},
                         Case{"rows < gauges", 2, 4, 2}, Case{"two gauges, two rows", 2, 2, 1}}) {
        for (int level : {3, 4}) {
            OneSeason s(c.NROWS, c.NG, c.NMON);
            fill_related(s, 21u, 30.0f);
            // Only the 24-row case gets a missing cell, so infilling is also run next to the
            // unformable diagnostics.
            if (c.NROWS > 4) s.zor(4, 1) = kMissing;
            s.run(level);
            const std::string all = s.console.str() + s.printed.str() + s.plotted.str();
            EXPECT_FALSE(fuzz::has_nan_or_inf(all)) << c.what;
            for (int j = 1; j <= c.NG; ++j) {
                for (const auto& row : rows_of(s.table_of(j))) {
                    EXPECT_EQ(row.find('#'), std::string::npos) << c.what << ": " << row;
                }
            }
            // A nine-asterisk field shows where a value was written as overflow instead of NaN or
            // infinity.
            EXPECT_NE(s.printed.str().find("*********"), std::string::npos) << c.what;
            for (int j = 1; j <= c.NG; ++j) {
                for (int r = 1; r <= c.NROWS; ++r) EXPECT_TRUE(std::isfinite(s.z(r, j)));
            }
        }
    }
}

TEST(Togo, AValueThatIsNotANumberIsMissingThroughout) {
    OneSeason s(30, 3, 1);
    fill_related(s, 13u, 20.0f);
    // A NaN input must behave exactly like kMissing: it is infilled to a finite value and left out
    // of the outlier table.
    s.zor(7, 2) = std::nanf("");
    s.run(3);
    EXPECT_TRUE(std::isfinite(s.z(7, 2)));
    EXPECT_GT(s.z(7, 2), -900.0f);
    // The third console line reports 29 and 1, so the NaN is counted with the missing values and
    // not with the observed ones.
    EXPECT_EQ(lines_of(s.console.str())[2], "         3        30        29         1");
    EXPECT_EQ(rows_of(s.table_of(2)).size(), 29u);
    EXPECT_FALSE(fuzz::has_nan_or_inf(s.console.str() + s.printed.str() + s.plotted.str()));
}

// --- The plot steps ---------------------------------------------------------------------------

std::string residual_title(int j) {
    // The titles are copied with their exact spacing ("season 1", "season  1", "gaugeGAUGE")
    // because they are found by whole-line comparison.
    return " Scaled plot of [y - yhat] vs [y] for gauge GAUGE " + std::to_string(j) +
           "  & season 1";
}
std::string halfnormal_title(int j) {
    return " HalfNormal plot of Standardized Residuals - gaugeGAUGE " + std::to_string(j) +
           "  & season  1";
}
std::string influence_title(int j) {
    return " Scatplot of |C| (vertical) vs |r*| (horizontal) -   gauge GAUGE " + std::to_string(j) +
           "  & season 1";
}

TEST(PlotSteps, EachGaugeGetsItsThreeTitledPlotsOnThePlotLog) {
    OneSeason s(40, 2, 2);
    fill_related(s, 9u, 30.0f);
    s.run(2);
    const auto lines = lines_of(s.plotted.str());
    std::size_t at = 0;
    for (int j = 1; j <= 2; ++j) {
        // Each gauge's titles must appear in this order, searching on from the previous match, so
        // gauge 2's plots follow gauge 1's.
        for (const auto& title : {residual_title(j), halfnormal_title(j), influence_title(j)}) {
            const std::size_t k = index_of(lines, title, at);
            ASSERT_LT(k, lines.size()) << title;
            // Each plot is closed by three empty lines before the next title.
            if (at > 0) {
                for (std::size_t e = 1; e <= 3; ++e) EXPECT_EQ(lines[k - e], "") << title;
            }
            at = k + 1;
        }
    }
    for (std::size_t e = 1; e <= 3; ++e) EXPECT_EQ(lines[lines.size() - e], "");
    // The half-normal plot took the |r| of the last gauge, ascending.
    auto WORK = s.work->work();
    auto PLT = s.work->plt();
    std::vector<float> r;
    for (int i = 1; i <= 40; ++i) r.push_back(PLT(i, plt::abs_r));
    std::sort(r.begin(), r.end());
    for (int i = 1; i <= 40; ++i) EXPECT_EQ(WORK(i), r[std::size_t(i - 1)]);
}

TEST(PlotSteps, LevelFourShowsTheHalfNormalPlotOnTheConsoleBetweenEmptyLines) {
    OneSeason s(40, 2, 2);
    fill_related(s, 19u, 30.0f);
    s.zor(3, 1) = kMissing;
    // The level-0 console holds only the infilling output, and the level-4 console must begin with
    // that same text.
    s.run(0);
    const std::string infilling = s.console.str();
    s.run(4);
    const std::string console = s.console.str();
    ASSERT_EQ(console.substr(0, infilling.size()), infilling);
    const auto lines = lines_of(console.substr(infilling.size()));
    const std::size_t t1 = index_of(lines, halfnormal_title(1));
    const std::size_t t2 = index_of(lines, halfnormal_title(2));
    ASSERT_EQ(t1, 1u);
    ASSERT_LT(t2, lines.size());
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[2], "");
    // The plot (18 rows, the bottom axis and two scale rows), then the empty line of the
    // influence plot and the empty line of the next gauge's residual plot.
    EXPECT_EQ(t2 - t1, 1u + 1u + 21u + 2u);
    EXPECT_NE(lines[3].find('+'), std::string::npos);
    EXPECT_EQ(lines[t2 - 1], "");
    EXPECT_EQ(lines[t2 - 2], "");
    EXPECT_NE(lines[t2 - 3], "");
    EXPECT_EQ(lines[t2 + 1], "");
    EXPECT_EQ(lines.size(), t2 + 1 + 1 + 21 + 1);
    EXPECT_EQ(lines.back(), "");
    // No asterisks after the infilling output, so no plot value overflowed its field on the
    // console.
    EXPECT_EQ(console.find('*', infilling.size()), std::string::npos);
}

}  // namespace
}  // namespace rainex
