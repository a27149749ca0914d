// Seasons worked at once against seasons worked one after the other: the console, both logs, the
// run tables and the results must be the same, byte for byte, on generated groups whose seasons
// share months or not, at every level, when a later season's input depends on what an earlier
// one wrote back, and when a season stops the run.
#include "driver/season_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "driver/run_results.h"
#include "driver/season_loop.h"
#include "engine/togo.h"
#include "io/run_stop.h"
#include "tests/support/lcg.h"

namespace rainex {
namespace {

struct GroupShape {
    bool shared_months;  // seasons may list the same month
    bool negatives;      // some observed values are negative (the write-back stores them as 0)
};

// A generated group: 1 to 10 gauges over 5 to 40 years, 1 to 12 seasons, each gauge's record
// starting and ending in a different year ("@" outside it), about one month in seven missing.
std::unique_ptr<RunTables> generated_group(std::uint32_t seed, GroupShape shape) {
    Lcg rng(seed);
    auto below = [&](int n) {
        return static_cast<int>(rng.next() % static_cast<std::uint32_t>(n));
    };
    auto t = std::make_unique<RunTables>();
    t->NG = 1 + below(kMaxGauges);
    t->NYR = 5 + below(36);
    t->IYBASE = 1949;
    t->IYMIN = 1;
    t->IYMAX = t->NYR;
    if (shape.shared_months) {
        t->NSEAS = 1 + below(kMaxSeasons);
        for (int s = 1; s <= t->NSEAS; ++s) {
            t->MCZN(s) = 1 + below(kMaxMonths);
            const int first = 1 + below(12);
            for (int k = 1; k <= t->MCZN(s); ++k) t->LCZN(s, k) = (first + k - 2) % 12 + 1;
        }
    } else {
        // The months dealt out to the seasons in turn, none twice; a few left in no season.
        std::array<int, 12> months{};
        for (int m = 1; m <= 12; ++m) months[static_cast<std::size_t>(m - 1)] = m;
        for (int m = 11; m > 0; --m)
            std::swap(months[static_cast<std::size_t>(m)],
                      months[static_cast<std::size_t>(below(m + 1))]);
        t->NSEAS = 2 + below(5);
        const int used = t->NSEAS + below(12 - t->NSEAS + 1);
        for (int q = 0; q < used; ++q) {
            const int s = q % t->NSEAS + 1;
            t->LCZN(s, ++t->MCZN(s)) = months[static_cast<std::size_t>(q)];
        }
    }
    for (int i = 1; i <= t->NG; ++i) {
        t->NGAUGE(i) = "GAUGE" + std::to_string(i) + ".DAT";
        t->LABEL(i) = blank_label();
        t->LABEL(i)[6] = 'G';
        t->LABEL(i)[7] = static_cast<char>('0' + i % 10);
        const int from = 1 + below(t->NYR / 3 + 1);
        const int to = t->NYR - below(t->NYR / 3 + 1);
        const float scale = 30.0f + 15.0f * static_cast<float>(i);
        for (int j = 1; j <= t->NYR; ++j) {
            for (int m = 1; m <= 12; ++m) {
                const float wet = 0.3f + 1.4f * rng.uniform();
                const auto v =
                    static_cast<std::int32_t>(scale * wet * (1.0f + 0.3f * rng.uniform()));
                if (j < from || j > to) {
                    t->IDATA(j, i, m) = 0;
                    t->JCODE(j, i, m) = kNotRead;
                } else if (rng.uniform() < 0.15f) {
                    t->IDATA(j, i, m) = 0;
                    t->JCODE(j, i, m) = 'M';
                } else {
                    const bool negative = shape.negatives && rng.uniform() < 0.05f;
                    t->IDATA(j, i, m) = negative ? -v / 3 - 1 : v;
                    t->JCODE(j, i, m) = kObserved;
                }
            }
        }
    }
    return t;
}

// What a season loop left: the three outputs, the message it stopped on, the tables, the results.
struct LoopOutcome {
    std::string console, printed, plotted, stopped;
    std::unique_ptr<RunTables> t;
    std::unique_ptr<RunResults> results;
};

// The season loop on a copy of the group: on one lane after the other when lanes is 0, else on
// SeasonWorkers(lanes, spill_files).
LoopOutcome run_loop(const RunTables& group, int IDIAG, int lanes, const SeasonEngine& engine,
                     bool with_results, bool spill_files = true) {
    LoopOutcome o;
    o.t = std::make_unique<RunTables>(group);
    if (with_results) o.results = std::make_unique<RunResults>();
    std::ostringstream console, printed, plotted;
    const Sinks sinks{console, printed, plotted};
    RunSettings s;
    s.IDIAG = IDIAG;
    try {
        if (lanes == 0) {
            auto work = new_engine_work();
            season_loop(*o.t, s, *work, sinks, engine, o.results.get());
        } else {
            SeasonWorkers workers(lanes, spill_files);
            EXPECT_EQ(workers.lanes(), lanes);
            season_loop(*o.t, s, workers, sinks, engine, o.results.get());
        }
    } catch (const RunStop& stop) {
        o.stopped = stop.what();
    }
    o.console = console.str();
    o.printed = printed.str();
    o.plotted = plotted.str();
    return o;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every output, every table the loop writes and every result, the same.
void expect_same(const LoopOutcome& one, const LoopOutcome& many, const std::string& what) {
    EXPECT_EQ(one.stopped, many.stopped) << what;
    EXPECT_EQ(one.console, many.console) << what;
    EXPECT_EQ(one.printed, many.printed) << what;
    EXPECT_EQ(one.plotted, many.plotted) << what;
    const RunTables& a = *one.t;
    const RunTables& b = *many.t;
    int differ = 0;
    for (int i = 1; i <= a.NG; ++i) {
        differ += a.JCOUNT(i) != b.JCOUNT(i);
        for (int m = 1; m <= 12; ++m) {
            differ += a.XM(i, m) != b.XM(i, m) || a.SD(i, m) != b.SD(i, m) ||
                      a.NOSTAT(i, m) != b.NOSTAT(i, m);
            for (int j = a.IYMIN; j <= a.IYMAX; ++j)
                differ +=
                    a.IDATA(j, i, m) != b.IDATA(j, i, m) || a.JCODE(j, i, m) != b.JCODE(j, i, m);
        }
    }
    EXPECT_EQ(differ, 0) << what << ": the run tables differ";
    if (!one.results || !many.stopped.empty()) return;
    differ = 0;
    for (int s = 1; s <= a.NSEAS; ++s) {
        const SeasonRecord& x = one.results->season(s);
        const SeasonRecord& y = many.results->season(s);
        differ += x.observed != y.observed || x.infilled != y.infilled ||
                  x.extended != y.extended || x.not_estimated != y.not_estimated ||
                  x.passes != y.passes || x.n_outliers != y.n_outliers ||
                  x.n_prescreen != y.n_prescreen || !same_bits(x.tolerance, y.tolerance);
    }
    for (int m = 1; m <= 12; ++m) {
        for (int i = 1; i <= a.NG; ++i) {
            for (int j = a.IYMIN; j <= a.IYMAX; ++j) {
                const MonthResult& x = one.results->month(j, i, m);
                const MonthResult& y = many.results->month(j, i, m);
                differ += !same_bits(x.estimate, y.estimate) || !same_bits(x.se, y.se) ||
                          x.season != y.season || x.neighbours != y.neighbours ||
                          x.origin != y.origin;
            }
        }
    }
    EXPECT_EQ(differ, 0) << what << ": the results differ";
}

TEST(SeasonsAtOnce, TheSameAsOneAfterTheOtherOverGeneratedGroupsAtEveryLevel) {
    for (std::uint32_t seed = 1; seed <= 16; ++seed) {
        const GroupShape shape{seed % 2 == 0, seed % 3 == 0};
        const auto group = generated_group(seed, shape);
        const int lanes = 2 + static_cast<int>(seed % 5);  // 2 to 6
        // Every fourth group without spill files: a lane whose buffer fills waits for its turn.
        const bool spill_files = seed % 4 != 3;
        for (int IDIAG = 0; IDIAG <= 4; ++IDIAG) {
            const bool with_results = (seed + static_cast<std::uint32_t>(IDIAG)) % 2 == 0;
            const std::string what = "group " + std::to_string(seed) + " (" +
                                     std::to_string(group->NSEAS) + " seasons" +
                                     (shape.shared_months ? ", shared months" : "") +
                                     (shape.negatives ? ", negative values" : "") + "), level " +
                                     std::to_string(IDIAG) + ", " + std::to_string(lanes) +
                                     " lanes" + (spill_files ? "" : " without spill files");
            expect_same(run_loop(*group, IDIAG, 0, togo, with_results),
                        run_loop(*group, IDIAG, lanes, togo, with_results, spill_files), what);
        }
    }
}

TEST(SeasonsAtOnce, ALaterSeasonWhoseInputAnEarlierOneChangedIsWorkedOnTheChangedInput) {
    // Seasons 1 and 3 take January; a negative January that season 1 stores as 0 is what season 3
    // is given, not the value as read. Season 2 (February) shares nothing.
    auto group = generated_group(7, {true, false});
    group->NSEAS = 3;
    group->MCZN(1) = 2;
    group->LCZN(1, 1) = 1;
    group->LCZN(1, 2) = 3;
    group->MCZN(2) = 1;
    group->LCZN(2, 1) = 2;
    group->MCZN(3) = 1;
    group->LCZN(3, 1) = 1;
    ASSERT_GE(group->NG, 2);
    group->IDATA(3, 1, 1) = -40;
    group->JCODE(3, 1, 1) = kObserved;

    for (int IDIAG = 0; IDIAG <= 4; ++IDIAG) {
        const auto one = run_loop(*group, IDIAG, 0, togo, true);
        expect_same(one, run_loop(*group, IDIAG, 3, togo, true), "level " + std::to_string(IDIAG));
        // The input of season 3 did change: the value as read is no longer what it is given.
        auto read = std::make_unique<RunTables>(*one.t);
        build_ptchin_as_read(*read, 3, read->PTCHIN());
        EXPECT_FALSE(ptchin_holds(*one.t, 3, std::as_const(*read).PTCHIN()));
        EXPECT_EQ(one.t->IDATA(3, 1, 1), 0);
    }
}

// togo, but seasons stop and values go bad where the test says.
SeasonEngine stopping_engine(int stops, int stops_too, int no_number) {
    return [=](const Season& season, Table2<float> Z, Table1<std::int32_t> JCOUNT, EngineWork& work,
               const Sinks& sinks, SeasonRecord* record) {
        togo(season, Z, JCOUNT, work, sinks, record);
        if (season.ISEAS == stops || season.ISEAS == stops_too) {
            sinks.console << "season " << season.ISEAS << " stops\n";
            throw RunStop("Season " + std::to_string(season.ISEAS) + " stopped the run.");
        }
        if (season.ISEAS == no_number) Z(1, 1) = std::nanf("");
    };
}

TEST(SeasonsAtOnce, TheFirstSeasonThatStopsTheRunDecidesAndNothingLaterIsWritten) {
    auto group = generated_group(11, {true, false});
    group->NSEAS = 8;
    for (int s = 1; s <= 8; ++s) {
        group->MCZN(s) = 2;
        group->LCZN(s, 1) = s;
        group->LCZN(s, 2) = s + 1;
    }
    struct Case {
        int stops, stops_too, no_number;
    };
    // Season 3 stops in the engine (season 6 would too); season 4's engine returns a value that
    // is not a number, which stops the run at the write-back; season 1 stops straight away.
    for (const Case c : {Case{3, 6, 0}, Case{0, 0, 4}, Case{5, 0, 2}, Case{1, 2, 0}}) {
        for (int IDIAG : {0, 1, 3}) {
            const auto engine = stopping_engine(c.stops, c.stops_too, c.no_number);
            const auto one = run_loop(*group, IDIAG, 0, engine, true);
            ASSERT_FALSE(one.stopped.empty());
            expect_same(one, run_loop(*group, IDIAG, 6, engine, true, IDIAG != 3),
                        "stop in season " + std::to_string(c.stops) + "/" +
                            std::to_string(c.no_number) + ", level " + std::to_string(IDIAG));
        }
    }
}

TEST(SeasonsAtOnce, SeasonsAreWorkedAtOnce) {
    // Season 1's engine waits for season 2's to begin: on one lane after the other it would wait
    // in vain (and give up after 20 s).
    auto group = generated_group(3, {false, false});
    std::atomic<bool> second_began{false};
    std::atomic<bool> waited_in_vain{false};
    const SeasonEngine engine = [&](const Season& season, Table2<float> Z,
                                    Table1<std::int32_t> JCOUNT, EngineWork& work,
                                    const Sinks& sinks, SeasonRecord* record) {
        if (season.ISEAS == 2) second_began = true;
        if (season.ISEAS == 1) {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!second_began && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            waited_in_vain = !second_began;
        }
        togo(season, Z, JCOUNT, work, sinks, record);
    };
    const auto many = run_loop(*group, 1, 2, engine, false);
    EXPECT_FALSE(waited_in_vain);
    second_began = true;  // one after the other, season 1 must not wait
    expect_same(run_loop(*group, 1, 0, engine, false), many, "season 1 waiting for season 2");
}

TEST(SeasonLanes, AsManyAsAreUsefulWithinTheCoresTheSeasonsAndTheLimits) {
    struct Case {
        int NSEAS, IDIAG, wanted, cores, lanes;
    } const cases[] = {
        {12, 0, 0, 8, 6},  // two rounds of six
        {12, 0, 0, 5, 4},  // three rounds: four lanes do it as fast as five
        {12, 3, 0, 8, 4}, {12, 0, 1, 8, 1}, {12, 0, 3, 8, 3}, {1, 0, 0, 8, 1},
        {12, 0, 0, 1, 1}, {3, 2, 0, 8, 3},  {7, 0, 0, 8, 4},  {5, 4, 0, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(season_lanes(c.NSEAS, c.IDIAG, c.wanted, c.cores), c.lanes)
            << c.NSEAS << " seasons, level " << c.IDIAG << ", wanted " << c.wanted << ", "
            << c.cores << " cores";
    }
}

}  // namespace
}  // namespace rainex
