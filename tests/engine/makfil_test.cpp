/*
 * Tests makfil, which infills the missing values of one season's gauge matrix by repeatedly
 * regressing each gauge on the others, prescreens for outliers and writes its progress to console
 * and printed logs. Each test fills a OneSeason's zor with observed values (kMissing marks a gap),
 * calls run at a print level and then reads back z, the work tables (stats, zold, beta, a), jcount
 * and the captured console, printed and plotted streams. pass_lines and flagged_lines pick the
 * iteration and prescreening lines out of those logs. solve and infill_in_double redo the
 * regression and the passes in double as an independent reference.
 */
#include "engine/makfil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_work.h"
#include "fuzz/harness.h"
#include "io/limits.h"
#include "io/run_stop.h"
#include "tests/engine/season_tables.h"
#include "tests/support/labels.h"
#include "tests/support/lcg.h"
#include "tests/support/text_lines.h"

namespace rainex {
namespace {

// One season matrix with everything makfil needs, the logs captured.
struct OneSeason : SeasonTables {
    using SeasonTables::SeasonTables;
    // IDIAG is the print level passed to season: at 0 the tests expect an empty printed log and
    // untouched jcount, at 1 the prescreening and the closing convergence line.
    Convergence run(int IDIAG, const Decomposition& decompose = svd) {
        // 0.001 is the tolerance per missing value: the first test expects the printed tolerance
        // to equal 0.001 times the number of removed values. decompose lets a test wrap svd.
        return makfil(season(IDIAG), infill_tables(), 0.001f, 1.0E-5f, jcount_table(), sinks(),
                      nullptr, decompose);
    }
};

// Four gauges: two independent, two nearly exact linear combinations of them.
void fill_linear(OneSeason& s, std::uint32_t seed, float noise) {
    // A fixed seed makes every run build the same matrix, so expected counts and lines repeat.
    Lcg g(seed);
    for (int r = 1; r <= s.NROWS; ++r) {
        const float a = 50.0f + 150.0f * g.uniform();
        const float b = 20.0f + 100.0f * g.uniform();
        s.zor(r, 1) = a;
        s.zor(r, 2) = b;
        // Gauges 3 and 4 carry uniform noise in [-noise/2, noise/2); with noise 1 each stays
        // within 0.5 of its exact linear combination.
        s.zor(r, 3) = 0.8f * a + 0.6f * b + 10.0f + noise * (g.uniform() - 0.5f);
        s.zor(r, 4) = 1.2f * a - 0.4f * b + 30.0f + noise * (g.uniform() - 0.5f);
    }
}

// Keeps the iteration lines: three 10-wide fields (pass number, sum of changes, tolerance), 30
// characters in all, as in "         1    0.0000    0.0000".
std::vector<std::string> pass_lines(const std::string& console) {
    std::vector<std::string> out;
    for (const auto& l : lines_of(console)) {
        // The decimal point and the non-blank first field reject other 30-character lines; the
        // 40-character station count line fails the length test.
        if (l.size() == 30 && l.find('.') != std::string::npos && l.substr(0, 10) != "          ") {
            out.push_back(l);
        }
    }
    return out;
}

TEST(Makfil, InfillingRecoversValuesRemovedFromNearLinearGauges) {
    OneSeason s(120, 4, 3);
    fill_linear(s, 12345u, 1.0f);
    // truth is stored column by column, index r-1+(j-1)*NROWS, the same layout infill_in_double
    // uses.
    std::vector<float> truth(static_cast<std::size_t>(s.NROWS * 4));
    for (int j = 1; j <= 4; ++j) {
        for (int r = 1; r <= s.NROWS; ++r) {
            truth[static_cast<std::size_t>(r - 1 + (j - 1) * s.NROWS)] = s.zor(r, j);
        }
    }
    // One value in about every fourth row, from a gauge chosen at random.
    Lcg pick(777u);
    int removed = 0;
    for (int r = 1; r <= s.NROWS; ++r) {
        const float u = pick.uniform();
        if (u < 0.25f) {
            // u is below 0.25 here, so u*16 lies in [0,4) and picks gauges 1 to 4; u = 0.1 gives
            // 1.6, gauge 2.
            s.zor(r, 1 + static_cast<int>(u * 16.0f)) = kMissing;
            ++removed;
        }
    }
    // About a quarter of 120 rows are expected; at least 21 makes the tolerance check below
    // meaningful.
    ASSERT_GT(removed, 20);
    s.run(1);
    for (int j = 1; j <= 4; ++j) {
        for (int r = 1; r <= s.NROWS; ++r) {
            const float t = truth[static_cast<std::size_t>(r - 1 + (j - 1) * s.NROWS)];
            if (s.zor(r, j) == kMissing) {
                // Removed values are compared with the values before removal, allowing for the
                // noise on gauges 3 and 4.
                EXPECT_NEAR(s.z(r, j), t, 3.0f) << "row " << r << " gauge " << j;
            } else {
                // Present values go through standardizing and back, so only rounding may separate
                // them from the input.
                EXPECT_NEAR(s.z(r, j), t, 0.01f) << "present value, row " << r << " gauge " << j;
            }
        }
    }
    // Every measured pass has its console line, and the count on the printed log agrees.
    const auto passes = pass_lines(s.console.str());
    ASSERT_GE(passes.size(), 1u);
    // 25 is the pass limit, so more lines would mean the iteration ran past it.
    ASSERT_LE(passes.size(), 25u);
    for (std::size_t p = 0; p < passes.size(); ++p) {
        // Measured passes are numbered 1, 2, 3 with no gaps.
        EXPECT_EQ(std::stoi(passes[p].substr(0, 10)), static_cast<int>(p + 1));
    }
    const float last_sum = std::stof(passes.back().substr(10, 10));
    const float tolerance = std::stof(passes.back().substr(20, 10));
    // With 30 values removed the tolerance is 0.03.
    EXPECT_NEAR(tolerance, 0.001f * static_cast<float>(removed), 0.00005f);
    // The last sum is under the tolerance unless the pass limit ended the iteration.
    EXPECT_TRUE(last_sum <= tolerance || passes.size() == 25u);
    char expect[40];
    // %3d pads the pass count, so one pass prints "TOOK  1".
    std::snprintf(expect, sizeof expect, " RAINEX TOOK%3d ITERATIONS TO CONVERGE",
                  static_cast<int>(passes.size()));
    EXPECT_EQ(lines_of(s.printed.str()).back(), expect);
    // A converging season writes no non-convergence line on the console.
    EXPECT_EQ(s.console.str().find("did not converge"), std::string::npos);
}

TEST(Makfil, NoMissingValueRunsTwoPassesAndReturnsThePresentValues) {
    // No value is missing, so makfil skips the regression and reports zero changes.
    OneSeason s(24, 3, 2);
    fill_linear(s, 99u, 20.0f);
    const Convergence end = s.run(1);
    EXPECT_EQ(end.passes, 1);
    EXPECT_TRUE(end.converged);
    // The console shows stations, rows, intact rows and missing values, then the notice and one
    // pass line of zero sums.
    EXPECT_EQ(s.console.str(),
              "\n"
              " # STATIONS, ROWS, INTACT ROWS & MISSING DATA \n"
              "         3        24        24         0\n"
              "\n"
              " ***** No need to augment - no data missing *****\n"
              "         1    0.0000    0.0000\n");
    const std::string printed = s.printed.str();
    // The printed log starts with three empty lines.
    EXPECT_EQ(printed.substr(0, 3), "\n\n\n");
    const std::string finish = "\n\n\n RAINEX TOOK  1 ITERATIONS TO CONVERGE\n";
    ASSERT_GE(printed.size(), finish.size());
    EXPECT_EQ(printed.substr(printed.size() - finish.size()), finish);
    for (int j = 1; j <= 3; ++j) {
        for (int r = 1; r <= s.NROWS; ++r) {
            EXPECT_NEAR(s.z(r, j), s.zor(r, j), 1e-3f);
        }
    }
}

TEST(Makfil, StatisticsUseDivisorNAndTheStandardizedMatrixComesBack) {
    OneSeason s(40, 4, 4);
    fill_linear(s, 5u, 30.0f);
    s.zor(3, 2) = kMissing;
    s.run(0);
    for (int j = 1; j <= 4; ++j) {
        double sum = 0, n = 0;
        for (int r = 1; r <= s.NROWS; ++r) {
            // A value counts as present only when above -900; the same test appears in
            // infill_in_double.
            if (s.zor(r, j) > -900.0f) sum += s.zor(r, j), n += 1;
        }
        const double mean = sum / n;
        double ss = 0;
        for (int r = 1; r <= s.NROWS; ++r) {
            if (s.zor(r, j) > -900.0f) ss += (s.zor(r, j) - mean) * (s.zor(r, j) - mean);
        }
        // The standard deviation divides by n, not n-1, and STATS(3, j) must match that.
        const double sd = std::sqrt(ss / n);
        auto STATS = s.work->stats();
        // STATS holds count, mean and standard deviation in rows 1 to 3 for each gauge.
        EXPECT_EQ(STATS(1, j), static_cast<float>(n));
        EXPECT_NEAR(STATS(2, j), mean, 1e-4 * mean);
        EXPECT_NEAR(STATS(3, j), sd, 1e-4 * sd);
        for (int r = 1; r <= s.NROWS; ++r) {
            // zold holds standardized values: multiplying by the deviation and adding the mean
            // gives z, including the infilled row 3 of gauge 2.
            EXPECT_NEAR(s.work->zold()(r, j) * STATS(3, j) + STATS(2, j), s.z(r, j), 1e-3);
        }
    }
}

// Solves the n by n system M x = b in double by Gaussian elimination with pivoting.
std::vector<double> solve(std::vector<std::vector<double>> M, std::vector<double> b) {
    // M and b are taken by value, so the caller's matrix is left unchanged; each column pivots on
    // its largest remaining entry.
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r) {
            if (std::fabs(M[r][c]) > std::fabs(M[p][c])) p = r;
        }
        std::swap(M[c], M[p]);
        std::swap(b[c], b[p]);
        for (std::size_t r = c + 1; r < n; ++r) {
            const double f = M[r][c] / M[c][c];
            for (std::size_t k = c; k < n; ++k) M[r][k] -= f * M[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    // c-- > 0 tests before it decrements, so c runs from n-1 down to 0 without wrapping the
    // unsigned counter.
    for (std::size_t c = n; c-- > 0;) {
        double v = b[c];
        for (std::size_t k = c + 1; k < n; ++k) v -= M[c][k] * x[k];
        x[c] = v / M[c][c];
    }
    return x;
}

TEST(Makfil, BetaIsTheLeastSquaresFitOfEachGaugeOnTheOthers) {
    OneSeason s(60, 4, 3);
    // With noise 40 the cross-product matrix is far from singular, so solve and makfil agree
    // closely.
    fill_linear(s, 4242u, 40.0f);  // noisy enough to keep the regressions well conditioned
    s.run(0);
    const int NG = 4;
    // These views read makfil's work tables as left by the last pass.
    auto ZOLD = s.work->zold();
    auto BETA = s.work->beta();
    auto A = s.work->a();
    // Cross products of the standardized matrix, in double.
    std::vector<std::vector<double>> G(NG, std::vector<double>(NG, 0.0));
    for (int a = 0; a < NG; ++a) {
        for (int b = 0; b < NG; ++b) {
            for (int r = 1; r <= s.NROWS; ++r) G[a][b] += double(ZOLD(r, a + 1)) * ZOLD(r, b + 1);
        }
    }
    for (int i = 1; i <= NG; ++i) {
        std::vector<std::vector<double>> M;
        std::vector<double> rhs;
        std::vector<int> others;
        for (int j = 1; j <= NG; ++j) {
            if (j == i) continue;
            others.push_back(j);
        }
        // The normal equations of gauge i: cross products among the other gauges on the left,
        // their cross products with gauge i on the right.
        for (int a : others) {
            std::vector<double> row;
            for (int b : others) row.push_back(G[a - 1][b - 1]);
            M.push_back(row);
            rhs.push_back(G[a - 1][i - 1]);
        }
        const auto coef = solve(M, rhs);
        // A gauge's own column in BETA carries -1 on the diagonal, and the other entries of column
        // i are the weights of the other gauges in its regression.
        EXPECT_EQ(BETA(i, i), -1.0f);
        for (std::size_t k = 0; k < others.size(); ++k) {
            // The tolerance grows with the size of each coefficient.
            EXPECT_NEAR(BETA(others[k], i), coef[k], 2e-4 * (1.0 + std::fabs(coef[k])))
                << "weight of gauge " << others[k] << " in gauge " << i;
        }
    }
    // A is the inverse of the cross-product matrix.
    for (int a = 1; a <= NG; ++a) {
        for (int b = 1; b <= NG; ++b) {
            double v = 0;
            // A times G should give the identity within 1e-3.
            for (int k = 1; k <= NG; ++k) v += double(A(a, k)) * G[k - 1][b - 1];
            EXPECT_NEAR(v, a == b ? 1.0 : 0.0, 1e-3) << a << "," << b;
        }
    }
}

// The infilling redone in double: the same passes, A as the inverse of the cross products (all
// singular values are well above the tolerance here), gauges re-estimated in ascending order
// from the newest values, the change measured from the second pass on. Returns the sums of
// changes of the measured passes; z receives the infilled matrix in data units.
std::vector<double> infill_in_double(OneSeason& s, std::vector<double>& z) {
    // Follows makfil's steps with the inverse taken by solve, so differences in pass sums or
    // values point at makfil.
    const int n = s.NROWS, ng = s.NG;
    auto at = [&](int r, int j) -> double& {
        return z[static_cast<std::size_t>(r - 1 + (j - 1) * n)];
    };
    z.assign(static_cast<std::size_t>(n * ng), 0.0);
    const auto NGs = static_cast<std::size_t>(ng);
    std::vector<double> mean(NGs), sd(NGs);
    // missing counts every value at or below -900 over all gauges, which sets the tolerance.
    int missing = 0;
    for (int j = 1; j <= ng; ++j) {
        double sum = 0, cnt = 0, ss = 0;
        for (int r = 1; r <= n; ++r) {
            if (s.zor(r, j) > -900.0f)
                sum += s.zor(r, j), cnt += 1;
            else
                ++missing;
        }
        const double m = sum / cnt;
        for (int r = 1; r <= n; ++r) {
            if (s.zor(r, j) > -900.0f) ss += (s.zor(r, j) - m) * (s.zor(r, j) - m);
        }
        mean[std::size_t(j - 1)] = m;
        sd[std::size_t(j - 1)] = std::sqrt(ss / cnt);
        for (int r = 1; r <= n; ++r) {
            // Missing values start at 0 in standardized units, that is at the gauge mean.
            at(r, j) = s.zor(r, j) > -900.0f ? (s.zor(r, j) - m) / sd[std::size_t(j - 1)] : 0.0;
        }
    }
    const double tolerance = 0.001 * missing;
    std::vector<double> sums;
    int c = 0;
    double total = 0;
    do {
        total = 0;
        // The cross products are rebuilt each pass from the values the previous pass left.
        std::vector<std::vector<double>> G(std::size_t(ng),
                                           std::vector<double>(std::size_t(ng), 0.0));
        for (int a = 1; a <= ng; ++a) {
            for (int b = 1; b <= ng; ++b) {
                for (int r = 1; r <= n; ++r)
                    G[std::size_t(a - 1)][std::size_t(b - 1)] += at(r, a) * at(r, b);
            }
        }
        std::vector<std::vector<double>> A(NGs);
        for (int b = 0; b < ng; ++b) {
            std::vector<double> e(std::size_t(ng), 0.0);
            e[std::size_t(b)] = 1.0;
            // G is symmetric, so its inverse is too, and A[b] can also be read as row b.
            A[std::size_t(b)] = solve(G, e);  // column b of the inverse (symmetric)
        }
        for (int i = 1; i <= ng; ++i) {
            for (int r = 1; r <= n; ++r) {
                if (s.zor(r, i) > -900.0f) continue;
                double v = 0;
                for (int j = 1; j <= ng; ++j) {
                    if (j != i)
                        v += at(r, j) * (-A[std::size_t(i - 1)][std::size_t(j - 1)] /
                                         A[std::size_t(i - 1)][std::size_t(i - 1)]);
                }
                // The first pass (c == 0) moves values away from the means but is not measured.
                if (c > 0) total += std::fabs(v - at(r, i));
                // Writing back at once lets later gauges of the same pass use this estimate.
                at(r, i) = v;
            }
        }
        if (c > 0) sums.push_back(total);
        ++c;
    } while (c <= 25 && (tolerance < total || c == 1));
    for (int j = 1; j <= ng; ++j) {
        // Converts back to data units with each gauge's mean and deviation.
        for (int r = 1; r <= n; ++r)
            at(r, j) = at(r, j) * sd[std::size_t(j - 1)] + mean[std::size_t(j - 1)];
    }
    return sums;
}

TEST(Makfil, EveryPassReEstimatesTheGaugesInOrderFromTheNewestValues) {
    // Rows with two gauges missing make the order of re-estimation matter.
    OneSeason s(50, 3, 2);
    Lcg g(606u);
    for (int r = 1; r <= s.NROWS; ++r) {
        const float a = 30.0f + 100.0f * g.uniform();
        s.zor(r, 1) = a + 25.0f * g.uniform();
        s.zor(r, 2) = 0.7f * a + 30.0f * g.uniform();
        s.zor(r, 3) = 1.3f * a + 35.0f * g.uniform();
        // Row 30 loses two gauges: 30 % 6 == 0 removes gauge 1, 30 % 10 == 0 removes gauge 1 + 31
        // % 3 = 2.
        if (r % 6 == 0) s.zor(r, 1 + r % 3) = kMissing;
        if (r % 10 == 0) s.zor(r, 1 + (r + 1) % 3) = kMissing;
    }
    s.run(0);
    std::vector<double> z;
    const auto sums = infill_in_double(s, z);
    const auto passes = pass_lines(s.console.str());
    // Both must run the same number of measured passes, so the convergence decisions agree.
    ASSERT_EQ(passes.size(), sums.size());
    for (std::size_t p = 0; p < passes.size(); ++p) {
        // Each printed sum of changes must match the double reference to 2e-4.
        EXPECT_NEAR(std::stod(passes[p].substr(10, 10)), sums[p], 2e-4) << "pass " << p + 1;
    }
    for (int j = 1; j <= 3; ++j) {
        for (int r = 1; r <= s.NROWS; ++r) {
            EXPECT_NEAR(s.z(r, j), z[std::size_t(r - 1 + (j - 1) * s.NROWS)], 2e-3)
                << "row " << r << " gauge " << j;
        }
    }
}

// Two nearly equal gauges, the second observed in one row in twenty: each pass moves its many
// estimates only a little, and the changes stay above the tolerance. OneSeason 3, months 1 to 4.
OneSeason slow_season() {
    OneSeason s(400, 2, 4);
    s.ISEAS = 3;
    // Months 1 to 4 of season 3 are set to 1 to 4 in lczn.
    for (int k = 1; k <= 4; ++k) s.lczn_at(3, k) = k;
    Lcg g(31u);
    for (int r = 1; r <= s.NROWS; ++r) {
        const float a = 100.0f * g.uniform();
        s.zor(r, 1) = a;
        // Gauge 2 is present only in rows divisible by 20, 20 of 400 rows, so 380 values are
        // infilled from one gauge.
        s.zor(r, 2) = r % 20 == 0 ? 3.0f * a + 5.0f * g.uniform() : kMissing;
    }
    return s;
}

TEST(Makfil, ThePassLimitEndsTheIterationAfterPass25AndSaysSo) {
    OneSeason s = slow_season();
    const Convergence end = s.run(1);
    EXPECT_EQ(end.passes, 25);
    EXPECT_FALSE(end.converged);
    const auto passes = pass_lines(s.console.str());
    ASSERT_EQ(passes.size(), 25u);
    EXPECT_EQ(passes.back().substr(0, 10), "        25");
    // The last measured pass still changes more than the tolerance, so the limit, not convergence,
    // ended the iteration.
    EXPECT_GT(std::stof(passes.back().substr(10, 10)), std::stof(passes.back().substr(20, 10)));
    // The season says that it stopped at the limit, on the printed log and after the last pass
    // line on the console.
    EXPECT_EQ(lines_of(s.printed.str()).back(),
              " RAINEX STOPPED AFTER 25 ITERATIONS WITHOUT CONVERGING");
    EXPECT_EQ(lines_of(s.console.str()).back(),
              " ***** Season 3 did not converge after 25 iterations");
    // No convergence line is printed when the limit is reached.
    EXPECT_EQ(s.printed.str().find("TO CONVERGE"), std::string::npos);

    // At level 0 the console line alone.
    OneSeason quiet = slow_season();
    EXPECT_FALSE(quiet.run(0).converged);
    // At level 0 the printed log stays empty even when the iteration fails.
    EXPECT_EQ(quiet.printed.str(), "");
    EXPECT_EQ(lines_of(quiet.console.str()).back(),
              " ***** Season 3 did not converge after 25 iterations");
}

// The prescreening lines of a printed log (those after the heading, with a "#").
std::vector<std::string> flagged_lines(const std::string& printed) {
    std::vector<std::string> out;
    for (const auto& l : lines_of(printed)) {
        // The station count heading also holds a "#", so it is excluded by its text.
        if (l.find('#') != std::string::npos && l.find("STATIONS") == std::string::npos) {
            out.push_back(l);
        }
    }
    return out;
}

// Three gauges that agree closely, in one season month (July) over 60 years from 1950.
OneSeason agreeing_gauges() {
    OneSeason s(60, 3, 1);
    // lczn_at(1, 1) sets the month printed in the first column of each flagged line.
    s.lczn_at(1, 1) = 7;
    Lcg g(2024u);
    for (int r = 1; r <= s.NROWS; ++r) {
        const float base = 40.0f + 80.0f * g.uniform();
        // The three gauges stay within 2 of a shared base, so a single wild value stands out.
        for (int j = 1; j <= 3; ++j) s.zor(r, j) = base + 2.0f * g.uniform();
    }
    return s;
}

TEST(Makfil, PrescreeningWritesOneLinePerFlaggedGaugeAndCountsIt) {
    OneSeason s = agreeing_gauges();
    // Row 5 (July 1954): gauge 1 far above, gauge 2 far below the others.
    s.zor(5, 1) = 250.0f;
    // Gauges 1 and 2 each deviate far from the other two; gauge 3 at 80 sits near their mean and
    // is not flagged.
    s.zor(5, 2) = -100.0f;
    s.zor(5, 3) = 80.0f;
    // Row 9 (July 1958): a single present value, however extreme, is never flagged.
    s.zor(9, 1) = 300.0f;
    s.zor(9, 2) = kMissing;
    s.zor(9, 3) = kMissing;
    // jcount adds to what it holds: 7 plus the one flag in row 5 gives 8.
    s.jcount(1) = 7;  // counts carry over from earlier seasons
    s.run(1);
    const auto flagged = flagged_lines(s.printed.str());
    ASSERT_EQ(flagged.size(), 2u) << s.printed.str();
    // One line per flagged gauge, the same row repeated, with "#" after the flagged value.
    EXPECT_EQ(flagged[0], "  7   1954   250.#  -100.     80. ");
    EXPECT_EQ(flagged[1], "  7   1954   250.   -100.#    80. ");
    EXPECT_EQ(s.jcount(1), 8);
    EXPECT_EQ(s.jcount(2), 1);
    EXPECT_EQ(s.jcount(3), 0);
}

TEST(Makfil, PrescreeningFlagsADeviationJustAbove14AndNotOneJustBelow) {
    // Three gauges that agree loosely: the deviations of the standardized values spread around
    // the cut-off. Each gauge's flags are counted against the deviations formed here in double.
    OneSeason s(400, 3, 1);
    Lcg g(99u);
    for (int r = 1; r <= s.NROWS; ++r) {
        const float base = 40.0f + 80.0f * g.uniform();
        for (int j = 1; j <= 3; ++j) s.zor(r, j) = base + 40.0f * g.uniform();
    }
    double mean[3] = {0, 0, 0};
    double sd[3] = {0, 0, 0};
    for (int j = 0; j < 3; ++j) {
        for (int r = 1; r <= s.NROWS; ++r) mean[j] += s.zor(r, j + 1);
        mean[j] /= s.NROWS;
        for (int r = 1; r <= s.NROWS; ++r) sd[j] += std::pow(s.zor(r, j + 1) - mean[j], 2);
        sd[j] = std::sqrt(sd[j] / s.NROWS);
    }
    int expected[3] = {0, 0, 0};
    int just_above = 0;
    int just_below = 0;
    for (int r = 1; r <= s.NROWS; ++r) {
        double z[3];
        for (int j = 0; j < 3; ++j) z[j] = (s.zor(r, j + 1) - mean[j]) / sd[j];
        for (int j = 0; j < 3; ++j) {
            // (sum - z_j)/2 is the mean of the other two standardized values; d is gauge j's
            // distance from it, flagged above 1.4.
            const double d = std::fabs((z[0] + z[1] + z[2] - z[j]) / 2.0 - z[j]);
            // Rows within 1e-4 of the cut-off would let float rounding in makfil decide, so the
            // seed must avoid them.
            ASSERT_GT(std::fabs(d - 1.4), 1e-4) << "too close to call, row " << r;
            if (d > 1.4) ++expected[j];
            if (d > 1.4 && d < 1.5) ++just_above;
            if (d > 1.3 && d < 1.4) ++just_below;
        }
    }
    // The data must have deviations on both sides of 1.4 for the test to tell a strict cut-off.
    ASSERT_GT(just_above, 0);
    ASSERT_GT(just_below, 0);
    s.run(1);
    // Starting from zero, each gauge's count equals its number of flags.
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(s.jcount(j), expected[j - 1]) << "gauge " << j;
    EXPECT_EQ(flagged_lines(s.printed.str()).size(),
              static_cast<std::size_t>(expected[0] + expected[1] + expected[2]));
}

TEST(Makfil, PrescreeningHeadingForSevenToTenGauges) {
    struct Case {
        int NG;
        std::vector<std::string> lines;  // from the label line to the empty line that closes it
    };
    const std::string eight =
        "MONTH YEARGAUGE 1 GAUGE 2 GAUGE 3 GAUGE 4 GAUGE 5 GAUGE 6 GAUGE 7 GAUGE 8 ";
    // Eight labels fit on the first line; gauges 9 and 10 follow on their own lines after ten
    // blanks. Eight gauges end with two empty lines, seven with one.
    const Case cases[] = {
        {7, {"MONTH YEARGAUGE 1 GAUGE 2 GAUGE 3 GAUGE 4 GAUGE 5 GAUGE 6 GAUGE 7 ", ""}},
        {8, {eight, "", ""}},
        {9, {eight, "          GAUGE 9 ", ""}},
        {10, {eight, "          GAUGE 9 ", "          GAUGE 10", ""}},
    };
    for (const auto& c : cases) {
        OneSeason s(30, c.NG, 1);
        Lcg g(static_cast<std::uint32_t>(c.NG));
        for (int r = 1; r <= s.NROWS; ++r) {
            for (int j = 1; j <= c.NG; ++j) s.zor(r, j) = 100.0f * g.uniform();
        }
        s.run(1);
        const auto lines = lines_of(s.printed.str());
        const auto at = std::find(lines.begin(), lines.end(),
                                  " Possible outliers identified by prescreening of STANDARDIZED "
                                  "values for");
        ASSERT_NE(at, lines.end());
        // The heading must be followed by the expected lines plus the empty line after it.
        ASSERT_GE(lines.end() - at, static_cast<long>(c.lines.size() + 2));
        // Two empty lines come before the heading and one after it.
        EXPECT_EQ(at[-1], "");
        EXPECT_EQ(at[-2], "");
        EXPECT_EQ(at[1], "");
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            EXPECT_EQ(at[static_cast<long>(k + 2)], c.lines[k]) << c.NG << " gauges, line " << k;
        }
    }
}

TEST(Makfil, PrescreeningLineOfTenGaugesPutsTheLastTwoAfterTenBlanks) {
    OneSeason s(40, 10, 1);
    s.lczn_at(1, 1) = 11;
    // The printed year is IYOFF plus the row: row 3 with IYOFF 1979 gives 1982.
    s.IYOFF = 1979;
    Lcg g(10u);
    for (int r = 1; r <= s.NROWS; ++r) {
        const float base = 40.0f + 80.0f * g.uniform();
        for (int j = 1; j <= 10; ++j) s.zor(r, j) = base + g.uniform();
    }
    for (int j = 1; j <= 10; ++j) s.zor(3, j) = 50.0f;
    // Row 3 holds 50 in every gauge except 300 in gauge 10 and a gap in gauge 4, so only gauge 10
    // is flagged.
    s.zor(3, 10) = 300.0f;
    s.zor(3, 4) = kMissing;
    s.run(1);
    const auto flagged = flagged_lines(s.printed.str());
    ASSERT_EQ(flagged.size(), 1u) << s.printed.str();
    // The missing gauge prints as -999.; gauges 9 and 10 sit after ten blanks on the same line.
    EXPECT_EQ(flagged[0],
              " 11   1982    50.     50.     50.   -999.     50.     50.     50.     50. "
              "              50.    300.#");
    EXPECT_EQ(s.jcount(10), 1);
}

TEST(Makfil, LevelZeroWritesNothingPrintedAndLeavesTheCountsAlone) {
    OneSeason s = agreeing_gauges();
    // Row 5 would be flagged at level 1; at level 0 jcount must keep its 3 and 0.
    s.zor(5, 1) = 250.0f;
    s.zor(5, 2) = -150.0f;
    s.zor(7, 3) = kMissing;
    s.jcount(1) = 3;
    s.run(0);
    EXPECT_EQ(s.printed.str(), "");
    // The plotted stream also stays empty at level 0.
    EXPECT_EQ(s.plotted.str(), "");
    EXPECT_EQ(s.jcount(1), 3);
    EXPECT_EQ(s.jcount(2), 0);
    const auto lines = lines_of(s.console.str());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], " # STATIONS, ROWS, INTACT ROWS & MISSING DATA ");
    // One value missing: 60 rows, 59 intact.
    EXPECT_EQ(lines[2], "         3        60        59         1");
    EXPECT_GE(pass_lines(s.console.str()).size(), 1u);
}

