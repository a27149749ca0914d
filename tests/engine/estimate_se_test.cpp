// Standard errors of estimated values and the leave-one-out skill of the season's regressions,
// checked on groups made from a known linear model with known noise.
#include "engine/estimate_se.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

#include "engine/engine_work.h"
#include "engine/makfil.h"
#include "engine/skill.h"
#include "io/limits.h"
#include "tests/engine/season_tables.h"
#include "tests/support/labels.h"
#include "tests/support/lcg.h"

namespace rainex {
namespace {

constexpr float kTwoPi = 6.2831853f;

// Standard normal numbers from the test generator (Box-Muller).
class Normal {
public:
    explicit Normal(std::uint32_t seed) : g_(seed) {}
    float next() {
        const float u1 = 1.0f - g_.uniform();  // in (0, 1]
        const float u2 = g_.uniform();
        return std::sqrt(-2.0f * std::log(u1)) * std::cos(kTwoPi * u2);
    }

private:
    Lcg g_;
};

// A season of NG gauges: gauges 2..NG independent "rainfall" around 100 mm, gauge 1 a known
// linear combination of them plus normal noise of sd sigma. Runs makfil, estimate_se and
// season_skill on it.
struct Group : SeasonTables {
    Group(int nrows, int ng) : SeasonTables(nrows, ng, 1) {}
    float& truth(int r, int j) {
        return TRUE[static_cast<std::size_t>(r - 1 + (j - 1) * kMaxRows)];
    }
    float se(int r, int j) const {
        return SE[static_cast<std::size_t>(r - 1 + (j - 1) * kMaxRows)];
    }

    void fill(std::uint32_t seed, float sigma) {
        Normal g(seed);
        for (int r = 1; r <= NROWS; ++r) {
            float y = 40.0f;
            for (int j = 2; j <= NG; ++j) {
                const float x = 100.0f + 30.0f * g.next();
                truth(r, j) = x;
                y += (0.9f / static_cast<float>(NG - 1)) * x;
            }
            truth(r, 1) = y + sigma * g.next();
            for (int j = 1; j <= NG; ++j) zor(r, j) = truth(r, j);
        }
    }

    void run() {
        makfil(season(0), infill_tables(), 0.001f, 1.0E-5f, jcount_table(), sinks());
        estimate_se(zor_table(), work->zold(), work->stats(), NROWS, NG,
                    Table2<float>(SE.data(), kMaxRows, kMaxGauges), *se_work);
        season_skill(zor_table(), work->zold(), work->stats(), work->a(), NROWS, NG,
                     Table1<GaugeSkill>(skill.data(), kMaxGauges));
    }

