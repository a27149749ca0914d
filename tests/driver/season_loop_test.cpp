#include "driver/season_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_period.h"
#include "io/run_stop.h"
#include "tests/support/lcg.h"

namespace rainex {
namespace {

// A run of NG gauges over calendar years first..last with one season of the given months;
// every value starts unread (0, "@").
std::unique_ptr<RunTables> make_run(int NG, int first, int last, std::vector<int> months) {
    auto t = std::make_unique<RunTables>();
    t->NG = NG;
    t->NSEAS = 1;
    t->MCZN(1) = static_cast<std::int32_t>(months.size());
    for (std::size_t k = 0; k < months.size(); ++k) t->LCZN(1, static_cast<int>(k) + 1) = months[k];
    t->IYMIN = first - kYearBase;
    t->IYMAX = last - kYearBase;
    t->NYR = last - first + 1;
    for (int i = 1; i <= NG; ++i) t->NGAUGE(i) = "G" + std::to_string(i) + ".DAT";
    return t;
}

void set(RunTables& t, int year, int i, int m, std::int32_t v, char code) {
    t.IDATA(year - kYearBase, i, m) = v;
    t.JCODE(year - kYearBase, i, m) = code;
    t.NOEST(year - kYearBase, i, m) = false;
}

// A month with no value, as the season loop leaves it: "?", 0 and the mark.
void no_value(RunTables& t, int year, int i, int m) {
    set(t, year, i, m, 0, '?');
    t.NOEST(year - kYearBase, i, m) = true;
}

// ---- run period -------------------------------------------------------------------------

struct PeriodCase {
    char ans;
    int ifyear, ilyear;
    int first, last;  // the run period expected, calendar years
};

TEST(RunPeriod, PeriodAnswerOnlyNarrowsTheSpanOfTheGauges) {
    const PeriodCase cases[] = {
        {'N', 0, 0, 1940, 1990},       {'n', 1950, 1960, 1940, 1990}, {'Y', 1800, 2200, 1940, 1990},
        {'Y', 1950, 1960, 1950, 1960}, {'Y', 1930, 1945, 1940, 1945}, {'Y', 1990, 1990, 1990, 1990},
    };
    for (const auto& c : cases) {
        RunTables t;
        t.IYMIN = 1940;  // earliest first year and latest last year of the files
        t.IYMAX = 1990;
        RunSettings s;
        s.ANS = c.ans;
        s.IFYEAR = c.ifyear;
        s.ILYEAR = c.ilyear;
        fix_run_period(t, s);
        EXPECT_EQ(t.IYMIN, c.first - 1899) << c.ans << " " << c.ifyear << "-" << c.ilyear;
        EXPECT_EQ(t.IYMAX, c.last - 1899);
        EXPECT_EQ(t.NYR, c.last - c.first + 1);
    }
}

TEST(RunPeriod, AnEmptyPeriodEndsTheRunWithAMessage) {
    struct Case {
        int files_first, files_last, ifyear, ilyear;
        const char* words;
    } cases[] = {
        {1940, 1990, 1960, 1950,
         "first year to patch, 1960, is after the last year to patch, 1950"},
        {1940, 1990, 1800, 1850,
         "1800 to 1850, lies outside the years of the rainfall files, 1940 to 1990"},
        {1940, 1990, 1995, 2010, "1995 to 2010, lies outside"},
        {1950, 1940, 1900, 2000,
         "hold no year (first year 1950, last year 1940)"},  // a file whose last year is before its
                                                             // first
    };
    for (const auto& c : cases) {
        RunTables t;
        t.IYMIN = c.files_first;
        t.IYMAX = c.files_last;
        RunSettings s;
        s.ANS = 'Y';
        s.IFYEAR = c.ifyear;
        s.ILYEAR = c.ilyear;
        try {
            fix_run_period(t, s);
            ADD_FAILURE() << "no stop for " << c.ifyear << "-" << c.ilyear;
        } catch (const RunStop& e) {
            EXPECT_EQ(e.status(), 1);
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("there is no year to patch"), std::string::npos);
        }
    }
}

// ---- the season matrix --------------------------------------------------------------------

TEST(SeasonMatrix, OneBlockOfYearsPerListedMonthAndOnlyObservedValues) {
    auto t = make_run(2, 1950, 1952, {12, 1, 2});
    auto PTCHIN = t->PTCHIN();
    for (int r = 1; r <= kMaxRows; ++r) PTCHIN(r, 3) = 5.0f;  // left from an earlier season
    for (int y = 1950; y <= 1952; ++y) {
        set(*t, y, 1, 12, 1000 + y, ' ');
        set(*t, y, 1, 1, 2000 + y, ' ');
        set(*t, y, 1, 2, 3000 + y, ' ');
    }
    set(*t, 1951, 1, 1, 77, 'Q');  // a flagged value is missing to the engine
    set(*t, 1950, 2, 2, 5, ' ');
    set(*t, 1950, 2, 3, 6, ' ');  // month 3 is not in the season
    build_ptchin(*t, 1);

    EXPECT_EQ(t->NYR, 3);
    EXPECT_EQ(season_row(*t, 1950 - 1899, 1), 1);
    EXPECT_EQ(season_row(*t, 1952 - 1899, 3), 9);
    // Rows 1-3: December of 1950..1952; rows 4-6: January; rows 7-9: February.
    const float gauge1[] = {2950, 2951, 2952, 3950, kMissing, 3952, 4950, 4951, 4952};
    for (int r = 1; r <= 9; ++r) EXPECT_EQ(PTCHIN(r, 1), gauge1[r - 1]) << "row " << r;
    EXPECT_EQ(PTCHIN(7, 2), 5.0f);
    for (int r = 1; r <= 9; ++r) {
        if (r != 7) {
            EXPECT_EQ(PTCHIN(r, 2), kMissing) << "row " << r;
        }
    }
    for (int r = 1; r <= kMaxRows; ++r) ASSERT_EQ(PTCHIN(r, 3), kMissing);
    EXPECT_EQ(PTCHIN(10, 1), kMissing);
}

// ---- the write-back -----------------------------------------------------------------------

// One year-month, gauge 1 under test; gauge 2 observed a wet month so the dry-month rule stays
// out of the way.
TEST(WriteBack, InfilledValuesAreTruncatedMarkedAndClamped) {
    struct Case {
        float ptchot;
        std::int32_t held;
        char code;
        std::int32_t value;
        char new_code;
    } cases[] = {
        {12.85f, 0, '@', 13, '@'},   // 12.85 + 0.2 = 13.05; an extended value keeps "@"
        {12.75f, 0, '@', 12, '@'},   // 12.95
        {-0.5f, 0, '@', 0, '@'},     // the integer part of -0.3 is 0: not below 0, no "*"
        {-1.4f, 0, '@', 0, '*'},     // -1 is below 0: "*", stored as 0
        {2.8f, 0, 'X', 2, 'X'},      // the sum in double stays below 3 (in float it is 3)
        {40.0f, 40, ' ', 40, ' '},   // an observed value comes back as it was
        {39.81f, 40, ' ', 40, ' '},  // reconstructed a little low: 40.01
        {38.5f, 40, 'Q', 38, '*'},   // a flagged value the engine lowered
        {55.2f, 40, 'Q', 55, 'Q'},   // raised: the file's code stays
        {-3.0e9f, 7, '+', 0, '*'},   // far below the range of whole numbers
        {55.2f, 40, '?', 55, '?'},   // a file's own "?" is a code like any other
        {12.85f, 0, '?', 13, '?'},  {38.5f, 40, '?', 38, '*'},
    };
    for (const auto& c : cases) {
        auto t = make_run(2, 1950, 1950, {3});
        set(*t, 1950, 1, 3, c.held, c.code);
        set(*t, 1950, 2, 3, 50, ' ');
        t->PTCHOT()(1, 1) = c.ptchot;
        t->PTCHOT()(1, 2) = 50.0f;
        begin_patching(*t);
        write_back_month(*t, 1, 1, t->PTCHOT(), KeptGauges{});
        EXPECT_EQ(t->IDATA(51, 1, 3), c.value) << "PTCHOT " << c.ptchot;
        EXPECT_EQ(t->JCODE(51, 1, 3), c.new_code) << "PTCHOT " << c.ptchot;
        EXPECT_FALSE(t->NOEST(51, 1, 3)) << "PTCHOT " << c.ptchot;  // it has a value
        EXPECT_EQ(t->IDATA(51, 2, 3), 50);
    }
}

TEST(WriteBack, AMonthDryAtEveryObservingGaugeIsDryEverywhere) {
    struct Case {
        const char* what;
        char codes[3];
        float ptchot[3];
        std::int32_t held[3];
        std::int32_t value[3];
    } cases[] = {
        {"two gauges observed 0", {' ', ' ', '@'}, {0.1f, -0.1f, 7.3f}, {0, 0, 0}, {0, 0, 0}},
        {"a flagged value too", {' ', 'Q', '@'}, {0.0f, 12.0f, 7.3f}, {0, 20, 0}, {0, 0, 0}},
        {"one gauge observed rain", {' ', ' ', '@'}, {0.0f, 3.0f, 7.3f}, {0, 3, 0}, {0, 3, 7}},
        {"no gauge observed", {'@', 'Q', '@'}, {0.0f, 0.0f, 7.3f}, {0, 5, 0}, {0, 0, 7}},
        // An observed value the engine lowered is marked "*" and no longer counts as observed.
        {"lowered, not observed", {'@', ' ', '@'}, {1.0f, 0.0f, 7.3f}, {0, 6, 0}, {1, 0, 7}},
    };
    for (const auto& c : cases) {
        auto t = make_run(3, 1950, 1950, {6});
        for (int i = 1; i <= 3; ++i) {
            set(*t, 1950, i, 6, c.held[i - 1], c.codes[i - 1]);
            t->PTCHOT()(1, i) = c.ptchot[i - 1];
        }
        begin_patching(*t);
        write_back_month(*t, 1, 1, t->PTCHOT(), KeptGauges{});
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(t->IDATA(51, i, 6), c.value[i - 1]) << c.what << ", gauge " << i;
    }
}

TEST(WriteBack, AGaugeTheEngineCouldNotInfillIsNotEstimated) {
    auto t = make_run(3, 1950, 1951, {1, 2});
    for (int y = 1950; y <= 1951; ++y) {
        for (int m = 1; m <= 2; ++m) {
            set(*t, y, 1, m, 0, ' ');
            set(*t, y, 2, m, 0, ' ');
            set(*t, y, 3, m, 9, 'Q');  // gauge 3 observed nothing in the season
        }
    }
    set(*t, 1951, 3, 2, 0, '@');
    begin_patching(*t);
    auto PTCHOT = t->PTCHOT();
    for (int r = 1; r <= 4; ++r) {
        PTCHOT(r, 1) = 0.0f;
        PTCHOT(r, 2) = 0.0f;
        PTCHOT(r, 3) = kMissing;
    }
    PTCHOT(5, 3) = 1.0f;  // beyond NROWS: not looked at
    const KeptGauges kept = gauges_not_infilled(PTCHOT, 4, 3);
    EXPECT_FALSE(kept(1));
    EXPECT_FALSE(kept(2));
    EXPECT_TRUE(kept(3));
    PTCHOT(3, 3) = 4.0f;  // one infilled row is enough to take the gauge back
    EXPECT_FALSE(gauges_not_infilled(PTCHOT, 4, 3)(3));
    PTCHOT(3, 3) = kMissing;

    for (int k = 1; k <= 2; ++k) write_back_month(*t, 1, k, PTCHOT, kept);
    // Dry at both observing gauges, yet gauge 3 has no value: neither the 9 read with the code
    // "Q" nor a 0 for the month outside its file.
    for (int y = 51; y <= 52; ++y) {
        for (int m = 1; m <= 2; ++m) {
            EXPECT_EQ(t->JCODE(y, 3, m), '?') << y << " " << m;
            EXPECT_TRUE(t->NOEST(y, 3, m));
            EXPECT_EQ(t->IDATA(y, 3, m), 0);
            EXPECT_EQ(t->JCODE(y, 1, m), ' ');
        }
    }
    // Its month statistics are formed over no year; the others' over both.
    month_statistics(*t, 1);
    EXPECT_TRUE(t->NOSTAT(3, 1));
    EXPECT_FALSE(t->NOSTAT(1, 1));
    EXPECT_EQ(t->XM(3, 1), 0);
}

TEST(WriteBack, AValueThatIsNoNumberEndsTheRunNamingTheGauge) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.0e9f};
    for (float p : bad) {
        auto t = make_run(2, 1950, 1951, {4});
        t->PTCHOT()(1, 1) = 1.0f;
        t->PTCHOT()(2, 1) = 1.0f;
        t->PTCHOT()(1, 2) = 1.0f;
        t->PTCHOT()(2, 2) = p;
        try {
            write_back_month(*t, 1, 1, t->PTCHOT(), KeptGauges{});
            ADD_FAILURE() << "no stop for " << p;
        } catch (const RunStop& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("G2.DAT"), std::string::npos) << msg;
            EXPECT_NE(msg.find("year 1951 month 4"), std::string::npos) << msg;
        }
    }
}