TEST(Makfil, NotEnoughIntactRowsIsAWarningAndTheWorkGoesOn) {
    OneSeason s(12, 3, 1);
    fill_linear(s, 8u, 10.0f);
    for (int r = 1; r <= 12; ++r) {
        // Rows 5 to 12 each lose one gauge, leaving 4 intact rows and 8 missing values for 3
        // gauges.
        if (r > 4) s.zor(r, 1 + r % 3) = kMissing;
    }
    s.run(1);
    const std::string warning =
        " Not enough data : number of intact rows =  4\n"
        "                   number of variables   =  3\n";
    const std::string console = s.console.str();
    // The warning follows the counts line and an empty line on the console.
    EXPECT_NE(console.find("         3        12         4         8\n\n" + warning),
              std::string::npos)
        << console;
    EXPECT_NE(s.printed.str().find(warning), std::string::npos);
    for (int r = 1; r <= 12; ++r) {
        // Despite the warning every value is infilled.
        for (int j = 1; j <= 3; ++j) EXPECT_GT(s.z(r, j), -900.0f);
    }
}

// A decomposition that leaves a singular value unconverged (svd's IERR) stops the run, naming
// the season and the pass: the passes after it would rest on values that are not a
// decomposition. svd cannot be made to fail on demand, so a stand-in sets IERR after the real
// decomposition of the chosen pass.
TEST(Makfil, ADecompositionThatDoesNotConvergeStopsTheRunNamingSeasonAndPass) {
    struct Case {
        int failing_pass;  // the decomposition, counted from 1, that reports IERR
        std::int32_t IERR;
        const char* message;
        std::size_t pass_lines;  // the iteration lines written before the stop
    } cases[] = {
        {1, 3,
         "Season 4 cannot be infilled: the decomposition of pass 1 did not converge (singular "
         "value 3 still moving after 30 sweeps); the run stops here.",
         0},
        {2, 1,
         "Season 4 cannot be infilled: the decomposition of pass 2 did not converge (singular "
         "value 1 still moving after 30 sweeps); the run stops here.",
         0},
        {3, 2,
         "Season 4 cannot be infilled: the decomposition of pass 3 did not converge (singular "
         "value 2 still moving after 30 sweeps); the run stops here.",
         1},
    };
    for (const Case& c : cases) {
        OneSeason s(60, 3, 3);
        s.ISEAS = 4;
        fill_linear(s, 31u, 40.0f);
        for (int r = 3; r <= s.NROWS; r += 10) s.zor(r, 1 + r % 3) = kMissing;
        int pass = 0;
        // Wraps svd, counts its calls and reports the given IERR on the chosen call.
        const Decomposition failing = [&](Table2<const float> A, int M, int N, Table2<float> U,
                                          Table1<float> W, Table2<float> V, bool wantu, bool wantv,
                                          std::int32_t& IERR) {
            svd(A, M, N, U, W, V, wantu, wantv, IERR);
            if (++pass == c.failing_pass) IERR = c.IERR;
        };
        try {
            s.run(1, failing);
            // Reached only if no RunStop is thrown.
            ADD_FAILURE() << "no stop in pass " << c.failing_pass;
        } catch (const RunStop& stop) {
            EXPECT_EQ(std::string(stop.what()), c.message);
        }
        // No further decomposition follows the failure, so the pass count stops at it.
        EXPECT_EQ(pass, c.failing_pass) << "no decomposition after the one that failed";
        // Only completed measured passes write a line: a failure in decomposition 1 or 2 leaves
        // none, in decomposition 3 one.
        EXPECT_EQ(pass_lines(s.console.str()).size(), c.pass_lines) << s.console.str();
    }
}