    std::vector<float> TRUE = std::vector<float>(kMaxRows * kMaxGauges, 0.0f);
    std::vector<float> SE = std::vector<float>(kMaxRows * kMaxGauges, -1.0f);
    std::array<GaugeSkill, kMaxGauges> skill{};
    std::unique_ptr<EstimateSeWork> se_work = std::make_unique<EstimateSeWork>();
};

// Gauge 1 hidden in every fifth row; the standard errors must match the noise and the intervals
// hold about 95% of the hidden values.
TEST(EstimateSe, MatchesTheNoiseOfAKnownModelAndCoversTheHiddenValues) {
    for (const float sigma : {5.0f, 15.0f}) {
        Group g(2000, 4);
        g.fill(2024u, sigma);
        for (int r = 5; r <= g.NROWS; r += 5) g.zor(r, 1) = kMissing;
        g.run();
        int n = 0, inside = 0;
        double se2 = 0.0, err2 = 0.0;
        for (int r = 5; r <= g.NROWS; r += 5) {
            const double e = static_cast<double>(g.z(r, 1) - g.truth(r, 1));
            ++n;
            se2 += static_cast<double>(g.se(r, 1)) * g.se(r, 1);
            err2 += e * e;
            if (std::fabs(e) <= 1.96 * g.se(r, 1)) ++inside;
        }
        SCOPED_TRACE(sigma);
        EXPECT_NEAR(std::sqrt(se2 / n), sigma, 0.08 * sigma);
        EXPECT_NEAR(std::sqrt(err2 / n), sigma, 0.12 * sigma);
        EXPECT_GE(inside, static_cast<int>(0.92 * n));
        EXPECT_LE(inside, static_cast<int>(0.98 * n));
        // Observed values have no error.
        EXPECT_EQ(g.se(1, 1), 0.0f);
        EXPECT_EQ(g.se(5, 2), 0.0f);
    }
}

// With gauges 3 and 4 hidden as well, a row's estimate of gauge 1 rests on gauge 2 alone: the
// standard error must grow to the spread left by one neighbour, and beyond that of the same
// gauge's rows with every neighbour observed.
TEST(EstimateSe, FewerObservedNeighboursGiveALargerError) {
    Group g(1200, 4);
    g.fill(77u, 10.0f);
    for (int r = 4; r <= g.NROWS; r += 4) g.zor(r, 1) = kMissing;
    for (int r = 8; r <= g.NROWS; r += 8) {
        g.zor(r, 3) = kMissing;
        g.zor(r, 4) = kMissing;
    }
    g.run();
    const Table2<const float> zor_t(g.ZOR.data(), kMaxRows, kMaxGauges);
    const auto stats = g.work->stats();
    double all_se = 0.0, one_se = 0.0, one_err2 = 0.0;
    int all_n = 0, one_n = 0;
    for (int r = 4; r <= g.NROWS; r += 4) {
        const int nb = observed_neighbours(zor_t, stats, r, 1, g.NG);
        if (r % 8 == 0) {
            ASSERT_EQ(nb, 1);
            one_se += g.se(r, 1);
            const double e = static_cast<double>(g.z(r, 1) - g.truth(r, 1));
            one_err2 += e * e;
            ++one_n;
        } else {
            ASSERT_EQ(nb, 3);
            all_se += g.se(r, 1);
            ++all_n;
        }
    }
    all_se /= all_n;
    one_se /= one_n;
    EXPECT_GT(one_se, 1.5 * all_se);
    // Gauge 1 on gauge 2 alone leaves the noise and the part of gauges 3 and 4 (0.3 * 30 each).
    const double expected = std::sqrt(10.0 * 10.0 + 2.0 * 9.0 * 9.0);
    EXPECT_NEAR(one_se, expected, 0.12 * expected);
    EXPECT_NEAR(std::sqrt(one_err2 / one_n), expected, 0.2 * expected);
}

// Ten gauges with values hidden at random (sets of a few rows and of many, worked from P and from
// S): every vector unit this machine has gives the standard errors of the plain path to the bit.
TEST(EstimateSe, EveryVectorUnitGivesTheSameBits) {
    Group g(900, 10);
    g.fill(4242u, 12.0f);
    Lcg hide(99u);
    for (int r = 1; r <= g.NROWS; ++r) {
        for (int j = 1; j <= g.NG; ++j) {
            if (hide.uniform() < (r < 300 ? 0.5f : 0.15f)) g.zor(r, j) = kMissing;
        }
    }
    g.run();
    std::vector<float> plain(g.SE.size(), -1.0f);
    estimate_se(g.zor_table(), g.work->zold(), g.work->stats(), g.NROWS, g.NG,
                Table2<float>(plain.data(), kMaxRows, kMaxGauges), *g.se_work, VectorUnit::plain);
    int formed = 0;
    for (int r = 1; r <= g.NROWS; ++r) {
        if (g.se(r, 1) > 0.0f) ++formed;
    }
    EXPECT_GT(formed, 100);
    for (VectorUnit unit : {VectorUnit::avx2, VectorUnit::avx512}) {
        if (!has_vector_unit(unit)) continue;
        std::vector<float> se(g.SE.size(), -1.0f);
        estimate_se(g.zor_table(), g.work->zold(), g.work->stats(), g.NROWS, g.NG,
                    Table2<float>(se.data(), kMaxRows, kMaxGauges), *g.se_work, unit);
        for (std::size_t k = 0; k < se.size(); ++k) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(se[k]), std::bit_cast<std::uint32_t>(plain[k]))
                << "unit " << static_cast<int>(unit) << ", element " << k;
        }
    }
}