// ---- the month statistics -------------------------------------------------------------------

TEST(MonthStatistics, MeanAndDeviationAreTruncatedWithDivisorNYR) {
    auto t = make_run(3, 1951, 1960, {7});
    for (int y = 1951; y <= 1960; ++y) {
        set(*t, y, 1, 7, y == 1960 ? 12 : 13, ' ');  // 129 / 10 = 12.9
        set(*t, y, 2, 7, 25, ' ');                   // constant: no spread
        set(*t, y, 3, 7, (y % 2) * 100, ' ');        // 0, 100, ...: mean 50, spread 50
    }
    month_statistics(*t, 7);
    EXPECT_EQ(t->XM(1, 7), 12);
    // About the truncated mean 12: nine deviations of 1 and one of 0, 9 / 10, root 0.95.
    // (The mean square less the squared truncated mean, 1665 / 10 - 144 = 22.5, would say 4.)
    EXPECT_EQ(t->SD(1, 7), 0);
    EXPECT_EQ(t->XM(2, 7), 25);
    EXPECT_EQ(t->SD(2, 7), 0);
    EXPECT_EQ(t->XM(3, 7), 50);
    EXPECT_EQ(t->SD(3, 7), 50);
}

TEST(MonthStatistics, OnlyTheYearsWithAValueCount) {
    auto t = make_run(2, 1951, 1954, {7});
    for (int y = 1951; y <= 1954; ++y) {
        set(*t, y, 1, 7, 10 * (y - 1950), ' ');  // 10, 20, 30, 40
        no_value(*t, y, 2, 7);
    }
    no_value(*t, 1954, 1, 7);  // 1954 not estimated: mean of 10, 20, 30 is 20
    month_statistics(*t, 7);
    EXPECT_EQ(t->XM(1, 7), 20);
    EXPECT_EQ(t->SD(1, 7), 8);  // root of 200 / 3 = 8.16
    EXPECT_FALSE(t->NOSTAT(1, 7));
    EXPECT_TRUE(t->NOSTAT(2, 7));
    // Given a value again, the month's statistics are formed again.
    set(*t, 1952, 2, 7, 6, '@');
    month_statistics(*t, 7);
    EXPECT_FALSE(t->NOSTAT(2, 7));
    EXPECT_EQ(t->XM(2, 7), 6);
}