TEST(Makfil, ExactlyMinus900IsMissingToTheStatisticsButKeptAsPresent) {
    OneSeason s(30, 3, 1);
    fill_linear(s, 77u, 10.0f);
    // -900 fails the "> -900" test, so the statistics treat it as missing, yet it is not
    // re-estimated and the row stays intact.
    s.zor(4, 2) = -900.0f;  // kept, never re-estimated
    s.zor(6, 2) = -900.5f;  // missing
    s.run(0);
    const auto lines = lines_of(s.console.str());
    // Both count as missing values; only the row of -900.5 is not intact.
    EXPECT_EQ(lines[2], "         3        30        29         2");
    EXPECT_NEAR(s.z(4, 2), -900.0f, 0.01f);
    EXPECT_GT(s.z(6, 2), -100.0f);
    // Gauge 2's count is 30 minus the two values at or below -900.
    EXPECT_EQ(s.work->stats()(1, 2), 28.0f);
}

// --- Gauges that cannot be standardized ------------------------------------------------------

// Season 3 of four gauges; gauge 3, ARID, recorded 0 in every month it observed; gauge 1 has
// gaps.
OneSeason arid_gauge() {
    OneSeason s(40, 4, 2);
    s.ISEAS = 3;
    // labels is indexed from 0, so labels[2] names gauge 3 in the warning.
    s.labels[2] = label_of("ARID");
    fill_linear(s, 55u, 15.0f);
    // Gauge 3 is 0 wherever present and missing in rows divisible by 7.
    for (int r = 1; r <= s.NROWS; ++r) s.zor(r, 3) = r % 7 == 0 ? kMissing : 0.0f;
    // Gauge 1 misses rows 2, 11, 20, 29 and 38.
    for (int r = 2; r <= s.NROWS; r += 9) s.zor(r, 1) = kMissing;
    return s;
}