// A regression with no residual degrees of freedom (the rows where the gauge was observed with
// all its observed neighbours number no more than those neighbours and the mean) has nothing
// left to measure its error by: its estimates get kSeNoResidual, not the near 0 the algebra
// gives. One residual degree of freedom is enough for an SE.
TEST(EstimateSe, ARegressionWithNoResidualLeftGetsNoError) {
    struct Case {
        int nrows;
        bool none;  // rows 1..nrows-1 observe all four gauges: nrows - 1 - 3 - 1 residual dof
    } cases[] = {{4, true}, {5, true}, {6, false}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nrows);
        Group g(c.nrows, 4);
        g.fill(31u, 6.0f);
        g.zor(c.nrows, 1) = kMissing;
        g.run();
        const float se = g.se(c.nrows, 1);
        if (c.none) {
            EXPECT_TRUE(se_without_residual(se)) << se;
        } else {
            EXPECT_TRUE(std::isfinite(se) && se > 0.0f) << se;
        }
        EXPECT_EQ(g.se(1, 1), 0.0f);  // observed
    }
    // In one season: a row whose estimate rests on gauge 2 alone has residuals left (rows 1-3
    // observe gauges 1 and 2: 3 - 1 - 1 = 1), one that rests on all three has none.
    Group g(5, 4);
    g.fill(32u, 6.0f);
    g.zor(5, 1) = kMissing;
    g.zor(4, 1) = kMissing;
    g.zor(4, 3) = kMissing;
    g.zor(4, 4) = kMissing;
    g.run();
    EXPECT_TRUE(se_without_residual(g.se(5, 1))) << g.se(5, 1);
    EXPECT_TRUE(std::isfinite(g.se(4, 1)) && g.se(4, 1) > 0.0f) << g.se(4, 1);
}

// A gauge left out of the regression gets no standard error where it was estimated.
TEST(EstimateSe, GaugesOutsideTheRegressionGetNoError) {
    Group g(60, 3);
    g.fill(5u, 5.0f);
    for (int r = 1; r <= g.NROWS; ++r) {
        g.zor(r, 2) = 50.0f;     // all equal: set to its mean, not regressed
        g.zor(r, 3) = kMissing;  // no present value: not infilled
    }
    g.zor(7, 2) = kMissing;
    g.zor(9, 1) = kMissing;
    g.run();
    EXPECT_TRUE(std::isnan(g.se(7, 2)));
    EXPECT_EQ(g.se(8, 2), 0.0f);
    EXPECT_TRUE(std::isnan(g.se(1, 3)));
    // Gauge 1 has no neighbour in the regression: the error of its mean alone.
    EXPECT_GT(g.se(9, 1), 20.0f);
    EXPECT_FALSE(g.skill[1].formed);
    EXPECT_FALSE(g.skill[2].formed);
}

// Solves the q by q system M x = b (positive definite, packed by columns) in place of b.
void solve(std::vector<double> m, std::vector<double>& b, std::size_t q, std::size_t cols) {
    for (std::size_t c = 0; c < q; ++c) {
        for (std::size_t r = c + 1; r < q; ++r) {
            const double f = m[r + c * q] / m[c + c * q];
            for (std::size_t l = c; l < q; ++l) m[r + l * q] -= f * m[c + l * q];
            for (std::size_t k = 0; k < cols; ++k) b[r + k * q] -= f * b[c + k * q];
        }
    }
    for (std::size_t k = 0; k < cols; ++k) {
        for (std::size_t c = q; c-- > 0;) {
            double v = b[c + k * q];
            for (std::size_t l = c + 1; l < q; ++l) v -= m[c + l * q] * b[l + k * q];
            b[c + k * q] = v / m[c + c * q];
        }
    }
}

// One plain step of EM, row by row: the covariance S' expected from the observed values of the
// standardized season matrix under S (every gauge regressed, packed 0..NG-1, S(i, j) at i + j *
// kMaxGauges): each row's estimated values are their regression on its observed ones, and their
// conditional covariance is added.
std::vector<double> em_step(const Group& g, const std::vector<double>& S) {
    const auto ng = static_cast<std::size_t>(g.NG);
    const auto zold = g.work->zold();
    const auto at = [&](std::size_t i, std::size_t j) { return S[i + j * kMaxGauges]; };
    std::vector<double> next(S.size(), 0.0);
    for (int r = 1; r <= g.NROWS; ++r) {
        std::vector<std::size_t> obs, est;
        for (std::size_t j = 0; j < ng; ++j) {
            const float v = g.ZOR[static_cast<std::size_t>(r - 1) + j * kMaxRows];
            (v >= kMissingMark ? obs : est).push_back(j);
        }
        const std::size_t q = obs.size(), m = est.size();
        std::vector<double> x(ng);
        for (std::size_t j = 0; j < ng; ++j) x[j] = zold(r, static_cast<int>(j) + 1);
        std::vector<double> soo(q * q), b(q * m);  // b: S(O,O)^-1 S(O,M)
        for (std::size_t k = 0; k < q; ++k) {
            for (std::size_t l = 0; l < q; ++l) soo[k + l * q] = at(obs[k], obs[l]);
            for (std::size_t e = 0; e < m; ++e) b[k + e * q] = at(obs[k], est[e]);
        }
        if (q > 0) solve(soo, b, q, m);
        for (std::size_t e = 0; e < m; ++e) {
            double v = 0.0;
            for (std::size_t k = 0; k < q; ++k) v += b[k + e * q] * x[obs[k]];
            x[est[e]] = v;
        }
        for (std::size_t i = 0; i < ng; ++i) {
            for (std::size_t j = 0; j < ng; ++j) next[i + j * kMaxGauges] += x[i] * x[j];
        }
        for (std::size_t e = 0; e < m; ++e) {
            for (std::size_t f = 0; f < m; ++f) {
                double c = at(est[e], est[f]);
                for (std::size_t k = 0; k < q; ++k) c -= at(est[e], obs[k]) * b[k + f * q];
                next[est[e] + est[f] * kMaxGauges] += c;
            }
        }
    }
    for (double& v : next) v /= g.NROWS;
    return next;
}

