// The EM infilling on square roots: a group drawn from a known model with a wet spell where one
// gauge is missing (the regression keeps the bias of that gauge's observed mean, EM recovers it),
// the fixed point of the fit, the seasons it cannot fit (the regression's estimates stand, and
// say why), and the errors it gives.
#include "engine/em_infill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/season_engine.h"
#include "engine/season_record.h"
#include "tests/engine/season_tables.h"
#include "tests/support/lcg.h"

namespace rainex {
namespace {

// A standard normal value from two uniform ones (Box-Muller).
double normal(Lcg& g) {
    const double u1 = (static_cast<double>(g.next() >> 8) + 1.0) / 16777217.0;  // in (0, 1]
    const double u2 = static_cast<double>(g.uniform());
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// Four gauges over 50 years of one 12-month season (600 rows), drawn from a known model: square
// roots 8 + 2.5 z with the z equicorrelated 0.8. Gauge 1 was not observed in the wet spell, the
// quarter of the rows where gauge 2 was wettest: its observed mean misses them, while the other
// gauges show them. truth holds gauge 1's values there.
struct WetSpell {
    SeasonTables s{600, 4, 12};
    std::vector<float> truth = std::vector<float>(kMaxRows, 0.0f);
    std::vector<bool> wet = std::vector<bool>(kMaxRows, false);

    WetSpell() {
        Lcg g(2028);
        std::vector<float> second;
        for (int r = 1; r <= s.NROWS; ++r) {
            const double common = normal(g);
            for (int j = 1; j <= s.NG; ++j) {
                const double z = std::sqrt(0.8) * common + std::sqrt(0.2) * normal(g);
                const double x = 8.0 + 2.5 * z;
                s.zor(r, j) = static_cast<float>(std::round(x > 0.0 ? x * x : 0.0));
            }
            second.push_back(s.zor(r, 2));
        }
        std::sort(second.begin(), second.end());
        const float wettest = second[static_cast<std::size_t>(s.NROWS * 3 / 4)];
        for (int r = 1; r <= s.NROWS; ++r) {
            if (s.zor(r, 2) < wettest) continue;
            wet[static_cast<std::size_t>(r)] = true;
            truth[static_cast<std::size_t>(r)] = s.zor(r, 1);
            s.zor(r, 1) = kMissing;
        }
    }
    bool hidden(int r) const { return wet[static_cast<std::size_t>(r)]; }

    // The mean error of gauge 1's estimates in the spell after a season by the method.
    double spell_bias(InfillMethod method, SeasonRecord* record = nullptr) {
        infill_season(method, s.season(0), s.z_table(), s.jcount_table(), *s.work, s.sinks(),
                      record);
        double sum = 0.0;
        int n = 0;
        for (int r = 1; r <= s.NROWS; ++r) {
            if (!hidden(r)) continue;
            sum += s.z(r, 1) - truth[static_cast<std::size_t>(r)];
            ++n;
        }
        return sum / n;
    }
};

TEST(EmInfill, RecoversTheMeanOfAGaugeMissingInAWetSpell) {
    WetSpell group;
    const double regression = group.spell_bias(InfillMethod::regression);
    group.s.clear_logs();
    auto record = std::make_unique_for_overwrite<SeasonRecord>();
    record->se_wanted = true;
    record->begin(1, 12, Table2<const std::int32_t>(group.s.LCZN.data(), 12, 12), 0, 4, 1949);
    const double em = group.spell_bias(InfillMethod::em, record.get());
    // Gauge 1's observed mean misses the spell: the regression's estimates there stay well below
    // the values, EM's (whose mean of gauge 1 is fitted with the other gauges) do not.
    EXPECT_LT(regression, -8.0);
    std::printf("spell bias: regression %.2f mm, em %.2f mm\n", regression, em);
    EXPECT_LT(std::fabs(em), 0.2 * std::fabs(regression))
        << "regression " << regression << " em " << em;
    EXPECT_EQ(record->method, InfillMethod::em);
    EXPECT_TRUE(record->em_converged);
    EXPECT_GT(record->em_sweeps, 1);
    EXPECT_EQ(record->fallback, nullptr);
    EXPECT_NE(group.s.console.str().find("EM on square roots for season  1 converged in"),
              std::string::npos);

    // Observed values come back as handed in; each estimate has a positive error, each observed
    // value 0.
    ASSERT_TRUE(record->se_filled);
    for (int r = 1; r <= group.s.NROWS; ++r) {
        for (int j = 1; j <= 4; ++j) {
            const float se = record->se()(r, j);
            if (group.s.zor(r, j) == kMissing) {
                EXPECT_TRUE(std::isfinite(se) && se > 0.0f) << r << " " << j;
            } else {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(group.s.z(r, j)),
                          std::bit_cast<std::uint32_t>(group.s.zor(r, j)));
                EXPECT_EQ(se, 0.0f);
            }
        }
    }
}

// One more sweep from the fit moves no mean and no covariance beyond the tolerance.
TEST(EmInfill, TheFitIsAFixedPointOfTheSweep) {
    WetSpell group;
    const Table2<float> none(nullptr, kMaxRows, kMaxGauges);
    // Makfil's statistics say which gauges are regressed: all four here.
    std::vector<float> stats(3 * kMaxGauges, 1.0f);
    const EmOutcome out =
        em_infill(group.s.zor_table(), Table2<const float>(stats.data(), 3, kMaxGauges),
                  group.s.NROWS, 12, 4, group.s.z_table(), none, group.s.work->em);
    ASSERT_TRUE(out.fitted);
    ASSERT_TRUE(out.converged);
    EmWork& w = group.s.work->em;
    ASSERT_TRUE(em_sweep(w));
    for (int a = 0; a < w.p; ++a) {
        const double sa = std::sqrt(w.S[static_cast<std::size_t>(a * 11)]);
        EXPECT_LE(
            std::fabs(w.mu_next[static_cast<std::size_t>(a)] - w.mu[static_cast<std::size_t>(a)]),
            kEmTolerance * sa);
        for (int b = 0; b < w.p; ++b) {
            const auto ab = static_cast<std::size_t>(a + b * kMaxGauges);
            const double sb = std::sqrt(w.S[static_cast<std::size_t>(b * 11)]);
            EXPECT_LE(std::fabs(w.S_next[ab] - w.S[ab]), kEmTolerance * sa * sb) << a << " " << b;
        }
    }
    // The fitted mean of gauge 1 lies above the mean of its observed square roots: the spell.
    EXPECT_GT(w.mu[0], 0.3);
}

// Seasons EM cannot fit: the regression's estimates stand, bit for bit, and the record and the
// console say why.
TEST(EmInfill, ASeasonItCannotFitKeepsTheRegression) {
    struct Case {
        const char* what;
        void (*spoil)(WetSpell&);
        const char* why;
    } cases[] = {
        {"few values",
         [](WetSpell& g) {
             for (int r = 10; r <= g.s.NROWS; ++r) g.s.zor(r, 3) = kMissing;  // 9 left
         },
         "fewer than 10 observed values"},
        {"negative value", [](WetSpell& g) { g.s.zor(5, 2) = -3.0f; }, "negative value"},
        {"a month unobserved",
         [](WetSpell& g) {
             for (int r = 1; r <= g.s.NROWS / 12; ++r) {  // the first month's rows
                 for (int j = 1; j <= g.s.NG; ++j) g.s.zor(r, j) = kMissing;
             }
         },
         "a month of the season has no observed value"},
        {"a gauge twice",
         [](WetSpell& g) {
             for (int r = 1; r <= g.s.NROWS; ++r) g.s.zor(r, 4) = g.s.zor(r, 2);
         },
         "singular"},
    };
    for (const Case& c : cases) {
        WetSpell regression, em;
        c.spoil(regression);
        c.spoil(em);
        regression.spell_bias(InfillMethod::regression);
        auto record = std::make_unique_for_overwrite<SeasonRecord>();
        record->se_wanted = true;
        record->begin(1, 12, Table2<const std::int32_t>(em.s.LCZN.data(), 12, 12), 0, 4, 1949);
        em.spell_bias(InfillMethod::em, record.get());
        EXPECT_EQ(record->method, InfillMethod::regression) << c.what;
        EXPECT_EQ(record->method_asked, InfillMethod::em) << c.what;
        ASSERT_NE(record->fallback, nullptr) << c.what;
        EXPECT_NE(std::string(record->fallback).find(c.why), std::string::npos) << c.what;
        EXPECT_NE(em.s.console.str().find("EM could not be fitted for season  1 ("),
                  std::string::npos)
            << c.what;
        EXPECT_TRUE(record->se_filled) << c.what;
        for (int r = 1; r <= em.s.NROWS; ++r) {
            for (int j = 1; j <= 4; ++j) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(em.s.z(r, j)),
                          std::bit_cast<std::uint32_t>(regression.s.z(r, j)))
                    << c.what << " row " << r << " gauge " << j;
            }
        }
    }
}

}  // namespace
}  // namespace rainex