TEST(MonthStatistics, AgreeWithTheDefinitionOverManyRecords) {
    // The truncated root of the mean square about the truncated mean, worked in exact arithmetic.
    Lcg rng(12345u);
    auto next = [&rng] { return rng.next(); };
    for (int trial = 0; trial < 200; ++trial) {
        const int nyr = 1 + static_cast<int>(next() % 60);
        auto t = make_run(1, 1901, 1900 + nyr, {5});
        const std::uint32_t scale = trial % 2 ? 300u : 3000u;
        std::int64_t sum = 0;
        std::vector<std::int64_t> values;
        for (int y = 1901; y <= 1900 + nyr; ++y) {
            const auto v = static_cast<std::int32_t>(next() % scale);
            set(*t, y, 1, 5, v, ' ');
            sum += v;
            values.push_back(v);
        }
        month_statistics(*t, 5);
        const auto mean = static_cast<std::int64_t>(sum / nyr);
        std::int64_t squares = 0;
        for (auto v : values) squares += (v - mean) * (v - mean);
        const double spread = static_cast<double>(squares) / nyr;
        EXPECT_EQ(t->XM(1, 5), mean) << "trial " << trial;
        EXPECT_EQ(t->SD(1, 5), static_cast<std::int32_t>(std::sqrt(spread))) << "trial " << trial;
    }
}

