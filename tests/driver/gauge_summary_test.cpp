// A gauge's summary at the end of a run: its months counted by origin over the run period, the
// fewest observed neighbours of its estimates, and the leave-one-out RMSE pooled over seasons.
#include "driver/gauge_summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace rainex {
namespace {

TEST(GaugeSummary, CountsOriginsFewestNeighboursAndPoolsTheSeasonsRmse) {
    auto t = std::make_unique<RunTables>();
    t->NG = 2;
    t->NSEAS = 2;
    t->IYBASE = 1940;
    t->IYMIN = 1950 - 1940;
    t->IYMAX = 1951 - 1940;
    t->NYR = 2;
    auto r = std::make_unique<RunResults>();
    auto month = [&](int year, int i, int m, Origin o, int neighbours) {
        MonthResult& mr = r->month(year - 1940, i, m);
        mr.origin = o;
        mr.neighbours = static_cast<std::int8_t>(neighbours);
    };
    // Gauge 1: 1950 observed; in 1951 two infilled months (3 and 1 neighbours), one extended
    // (2), one not estimated (its neighbours do not count), the rest in no season. A month
    // outside the run period counts for nothing.
    for (int m = 1; m <= 12; ++m) month(1950, 1, m, Origin::observed, -1);
    month(1951, 1, 1, Origin::infilled, 3);
    month(1951, 1, 2, Origin::infilled, 1);
    month(1951, 1, 3, Origin::extended, 2);
    month(1951, 1, 4, Origin::not_estimated, 0);
    month(1952, 1, 5, Origin::infilled, 0);
    // Gauge 2: observed only.
    for (int m = 1; m <= 12; ++m) month(1951, 2, m, Origin::observed, -1);

    r->prepare(2);
    const std::int32_t lczn[kMaxSeasons * kMaxMonths] = {};
    const Table2<const std::int32_t> LCZN(lczn, kMaxSeasons, kMaxMonths);
    for (int s = 1; s <= 2; ++s) {
        SeasonRecord& rec = r->season(s);
        rec.begin(s, 1, LCZN, 2, 2, 1949);
        rec.skill_filled = true;
    }
    // Season 1: 30 rows with RMSE 10; season 2: 10 rows with RMSE 20; gauge 2 never formed.
    r->season(1).SKILL[0] = GaugeSkill{true, 30, 10.0f, 0.0f, 0.5f};
    r->season(2).SKILL[0] = GaugeSkill{true, 10, 20.0f, 0.0f, 0.5f};

    const GaugeSummary g1 = gauge_summary(*t, *r, 1);
    EXPECT_EQ(g1.observed, 12);
    EXPECT_EQ(g1.infilled, 2);
    EXPECT_EQ(g1.extended, 1);
    EXPECT_EQ(g1.not_estimated, 1);
    EXPECT_EQ(g1.not_covered, 8);
    EXPECT_EQ(g1.fewest, 1);
    EXPECT_EQ(g1.loo_n, 40);
    EXPECT_NEAR(g1.loo_rmse, std::sqrt((30.0 * 100.0 + 10.0 * 400.0) / 40.0), 1e-9);

    const GaugeSummary g2 = gauge_summary(*t, *r, 2);
    EXPECT_EQ(g2.observed, 12);
    EXPECT_EQ(g2.not_covered, 12);
    EXPECT_EQ(g2.fewest, -1);
    EXPECT_EQ(g2.loo_n, 0);
}

}  // namespace
}  // namespace rainex
