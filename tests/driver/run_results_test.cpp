// Where each patched month came from: the season loop keeps, beside the monthly tables, the code
// as read, the origin, the unrounded estimate, the season that gave it and the observed
// neighbours of its row.
#include "driver/run_results.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "driver/season_loop.h"

namespace rainex {
namespace {

// A stand-in for the season engine: a present value comes back as it is, a missing one as 7.6,
// and a gauge with nothing present as -999.0 in every row (not infilled). It fills the record's
// standard errors with 100 x gauge + row, as the error estimates will.
void stand_in(const Season& season, Table2<float> Z, Table1<std::int32_t>, EngineWork&,
              const Sinks&, SeasonRecord* record) {
    const Table2<const float> ZOR = season.ZOR;
    const int NROWS = season.NROWS;
    for (int i = 1; i <= season.NG; ++i) {
        bool any = false;
        for (int r = 1; r <= NROWS; ++r) any = any || ZOR(r, i) > -900.0f;
        for (int r = 1; r <= NROWS; ++r) {
            Z(r, i) = !any                  ? kMissing
                      : ZOR(r, i) > -900.0f ? ZOR(r, i)
                                            : 7.6f + static_cast<float>(i);
            if (record != nullptr) record->se()(r, i) = static_cast<float>(100 * i + r);
        }
    }
    if (record != nullptr) record->se_filled = true;
}

struct Expect {
    int year, gauge, month;
    Origin origin;
    char code_read;
    int season, neighbours;
    float estimate;  // NaN: none
};

TEST(RunResults, EachMonthKnowsItsOriginSeasonNeighboursAndEstimate) {
    // Three gauges over 1950-1952; season 1 is December and January, season 2 January again;
    // March is in no season.
    auto t = std::make_unique<RunTables>();
    t->NG = 3;
    t->NSEAS = 2;
    t->MCZN(1) = 2;
    t->LCZN(1, 1) = 12;
    t->LCZN(1, 2) = 1;
    t->MCZN(2) = 1;
    t->LCZN(2, 1) = 1;
    const int base = 1940;  // the year base follows the run
    t->IYBASE = base;
    t->IYMIN = 1950 - base;
    EXPECT_EQ(t->calendar_year(t->IYMIN), 1950);
    t->IYMAX = 1952 - base;
    t->NYR = 3;
    auto set = [&](int year, int i, int m, std::int32_t v, char code) {
        t->IDATA(year - base, i, m) = v;
        t->JCODE(year - base, i, m) = code;
    };
    for (int year = 1950; year <= 1952; ++year) {
        for (int m = 1; m <= 12; ++m) {
            set(year, 1, m, 10 * m + year - 1950, ' ');  // gauge 1: observed throughout
            set(year, 3, m, -99, 'M');                   // gauge 3: nothing observed
        }
    }
    set(1951, 1, 1, 50, 'Q');  // a missing month inside the record, patched lower: "*"
    for (int m = 1; m <= 12; ++m) set(1950, 2, m, 5 * m, ' ');  // gauge 2: only 1950 read
    set(1952, 3, 3, 40, ' ');                                   // an observed month in no season

    RunSettings s;
    auto work = std::make_unique<EngineWork>();
    auto results = std::make_unique<RunResults>();
    std::ostringstream console;
    NullStream discard;
    season_loop(*t, s, *work, Sinks{console, discard, discard}, &stand_in, results.get());

    const float nan = std::nanf("");
    const Expect cases[] = {
        {1950, 1, 1, Origin::observed, ' ', 2, 1, 10.0f},
        {1951, 1, 1, Origin::infilled, 'Q', 2, 0, 8.6f},
        {1951, 2, 1, Origin::extended, '@', 2, 0, 9.6f},
        {1950, 3, 1, Origin::not_estimated, 'M', 2, 2, nan},
        {1951, 3, 12, Origin::not_estimated, 'M', 1, 1, nan},
        {1950, 2, 12, Origin::observed, ' ', 1, 1, 60.0f},
        {1952, 2, 12, Origin::extended, '@', 1, 1, 9.6f},
        {1952, 1, 3, Origin::observed, ' ', 0, -1, nan},
        {1952, 3, 3, Origin::observed, ' ', 0, -1, nan},
        {1951, 3, 3, Origin::not_covered, 'M', 0, -1, nan},
        {1951, 2, 3, Origin::not_covered, '@', 0, -1, nan},
    };
    for (const Expect& c : cases) {
        const MonthResult& r = results->month(c.year - base, c.gauge, c.month);
        SCOPED_TRACE(std::to_string(c.year) + " gauge " + std::to_string(c.gauge) + " month " +
                     std::to_string(c.month));
        EXPECT_EQ(r.origin, c.origin);
        EXPECT_EQ(r.code_read, c.code_read);
        EXPECT_EQ(r.season, c.season);
        EXPECT_EQ(r.neighbours, c.neighbours);
        if (std::isnan(c.estimate)) {
            EXPECT_TRUE(std::isnan(r.estimate));
            EXPECT_TRUE(std::isnan(r.se));
        } else {
            EXPECT_EQ(r.estimate, c.estimate);
            // The standard error of the season that gave the value, at the value's row.
            const int k = c.month == 12 ? 1 : (r.season == 1 ? 2 : 1);
            const int row = (k - 1) * 3 + (c.year - 1950 + 1);
            EXPECT_EQ(r.se, static_cast<float>(100 * c.gauge + row));
        }
    }
    // The code as read survives the write-back's "*"; the tables' code is the patched one.
    EXPECT_EQ(t->JCODE(1951 - base, 1, 1), '*');
    EXPECT_EQ(results->month(1951 - base, 1, 1).code_read, 'Q');
    EXPECT_EQ(origin_name(Origin::not_estimated), std::string("not_estimated"));
    EXPECT_EQ(results->seasons(), 2);
    EXPECT_EQ(results->season(2).season, 2);
    EXPECT_EQ(results->season(1).NMON, 2);
    // Each season's gauge-year-months by what they were.
    const SeasonRecord& s1 = results->season(1);
    const SeasonRecord& s2 = results->season(2);
    EXPECT_EQ((std::array{s1.observed, s1.infilled, s1.extended, s1.not_estimated}),
              (std::array{7, 1, 4, 6}));
    EXPECT_EQ((std::array{s2.observed, s2.infilled, s2.extended, s2.not_estimated}),
              (std::array{3, 1, 2, 3}));
}

}  // namespace
}  // namespace rainex