// ---- the loop -------------------------------------------------------------------------------

// A stand-in engine: returns each observed value and 7.6 for each missing one, except for a
// gauge with nothing observed, which it returns as -999.0 in every row; it records its calls
// in the list it is given.
struct EngineCall {
    int NROWS, NG, ISEAS, IYOFF, IDIAG, NMON;
};

SeasonEngine stand_in_engine(std::vector<EngineCall>& calls) {
    return [&calls](const Season& season, Table2<float> Z, Table1<std::int32_t> JCOUNT, EngineWork&,
                    const Sinks& sinks, SeasonRecord*) {
        const auto& [ZOR, NROWS, NG, ISEAS, NMON, IYOFF, IDIAG, LABEL, LCZN] = season;
        calls.push_back({NROWS, NG, ISEAS, IYOFF, IDIAG, NMON});
        sinks.printed << "engine output of season " << ISEAS << "\n";
        for (int i = 1; i <= NG; ++i) {
            bool any = false;
            for (int r = 1; r <= NROWS; ++r) any = any || ZOR(r, i) > -900.0f;
            for (int r = 1; r <= NROWS; ++r)
                Z(r, i) = !any ? kMissing : ZOR(r, i) > -900.0f ? ZOR(r, i) : 7.6f;
            JCOUNT(i) += 1;
        }
    };
}

