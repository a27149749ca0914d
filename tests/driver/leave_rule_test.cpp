// The months a command asks to be left not estimated (--extend, --min-neighbours): which months
// the season loop leaves, with which reason, what stays as it would without the rule, and what
// the account and the exit status make of them.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/not_estimated.h"
#include "driver/reader.h"
#include "driver/run_results.h"
#include "driver/season_loop.h"
#include "io/sinks.h"
#include "tests/support/lcg.h"

namespace rainex {
namespace {

constexpr int kFirst = 1950, kLast = 1955;

// Four gauges over 1950-1955, one season of January. Gauge 1 observes every year; gauge 2
// every year but 1952 ("M"); gauge 3's file gives January 1951 with the code "@" inside its
// record; gauge 4's record is 1952-1953 only. January rows then have these other gauges
// observed for a gauge that is not observed there:
//   1950, 1954, 1955: gauge 4 sees 3 (gauges 1-3);
//   1951: gauge 3 sees 2 (gauge 1, 2, not 4), gauge 4 sees 2 (gauges 1, 2);
//   1952: gauge 2 sees 3 (gauges 1, 3, 4).
std::unique_ptr<RunTables> group() {
    auto t = std::make_unique<RunTables>();
    t->NG = 4;
    t->NSEAS = 1;
    t->MCZN(1) = 1;
    t->LCZN(1, 1) = 1;
    t->IYMIN = kFirst - kYearBase;
    t->IYMAX = kLast - kYearBase;
    t->NYR = kLast - kFirst + 1;
    const char* labels[] = {"ONE", "TWO", "THREE", "FOUR"};
    for (int i = 1; i <= 4; ++i) {
        t->NGAUGE(i) = std::string(labels[i - 1]) + ".DAT";
        t->LABEL(i) = gauge_label(t->NGAUGE(i));
        t->record_first(i) = i == 4 ? 1952 : kFirst;
        t->record_last(i) = i == 4 ? 1953 : kLast;
    }
    for (int y = kFirst; y <= kLast; ++y) {
        const int j = y - kYearBase;
        for (int i = 1; i <= 4; ++i) {
            const bool in_file = y >= t->record_first(i) && y <= t->record_last(i);
            t->IDATA(j, i, 1) = in_file ? 10 * i + (y - kFirst) : 0;
            t->JCODE(j, i, 1) = in_file ? ' ' : '@';
        }
    }
    t->JCODE(1952 - kYearBase, 2, 1) = 'M';
    t->JCODE(1951 - kYearBase, 3, 1) = '@';
    return t;
}

// A stand-in engine: every missing value becomes 5.4 (so 5 once written back); a gauge with no
// observed value comes back -999.0 in every row, as the season engine returns it.
void constant_engine(const Season& season, Table2<float> Z, Table1<std::int32_t>, EngineWork&,
                     const Sinks&, SeasonRecord*) {
    for (int i = 1; i <= season.NG; ++i) {
        bool any = false;
        for (int r = 1; r <= season.NROWS; ++r) any = any || season.ZOR(r, i) > -900.0f;
        for (int r = 1; r <= season.NROWS; ++r)
            Z(r, i) = !any ? kMissing : season.ZOR(r, i) > -900.0f ? season.ZOR(r, i) : 5.4f;
    }
}

struct Worked {
    std::unique_ptr<RunTables> t;
    std::unique_ptr<RunResults> results;
};

Worked work(std::unique_ptr<RunTables> t, const LeaveRule& rule,
            const SeasonEngine& engine = &constant_engine) {
    RunSettings s;
    s.leave = rule;
    auto results = std::make_unique<RunResults>();
    auto engine_work = std::make_unique<EngineWork>();
    NullStream console, printed, plotted;
    season_loop(*t, s, *engine_work, Sinks{console, printed, plotted}, engine, results.get());
    return {std::move(t), std::move(results)};
}

// The not observed Januaries of the group, and what each rule makes of them: "5" estimated,
// "R" left outside the record, "N" left for too few neighbours.
struct Month {
    int year, gauge;
};
constexpr Month kMissingMonths[] = {{1950, 4}, {1951, 3}, {1951, 4},
                                    {1952, 2}, {1954, 4}, {1955, 4}};

TEST(LeaveRule, WhichMonthsEachRuleLeavesAndWhy) {
    const struct Case {
        ExtendMode extend;
        int N;
        const char* outcome;  // per month of kMissingMonths, in order
    } cases[] = {
        {ExtendMode::all, 0, "555555"},
        {ExtendMode::none, 0, "RRR5RR"},    // "@" inside the record is outside it too
        {ExtendMode::inside, 0, "R5R5RR"},  // the years inside the record are estimated
        {ExtendMode::all, 2, "555555"},     // every row has 2 or more others observed
        {ExtendMode::all, 3, "5NN555"},
        {ExtendMode::all, 4, "NNNNNN"},     // N = the gauges: no month has that many others
        {ExtendMode::inside, 3, "RNR5RR"},  // outside the record comes before the neighbours
    };
    for (const Case& c : cases) {
        const Worked w = work(group(), LeaveRule{c.extend, c.N});
        const RunTables& t = *w.t;
        int left = 0;
        for (std::size_t k = 0; k < std::size(kMissingMonths); ++k) {
            const Month mo = kMissingMonths[k];
            const int j = mo.year - kYearBase;
            const std::string what = std::string(extend_name(c.extend)) +
                                     " N=" + std::to_string(c.N) + ", " + std::to_string(mo.year) +
                                     " gauge " + std::to_string(mo.gauge);
            const MonthResult& r = w.results->month(j, mo.gauge, 1);
            if (c.outcome[k] == '5') {
                EXPECT_FALSE(t.NOEST(j, mo.gauge, 1)) << what;
                EXPECT_EQ(t.IDATA(j, mo.gauge, 1), 5) << what;
                EXPECT_NE(t.JCODE(j, mo.gauge, 1), '?') << what;
                EXPECT_NE(r.origin, Origin::not_estimated) << what;
                continue;
            }
            ++left;
            const LeftOut why =
                c.outcome[k] == 'R' ? LeftOut::outside_record : LeftOut::few_neighbours;
            EXPECT_TRUE(t.NOEST(j, mo.gauge, 1)) << what;
            EXPECT_EQ(t.JCODE(j, mo.gauge, 1), '?') << what;
            EXPECT_EQ(t.IDATA(j, mo.gauge, 1), 0) << what;
            EXPECT_EQ(t.LEFT(j, mo.gauge, 1), why) << what;
            EXPECT_EQ(r.origin, Origin::not_estimated) << what;
            EXPECT_EQ(r.left, why) << what;
        }
        // Left months are not months that could not be estimated: the status stays 0.
        EXPECT_EQ(season_months_not_estimated(t), 0) << extend_name(c.extend) << c.N;
        EXPECT_EQ(season_months_left(t), left) << extend_name(c.extend) << c.N;
        // The season's counts follow: what is left is counted as not estimated.
        EXPECT_EQ(w.results->season(1).not_estimated, left);
        // Observed values are never left, whatever N.
        for (int y = kFirst; y <= kLast; ++y) EXPECT_EQ(t.JCODE(y - kYearBase, 1, 1), ' ');
    }
}

TEST(LeaveRule, ARowWithExactlyNOthersObservedIsEstimated) {
    // 1951: gauges 3 and 4 each see 2 others; 1952: gauge 2 sees 3.
    const Worked two = work(group(), LeaveRule{ExtendMode::all, 2});
    EXPECT_FALSE(two.t->NOEST(1951 - kYearBase, 3, 1));
    EXPECT_FALSE(two.t->NOEST(1951 - kYearBase, 4, 1));
    const Worked three = work(group(), LeaveRule{ExtendMode::all, 3});
    EXPECT_TRUE(three.t->NOEST(1951 - kYearBase, 4, 1));
    EXPECT_FALSE(three.t->NOEST(1952 - kYearBase, 2, 1));
    EXPECT_EQ(three.results->month(1951 - kYearBase, 4, 1).neighbours, 2);
    EXPECT_EQ(three.results->month(1952 - kYearBase, 2, 1).neighbours, 3);
}

TEST(LeaveRule, AccountGivesEachReasonAndKeepsTheFormOfTheOthers) {
    // Gauge 4 observed nothing in a season of February: the engine cannot estimate it there.
    // Its Februaries inside its record could not be estimated (status 3); those outside it the
    // rule leaves anyway, so they are left outside the record and do not count for the status.
    auto t = group();
    t->NSEAS = 2;
    t->MCZN(2) = 1;
    t->LCZN(2, 1) = 2;
    for (int y = kFirst; y <= kLast; ++y) {
        const int j = y - kYearBase;
        for (int i = 1; i <= 3; ++i) {
            t->IDATA(j, i, 2) = 20 + i;
            t->JCODE(j, i, 2) = ' ';
        }
        t->JCODE(j, 4, 2) = y >= 1952 && y <= 1953 ? 'M' : '@';
    }
    const Worked w = work(std::move(t), LeaveRule{ExtendMode::inside, 3});
    std::ostringstream account;
    not_estimated_account(account, *w.t, 3);
    EXPECT_EQ(account.str(),
              "\n"
              " Months not estimated (no value, code ?):\n"
              " THREE: 1 month\n"
              "   season 1: 1 month in 1951 (fewer than 3 neighbours observed)\n"
              " FOUR: 10 months\n"
              "   season 1: 4 months in 1950-1951 1954-1955 (outside the record)\n"
              "   season 2: 2 months in 1952-1953\n"
              "   season 2: 4 months in 1950-1951 1954-1955 (outside the record)\n");
    EXPECT_EQ(season_months_not_estimated(*w.t), 2);
    EXPECT_EQ(season_months_left(*w.t), 9);
    EXPECT_EQ(w.results->month(1952 - kYearBase, 4, 2).left, LeftOut::no);
    EXPECT_EQ(w.results->month(1950 - kYearBase, 4, 2).left, LeftOut::outside_record);
}

TEST(LeaveRule, TheEngineWorksAsWithoutTheRuleAndOnlyTheWriteBackLeaves) {
    // The real season engine on a random group of three months: every month that a rule does
    // not leave holds what it holds without the rule, values and codes; the statistics are
    // formed over the months with a value.
    const auto random_group = [] {
        auto t = group();
        t->MCZN(1) = 3;
        t->LCZN(1, 2) = 2;
        t->LCZN(1, 3) = 3;
        Lcg random(7);
        for (int y = kFirst; y <= kLast; ++y) {
            const int j = y - kYearBase;
            for (int m = 1; m <= 3; ++m) {
                const float base = 20.0f + 100.0f * random.uniform();
                for (int i = 1; i <= 4; ++i) {
                    const bool in_file = y >= t->record_first(i) && y <= t->record_last(i);
                    if (m > 1) t->JCODE(j, i, m) = in_file ? ' ' : '@';
                    t->IDATA(j, i, m) = in_file ? static_cast<std::int32_t>(
                                                      base * (0.7f + 0.2f * static_cast<float>(i)) +
                                                      10.0f * random.uniform())
                                                : 0;
                }
            }
        }
        t->JCODE(1953 - kYearBase, 1, 3) = 'M';
        return t;
    };
    const Worked all = work(random_group(), LeaveRule{}, togo);
    for (const LeaveRule rule : {LeaveRule{ExtendMode::none, 0}, LeaveRule{ExtendMode::inside, 3},
                                 LeaveRule{ExtendMode::all, 4}}) {
        const Worked w = work(random_group(), rule, togo);
        int left = 0;
        for (int i = 1; i <= 4; ++i) {
            for (int m = 1; m <= 3; ++m) {
                std::int64_t sum = 0;
                int n = 0;
                for (int j = kFirst - kYearBase; j <= kLast - kYearBase; ++j) {
                    const std::string what = std::string(extend_name(rule.extend)) + " " +
                                             std::to_string(rule.min_neighbours) + ": " +
                                             std::to_string(j + kYearBase) + " " +
                                             std::to_string(i) + " " + std::to_string(m);
                    if (w.t->NOEST(j, i, m)) {
                        ++left;
                        EXPECT_NE(w.t->LEFT(j, i, m), LeftOut::no) << what;
                        continue;
                    }
                    EXPECT_EQ(w.t->IDATA(j, i, m), all.t->IDATA(j, i, m)) << what;
                    EXPECT_EQ(w.t->JCODE(j, i, m), all.t->JCODE(j, i, m)) << what;
                    const MonthResult& a = all.results->month(j, i, m);
                    const MonthResult& b = w.results->month(j, i, m);
                    EXPECT_EQ(b.estimate, a.estimate) << what;
                    sum += w.t->IDATA(j, i, m);
                    ++n;
                }
                ASSERT_GT(n, 0);
                EXPECT_EQ(w.t->XM(i, m), static_cast<std::int32_t>(static_cast<float>(sum) /
                                                                   static_cast<float>(n)));
            }
        }
        EXPECT_GT(left, 0) << extend_name(rule.extend);
        EXPECT_EQ(season_months_not_estimated(*w.t), 0);
    }
}

TEST(LeaveRule, ReasonsInWordsAndAsNotes) {
    EXPECT_EQ(not_estimated_reason(LeftOut::no, 2), "cannot be estimated");
    EXPECT_EQ(not_estimated_reason(LeftOut::outside_record, 2), "outside the record");
    EXPECT_EQ(not_estimated_reason(LeftOut::few_neighbours, 2), "fewer than 2 neighbours observed");
    EXPECT_EQ(not_estimated_note(LeftOut::no, 2), "");
    EXPECT_EQ(not_estimated_note(LeftOut::few_neighbours, 10), "fewer_than_10_neighbours_observed");
    ExtendMode mode = ExtendMode::all;
    EXPECT_TRUE(parse_extend("inside", mode));
    EXPECT_EQ(mode, ExtendMode::inside);
    EXPECT_FALSE(parse_extend("some", mode));
    EXPECT_FALSE(parse_extend("", mode));
}

}  // namespace
}  // namespace rainex