// Each kind of gauge that cannot be standardized: one warning line on the console and the
// printed log, what the gauge comes back as in every row, and the other gauges infilled.
TEST(Makfil, AGaugeThatCannotBeStandardizedIsWarnedOfAndLeftOutOfTheRegression) {
    struct Case {
        const char* what;
        OneSeason (*season)();
        int gauge;
        float value;  // the gauge's value in every row afterwards
        const char* warning;
    } cases[] = {
        {"all equal", arid_gauge, 3, 0.0f,
         " ***** Season 3, gauge 3 ARID: all present values equal - not regressed, missing "
         "values set to the mean"},
        {"one present value",
         [] {
             OneSeason s(20, 3, 1);
             fill_linear(s, 66u, 15.0f);
             // Only row 11 is present, so every row of gauge 2 comes back as 37.
             for (int r = 1; r <= s.NROWS; ++r) s.zor(r, 2) = r == 11 ? 37.0f : kMissing;
             s.zor(4, 1) = kMissing;
             return s;
         },
         2, 37.0f,
         " ***** Season 1, gauge 2 GAUGE 2: only one present value - not regressed, missing "
         "values set to it"},
        {"no present value",
         [] {
             OneSeason s(30, 3, 3);
             s.ISEAS = 2;
             fill_linear(s, 67u, 15.0f);
             for (int r = 1; r <= s.NROWS; ++r) s.zor(r, 1) = kMissing;
             s.zor(8, 2) = kMissing;
             return s;
         },
         1, kMissing, " ***** Season 2, gauge 1 GAUGE 1: no present value - not infilled"},
        {"values too large",
         [] {
             OneSeason s(30, 3, 1);
             fill_linear(s, 68u, 15.0f);
             // Their sum overflows a float: no mean to standardize by.
             for (int r = 1; r <= s.NROWS; ++r) s.zor(r, 3) = r % 5 == 0 ? kMissing : 3.0e38f;
             s.zor(9, 2) = kMissing;
             return s;
         },
         3, kMissing,
         " ***** Season 1, gauge 3 GAUGE 3: values too large to standardize - not infilled"},
    };
    for (const Case& c : cases) {
        OneSeason s = c.season();
        s.run(1);
        // The warning appears exactly once in each log.
        for (const std::string& log : {s.console.str(), s.printed.str()}) {
            const auto lines = lines_of(log);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), c.warning), 1) << c.what << "\n"
                                                                            << log;
        }
        // The output holds no NaN or infinity text even though the gauge has no usable mean or
        // deviation.
        EXPECT_FALSE(fuzz::has_nan_or_inf(s.console.str() + s.printed.str())) << c.what;
        for (int r = 1; r <= s.NROWS; ++r) {
            // The gauge holds this value in every row, present rows included.
            EXPECT_EQ(s.z(r, c.gauge), c.value) << c.what << ", row " << r;
            for (int j = 1; j <= s.NG; ++j) {
                if (j == c.gauge) continue;
                // The other gauges are still infilled.
                EXPECT_GT(s.z(r, j), -900.0f) << c.what << ", gauge " << j;
            }
        }
    }
}