TEST(SeasonLoop, WorksEachSeasonInOrderAndWritesItsMonthsBack) {
    auto t = make_run(2, 1950, 1951, {});
    t->NSEAS = 2;
    t->MCZN(1) = 2;
    t->LCZN(1, 1) = 12;
    t->LCZN(1, 2) = 1;
    t->MCZN(2) = 1;
    t->LCZN(2, 1) = 1;  // January is in both seasons
    for (int m = 1; m <= 12; ++m) {
        set(*t, 1950, 1, m, 10 + m, ' ');
        set(*t, 1951, 1, m, 20 + m, ' ');
    }
    set(*t, 1951, 1, 1, 99, 'Q');
    set(*t, 1950, 2, 12, 4, ' ');  // gauge 2 observed only December 1950
    set(*t, 1950, 2, 3, 8, 'Q');   // March is in no season

    RunSettings s;
    s.IDIAG = 1;
    std::ostringstream console, printed;
    auto work = std::make_unique<EngineWork>();
    std::vector<EngineCall> engine_calls;
    NullStream plotted;
    auto results = std::make_unique<RunResults>();
    season_loop(*t, s, *work, Sinks{console, printed, plotted}, stand_in_engine(engine_calls),
                results.get());
    const SeasonRecord* records[] = {&results->season(1), &results->season(2)};

    // Season 1 (December and January of two years): gauge 1 observed three, its "Q" infilled;
    // gauge 2 observed one and three are extended. Season 2 (January): gauge 1's "Q", lowered
    // by season 1, is infilled again; gauge 2 observed no January and is not infilled.
    EXPECT_EQ(records[0]->observed, 4);
    EXPECT_EQ(records[0]->infilled, 1);
    EXPECT_EQ(records[0]->extended, 3);
    EXPECT_EQ(records[0]->not_estimated, 0);
    EXPECT_EQ(records[1]->observed, 1);
    EXPECT_EQ(records[1]->infilled, 1);
    EXPECT_EQ(records[1]->extended, 0);
    EXPECT_EQ(records[1]->not_estimated, 2);

    ASSERT_EQ(engine_calls.size(), 2u);
    EXPECT_EQ(engine_calls[0].NROWS, 4);
    EXPECT_EQ(engine_calls[0].NMON, 2);
    EXPECT_EQ(engine_calls[0].IYOFF, 1949);
    EXPECT_EQ(engine_calls[0].IDIAG, 1);
    EXPECT_EQ(engine_calls[1].NROWS, 2);
    EXPECT_EQ(engine_calls[1].ISEAS, 2);
    EXPECT_EQ(console.str(),
              "\n\nCalling Pseudo-EM routine for season  1\n"
              "\n\nCalling Pseudo-EM routine for season  2\n");

    EXPECT_EQ(t->IDATA(52, 1, 1), 7);  // the flagged value, infilled
    EXPECT_EQ(t->JCODE(52, 1, 1), '*');
    EXPECT_EQ(t->IDATA(51, 2, 1), 7);  // extended, keeps "@"
    EXPECT_EQ(t->JCODE(51, 2, 1), '@');
    EXPECT_EQ(t->IDATA(52, 2, 12), 7);
    // March is in no season: not observed, so not estimated; gauge 1's observed Marches stay.
    EXPECT_EQ(t->IDATA(51, 2, 3), 0);
    EXPECT_EQ(t->JCODE(51, 2, 3), '?');
    EXPECT_EQ(t->IDATA(51, 1, 3), 13);
    EXPECT_EQ(t->JCODE(51, 1, 3), ' ');
    EXPECT_EQ(t->XM(1, 12), 27);  // (22 + 32) / 2
    EXPECT_EQ(t->JCOUNT(1), 2);

    // Season 2: gauge 2 has no observed January and comes back as -999.0; its Januaries keep
    // the values season 1 gave them. January's table is printed twice, once per season.
    const std::string log = printed.str();
    const auto heading1 = log.find("\f" + std::string(80, '-') +
                                   "\n\n OUTPUT FOR SEASON  1 COMPRISING MONTHS 12  1\n");
    const auto engine1 = log.find("engine output of season 1");
    const auto december = log.find("OUTPUT FOR MONTH 12");
    const auto january = log.find("OUTPUT FOR MONTH  1");
    const auto heading2 = log.find(" OUTPUT FOR SEASON  2 COMPRISING MONTHS  1\n");
    const auto january2 = log.find("OUTPUT FOR MONTH  1", heading2);
    EXPECT_EQ(heading1, 0u);
    EXPECT_LT(heading1, engine1);
    EXPECT_LT(engine1, december);
    EXPECT_LT(december, january);
    EXPECT_LT(january, heading2);
    EXPECT_LT(heading2, january2);
    EXPECT_NE(january2, std::string::npos);
}