double largest_difference(const std::vector<double>& a, const std::vector<double>& b, int ng) {
    double d = 0.0;
    for (int j = 0; j < ng; ++j) {
        for (int i = 0; i < ng; ++i) {
            const auto k = static_cast<std::size_t>(i + j * kMaxGauges);
            d = std::max(d, std::fabs(a[k] - b[k]));
        }
    }
    return d;
}

// The season's covariance that the errors rest on is the fixed point of EM, whichever way the
// iteration got there: one more plain step from it, formed row by row, moves it by no more than
// the tolerance allows, where from the infilled matrix's cross products it moves far. Values are
// hidden at random and in blocks, so that rows observe every number of gauges from 1 to 7.
TEST(EstimateSe, TheCovarianceIsTheFixedPointOfEm) {
    Group g(1500, 7);
    g.fill(4711u, 12.0f);
    Lcg draw(99u);
    for (int r = 1; r <= g.NROWS; ++r) {
        for (int j = 1; j <= g.NG; ++j) {
            if (draw.uniform() < 0.2f) g.zor(r, j) = kMissing;
        }
        // Whole blocks: gauges 4..7 missing in the first fifth, gauges 1..3 in the last tenth.
        for (int j = 4; j <= 7 && r <= 300; ++j) g.zor(r, j) = kMissing;
        for (int j = 1; j <= 3 && r > 1350; ++j) g.zor(r, j) = kMissing;
    }
    g.run();
    for (int j = 1; j <= g.NG; ++j) ASSERT_GT(g.work->stats()(3, j), 0.0f);
    const std::vector<double> S(g.se_work->S.begin(), g.se_work->S.end());
    const std::vector<double> S0(g.se_work->S0.begin(), g.se_work->S0.end());
    EXPECT_LT(largest_difference(em_step(g, S), S, g.NG), 1.0e-5);
    EXPECT_GT(largest_difference(em_step(g, S0), S0, g.NG), 1.0e-3);
}

// The EM iteration of the covariance says how it ended. Left to its cap it settles, and the
// errors are those of the run; capped at one round (two or three sweeps) on a season with much
// missing it stops unsettled, and the errors are still formed, from the covariance it reached. A
// season with nothing missing settles at its first sweep.
TEST(EstimateSe, TheIterationSaysWhetherItSettledOrStoppedAtItsCap) {
    Group g(1200, 6);
    g.fill(515u, 10.0f);
    Lcg draw(7u);
    for (int r = 1; r <= g.NROWS; ++r) {
        for (int j = 1; j <= g.NG; ++j) {
            if (draw.uniform() < 0.25f || (j >= 4 && r <= 400)) g.zor(r, j) = kMissing;
        }
    }
    g.run();
    const auto run_with = [&](int cap, std::vector<float>& se) {
        se.assign(g.SE.size(), -1.0f);
        return estimate_se(g.zor_table(), g.work->zold(), g.work->stats(), g.NROWS, g.NG,
                           Table2<float>(se.data(), kMaxRows, kMaxGauges), *g.se_work,
                           VectorUnit::plain, cap);
    };
    std::vector<float> settled_se, capped_se;
    const SeIteration settled = run_with(kSeMaxSweeps, settled_se);
    EXPECT_TRUE(settled.settled);
    EXPECT_GT(settled.sweeps, 3);
    EXPECT_LE(settled.sweeps, kSeMaxSweeps);
    for (std::size_t k = 0; k < settled_se.size(); ++k) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(settled_se[k]),
                  std::bit_cast<std::uint32_t>(g.SE[k]))
            << "element " << k;
    }

    const SeIteration capped = run_with(1, capped_se);
    EXPECT_FALSE(capped.settled);
    EXPECT_GE(capped.sweeps, 2);
    EXPECT_LE(capped.sweeps, 3);
    int formed = 0, moved = 0;
    for (int r = 1; r <= g.NROWS; ++r) {
        for (int j = 1; j <= g.NG; ++j) {
            const auto k = static_cast<std::size_t>(r - 1 + (j - 1) * kMaxRows);
            if (g.zor(r, j) != kMissing) {
                EXPECT_EQ(capped_se[k], 0.0f);
                continue;
            }
            ASSERT_TRUE(std::isfinite(capped_se[k]) && capped_se[k] > 0.0f) << r << ", " << j;
            ++formed;
            if (capped_se[k] != settled_se[k]) ++moved;
        }
    }
    EXPECT_GT(formed, 1000);
    EXPECT_GT(moved, formed / 2);  // the covariance reached is not the fixed point

    Group full(300, 4);
    full.fill(3u, 10.0f);
    full.run();
    std::vector<float> se(full.SE.size(), -1.0f);
    const SeIteration complete =
        estimate_se(full.zor_table(), full.work->zold(), full.work->stats(), full.NROWS, full.NG,
                    Table2<float>(se.data(), kMaxRows, kMaxGauges), *full.se_work);
    EXPECT_TRUE(complete.settled);
    EXPECT_EQ(complete.sweeps, 1);
}