TEST(Makfil, AGaugeOfEqualValuesTakesNoPartInTheOtherGaugesEquations) {
    OneSeason s = arid_gauge();
    s.run(1);
    auto STATS = s.work->stats();
    // Mean and deviation come back as 0 for the gauge of equal values.
    EXPECT_EQ(STATS(2, 3), 0.0f);
    EXPECT_EQ(STATS(3, 3), 0.0f);
    auto BETA = s.work->beta();
    for (int k = 1; k <= 4; ++k) {
        // Gauge 3's row and column of BETA are zero apart from -1 on the diagonal, and its row of
        // A is zero.
        EXPECT_EQ(BETA(3, k), k == 3 ? -1.0f : 0.0f);
        EXPECT_EQ(BETA(k, 3), k == 3 ? -1.0f : 0.0f);
        EXPECT_EQ(s.work->a()(3, k), 0.0f);
    }

    // The other gauges are infilled exactly as in a season without gauge 3.
    OneSeason t(40, 3, 2);
    for (int r = 1; r <= s.NROWS; ++r) {
        t.zor(r, 1) = s.zor(r, 1);
        t.zor(r, 2) = s.zor(r, 2);
        t.zor(r, 3) = s.zor(r, 4);
    }
    t.run(0);
    for (int r = 1; r <= s.NROWS; ++r) {
        // Exact equality: leaving gauge 3 out must not change a single bit of the other gauges'
        // results.
        EXPECT_EQ(s.z(r, 1), t.z(r, 1));
        EXPECT_EQ(s.z(r, 2), t.z(r, 2));
        EXPECT_EQ(s.z(r, 4), t.z(r, 3));
    }
    EXPECT_EQ(BETA(4, 1), t.work->beta()(3, 1));
    EXPECT_EQ(s.work->a()(4, 4), t.work->a()(3, 3));
    // The pass lines, sums included, must also match.
    EXPECT_EQ(pass_lines(s.console.str()), pass_lines(t.console.str()));
}

TEST(Makfil, ASeasonWithNoGaugeToRegressStillFinishes) {
    OneSeason s(12, 2, 1);
    for (int r = 1; r <= 12; ++r) {
        // Gauge 1 holds 5 in three rows, all equal, so its gaps are set to 5; gauge 2 has no
        // present value and stays missing.
        s.zor(r, 1) = r < 4 ? 5.0f : kMissing;
        s.zor(r, 2) = kMissing;
    }
    s.run(1);
    for (int r = 1; r <= 12; ++r) {
        EXPECT_EQ(s.z(r, 1), 5.0f);
        EXPECT_EQ(s.z(r, 2), kMissing);
    }
    // With no gauge regressed the season still ends with the convergence line after one pass.
    EXPECT_EQ(lines_of(s.printed.str()).back(), " RAINEX TOOK  1 ITERATIONS TO CONVERGE");
    EXPECT_FALSE(fuzz::has_nan_or_inf(s.console.str() + s.printed.str()));
}

}  // namespace
}  // namespace rainex