// A stand-in engine whose estimates fall from season to season: 9 in season 1, 8 in season 2.
void falling_engine(const Season& season, Table2<float> Z, Table1<std::int32_t>, EngineWork&,
                    const Sinks&, SeasonRecord*) {
    for (int i = 1; i <= season.NG; ++i) {
        for (int r = 1; r <= season.NROWS; ++r) {
            const float v = season.ZOR(r, i);
            Z(r, i) = v > -900.0f ? v : 10.6f - static_cast<float>(season.ISEAS);
        }
    }
}

TEST(SeasonLoop, AMonthInTwoSeasonsKeepsItsCode) {
    // January in seasons 1 and 2; each estimate is compared with the value as read, not with
    // the estimate of the season before, so only a value below the one read is marked "*".
    auto t = make_run(1, 1950, 1954, {1});
    t->NSEAS = 2;
    t->MCZN(2) = 1;
    t->LCZN(2, 1) = 1;
    set(*t, 1950, 1, 1, 30, ' ');
    set(*t, 1951, 1, 1, 0, '@');   // outside the file: 9, then 8, keeps "@"
    set(*t, 1952, 1, 1, 5, 'M');   // read 5: 9, then 8, keeps "M"
    set(*t, 1953, 1, 1, 9, 'M');   // read 9: 9 keeps "M", then 8 is below it: "*"
    set(*t, 1954, 1, 1, 20, 'M');  // read 20: lowered in both seasons, "*"
    RunSettings s;
    auto work = std::make_unique<EngineWork>();
    std::ostringstream console;
    NullStream printed, plotted;
    season_loop(*t, s, *work, Sinks{console, printed, plotted}, &falling_engine);
    const struct {
        int year;
        std::int32_t value;
        char code;
    } expected[] = {
        {1950, 30, ' '}, {1951, 8, '@'}, {1952, 8, 'M'}, {1953, 8, '*'}, {1954, 8, '*'}};
    for (const auto& e : expected) {
        EXPECT_EQ(t->IDATA(e.year - kYearBase, 1, 1), e.value) << e.year;
        EXPECT_EQ(t->JCODE(e.year - kYearBase, 1, 1), e.code) << e.year;
    }
}

TEST(SeasonLoop, AtLevelZeroThePrintedLogGetsNothing) {
    auto t = make_run(1, 1950, 1950, {5});
    set(*t, 1950, 1, 5, 3, ' ');
    RunSettings s;
    s.IDIAG = 0;
    std::ostringstream console, printed;
    auto work = std::make_unique<EngineWork>();
    std::vector<EngineCall> engine_calls;
    NullStream plotted;
    season_loop(*t, s, *work, Sinks{console, printed, plotted}, stand_in_engine(engine_calls));
    EXPECT_EQ(engine_calls.size(), 1u);
    EXPECT_EQ(printed.str(), "engine output of season 1\n");  // only what the engine wrote
    EXPECT_EQ(t->XM(1, 5), 3);
}

}  // namespace
}  // namespace rainex