// Ordinary least squares of gauge 1 on gauges 2..NG without an intercept, leaving out row skip;
// the prediction for row skip. The refit the leave-one-out errors must reproduce.
double refit_prediction(const std::vector<double>& y, const std::vector<std::vector<double>>& x,
                        int skip) {
    const std::size_t p = x.size();
    std::vector<double> m(p * p, 0.0), b(p, 0.0);
    for (std::size_t i = 0; i < y.size(); ++i) {
        if (static_cast<int>(i) == skip) continue;
        for (std::size_t k = 0; k < p; ++k) {
            b[k] += x[k][i] * y[i];
            for (std::size_t l = 0; l < p; ++l) m[k + l * p] += x[k][i] * x[l][i];
        }
    }
    // Gaussian elimination (the matrix is positive definite).
    for (std::size_t c = 0; c < p; ++c) {
        for (std::size_t r = c + 1; r < p; ++r) {
            const double f = m[r + c * p] / m[c + c * p];
            for (std::size_t l = c; l < p; ++l) m[r + l * p] -= f * m[c + l * p];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> beta(p);
    for (std::size_t c = p; c-- > 0;) {
        double s = b[c];
        for (std::size_t l = c + 1; l < p; ++l) s -= m[c + l * p] * beta[l];
        beta[c] = s / m[c + c * p];
    }
    double pred = 0.0;
    for (std::size_t k = 0; k < p; ++k) pred += beta[k] * x[k][static_cast<std::size_t>(skip)];
    return pred;
}

// On a complete season the leave-one-out errors from the leverages are those of refitting the
// regression without each row in turn; bias and efficiency follow from them.
TEST(SeasonSkill, LeaveOneOutErrorsAreThoseOfRefitsWithoutEachRow) {
    Group g(40, 3);
    g.fill(31u, 12.0f);
    g.run();
    const auto zold = g.work->zold();
    const auto stats = g.work->stats();
    std::vector<double> y;
    std::vector<std::vector<double>> x(2);
    for (int r = 1; r <= g.NROWS; ++r) {
        y.push_back(zold(r, 1));
        x[0].push_back(zold(r, 2));
        x[1].push_back(zold(r, 3));
    }
    double e2 = 0.0, e = 0.0, spread = 0.0;
    for (int r = 0; r < g.NROWS; ++r) {
        const double err =
            (refit_prediction(y, x, r) - y[static_cast<std::size_t>(r)]) * stats(3, 1);
        e += err;
        e2 += err * err;
        spread += y[static_cast<std::size_t>(r)] * y[static_cast<std::size_t>(r)];
    }
    const GaugeSkill& s = g.skill[0];
    ASSERT_TRUE(s.formed);
    EXPECT_EQ(s.n, g.NROWS);
    EXPECT_NEAR(s.loo_rmse, std::sqrt(e2 / g.NROWS), 1e-3);
    EXPECT_NEAR(s.bias, e / g.NROWS, 1e-3);
    const double sd = stats(3, 1);
    EXPECT_NEAR(s.nse, 1.0 - e2 / (spread * sd * sd), 1e-4);
    // And the noise level is what they measure.
    EXPECT_NEAR(s.loo_rmse, 12.0f, 4.0f);
}

}  // namespace
}  // namespace rainex
