// Nothing is allocated while a season is worked: every call of the season engine after the first
// (and every season of the loop after the first pass) leaves the heap alone. This program
// replaces the global operator new to count allocations, so it is built on its own.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "driver/run_results.h"
#include "driver/run_tables.h"
#include "driver/season_loop.h"
#include "driver/season_workers.h"
#include "engine/engine_work.h"
#include "engine/season_engine.h"
#include "engine/season_record.h"
#include "engine/togo.h"
#include "io/label.h"
#include "io/limits.h"
#include "io/sinks.h"
#include "tests/support/lcg.h"

namespace {

std::atomic<std::size_t> allocations{0};

void* counted(std::size_t size, std::size_t align) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    void* p = nullptr;
    if (align <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else {
        // aligned_alloc wants a multiple of the alignment.
        p = std::aligned_alloc(align, (size + align - 1) / align * align);
    }
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return counted(size, 0); }
void* operator new[](std::size_t size) { return counted(size, 0); }
void* operator new(std::size_t size, std::align_val_t al) {
    return counted(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
    return counted(size, static_cast<std::size_t>(al));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace rainex {
namespace {

template <class Work>
std::size_t allocations_during(Work&& work) {
    const std::size_t before = allocations.load(std::memory_order_relaxed);
    work();
    return allocations.load(std::memory_order_relaxed) - before;
}

// Monthly rainfall of ten gauges that share the region's weather: value of gauge g (1..10) in
// year index y (1..200) and calendar month m (1..12), in whole millimetres.
class Rainfall {
public:
    Rainfall() {
        for (auto& r : regional_) r = 0.2f + 1.6f * uniform();
        for (auto& l : local_) l = 0.7f + 0.6f * uniform();
    }
    float value(int g, int y, int m) const {
        const std::size_t ym = static_cast<std::size_t>((y - 1) * 12 + (m - 1));
        const float scale =
            40.0f + 12.0f * static_cast<float>(g) + 20.0f * static_cast<float>(m % 4);
        return static_cast<float>(static_cast<int>(
            scale * regional_[ym] * local_[ym * 10 + static_cast<std::size_t>(g - 1)]));
    }
    float uniform() { return rng_.uniform(); }

private:
    Lcg rng_{20240601u};
    std::array<float, 200 * 12> regional_{};
    std::array<float, 200 * 12 * 10> local_{};
};

// A full-size season (10 gauges, 200 years of 12 months) with a fifth of its values missing, a
// season table whose first season takes the twelve months and whose second the first three.
struct FullSeason {
    static constexpr int NG = kMaxGauges;
    static constexpr int NYR = kMaxYears;

    FullSeason() {
        Rainfall rain;
        ZOR.fill(kMissing);
        for (int g = 1; g <= NG; ++g) {
            for (int k = 1; k <= 12; ++k) {
                for (int y = 1; y <= NYR; ++y) {
                    const bool missing = rain.uniform() < 0.2f;
                    zor()((k - 1) * NYR + y, g) = missing ? kMissing : rain.value(g, y, k);
                }
            }
            LABEL[static_cast<std::size_t>(g - 1)] = blank_label();
            LABEL[static_cast<std::size_t>(g - 1)][6] = 'G';
            LABEL[static_cast<std::size_t>(g - 1)][7] = static_cast<char>('0' + g % 10);
        }
        for (int k = 1; k <= 12; ++k) lczn()(1, k) = k;
        for (int k = 1; k <= 3; ++k) lczn()(2, k) = k;
    }
    Table2<float> zor() { return {ZOR.data(), kMaxRows, kMaxGauges}; }
    Table2<float> z() { return {Z.data(), kMaxRows, kMaxGauges}; }
    Table2<std::int32_t> lczn() { return {LCZN.data(), kMaxSeasons, kMaxMonths}; }

    // One call of the season engine on the first NMON months of season ISEAS.
    void work(EngineWork& w, int IDIAG, int ISEAS, int NMON, SeasonRecord* record = nullptr) {
        NullStream discard;
        const Sinks sinks{discard, discard, discard};
        const Season season{.ZOR = zor(),
                            .NROWS = NMON * NYR,
                            .NG = NG,
                            .ISEAS = ISEAS,
                            .NMON = NMON,
                            .IYOFF = 1899,
                            .IDIAG = IDIAG,
                            .LABEL = Table1<const Label>(LABEL.data(), NG),
                            .LCZN = lczn()};
        togo(season, z(), Table1<std::int32_t>(JCOUNT.data(), NG), w, sinks, record);
    }

    std::array<float, kMaxRows * kMaxGauges> ZOR{};
    std::array<float, kMaxRows * kMaxGauges> Z{};
    std::array<std::int32_t, kMaxSeasons * kMaxMonths> LCZN{};
    std::array<Label, kMaxGauges> LABEL{};
    std::array<std::int32_t, kMaxGauges> JCOUNT{};
};

TEST(NoAllocation, SeasonEngineAtEveryLevelAfterTheFirstCall) {
    auto season = std::make_unique<FullSeason>();
    auto work = std::make_unique<EngineWork>();
    auto record = std::make_unique<SeasonRecord>();
    season->work(*work, 4, 1, 12);  // the first call may set up the streams and statics
    for (int IDIAG = 0; IDIAG <= 4; ++IDIAG) {
        EXPECT_EQ(allocations_during([&] { season->work(*work, IDIAG, 1, 12); }), 0u)
            << "full season, level " << IDIAG;
        EXPECT_EQ(allocations_during([&] { season->work(*work, IDIAG, 2, 3); }), 0u)
            << "three-month season, level " << IDIAG;
        // Keeping what the season did in its record allocates nothing either.
        EXPECT_EQ(allocations_during([&] { season->work(*work, IDIAG, 1, 12, record.get()); }), 0u)
            << "full season with its record, level " << IDIAG;
    }
}

TEST(NoAllocation, GaugesOutsideTheRegressionAllocateNothingEither) {
    auto season = std::make_unique<FullSeason>();
    auto work = std::make_unique<EngineWork>();
    // Gauge 3 has no value at all, gauge 7 the same value throughout, gauge 9 one value only:
    // each is reported on a warning line and left out of the regression.
    for (int r = 1; r <= kMaxRows; ++r) {
        season->zor()(r, 3) = kMissing;
        if (season->zor()(r, 7) != kMissing) season->zor()(r, 7) = 55.0f;
        season->zor()(r, 9) = r == 17 ? 12.0f : kMissing;
    }
    season->work(*work, 4, 1, 12);
    for (int IDIAG = 0; IDIAG <= 4; ++IDIAG) {
        EXPECT_EQ(allocations_during([&] { season->work(*work, IDIAG, 1, 12); }), 0u)
            << "level " << IDIAG;
    }
}

// The run tables of the largest run: 10 gauges over 200 years, 12 seasons of 12 months, a
// fifth of the months missing.
std::unique_ptr<RunTables> largest_run_tables() {
    auto t = std::make_unique<RunTables>();
    Rainfall rain;
    t->NG = kMaxGauges;
    t->NSEAS = kMaxSeasons;
    for (int s = 1; s <= kMaxSeasons; ++s) {
        t->MCZN(s) = kMaxMonths;
        for (int k = 1; k <= kMaxMonths; ++k) t->LCZN(s, k) = (s - 1 + k - 1) % 12 + 1;
    }
    for (int i = 1; i <= t->NG; ++i) {
        t->LABEL(i) = blank_label();
        t->LABEL(i)[7] = static_cast<char>('0' + i % 10);
        for (int j = 1; j <= kMaxYears; ++j) {
            for (int m = 1; m <= 12; ++m) {
                t->IDATA(j, i, m) = static_cast<std::int32_t>(rain.value(i, j, m));
                t->JCODE(j, i, m) = rain.uniform() < 0.2f ? 'M' : kObserved;
            }
        }
    }
    t->IYMIN = 1;
    t->IYMAX = kMaxYears;
    t->NYR = kMaxYears;
    return t;
}

// The whole season loop of the largest run: 12 seasons of 12 months over 200 years, with the
// printed monthly tables; after one pass over the seasons, a second allocates nothing.
TEST(NoAllocation, SeasonLoopOfTheLargestRun) {
    const auto t = largest_run_tables();
    auto work = std::make_unique<EngineWork>();
    NullStream discard;
    const Sinks sinks{discard, discard, discard};
    auto results = std::make_unique<RunResults>();
    for (int IDIAG : {0, 3}) {
        RunSettings s;
        s.IDIAG = IDIAG;
        season_loop(*t, s, *work, sinks);
        EXPECT_EQ(allocations_during([&] { season_loop(*t, s, *work, sinks); }), 0u)
            << "level " << IDIAG;
        // Keeping the results as data (season records, each month's origin) allocates nothing
        // either, once the records have been made.
        season_loop(*t, s, *work, sinks, togo, results.get());
        EXPECT_EQ(
            allocations_during([&] { season_loop(*t, s, *work, sinks, togo, results.get()); }), 0u)
            << "with results, level " << IDIAG;
        // So does the EM infilling, with its standard errors.
        const SeasonEngine em = MethodEngine{InfillMethod::em};
        season_loop(*t, s, *work, sinks, em, results.get());
        EXPECT_EQ(allocations_during([&] { season_loop(*t, s, *work, sinks, em, results.get()); }),
                  0u)
            << "by EM, level " << IDIAG;
    }
}

// The same with the seasons worked on six lanes at once: the lanes, their threads and their work
// tables are made before the loop, and a second pass over the seasons allocates nothing.
TEST(NoAllocation, SeasonLoopOfTheLargestRunOnSeveralLanes) {
    const auto t = largest_run_tables();
    NullStream discard;
    const Sinks sinks{discard, discard, discard};
    auto results = std::make_unique<RunResults>();
    SeasonWorkers workers(6);
    ASSERT_EQ(workers.lanes(), 6);
    for (int IDIAG : {0, 3}) {
        RunSettings s;
        s.IDIAG = IDIAG;
        season_loop(*t, s, workers, sinks);
        EXPECT_EQ(allocations_during([&] { season_loop(*t, s, workers, sinks); }), 0u)
            << "level " << IDIAG;
        season_loop(*t, s, workers, sinks, togo, results.get());
        EXPECT_EQ(
            allocations_during([&] { season_loop(*t, s, workers, sinks, togo, results.get()); }),
            0u)
            << "with results, level " << IDIAG;
    }
}

// The count itself works: a heap allocation in the measured work is seen.
TEST(NoAllocation, TheCountSeesAnAllocation) {
    void* p = nullptr;
    EXPECT_EQ(allocations_during([&] { p = ::operator new(64); }), 1u);
    ::operator delete(p);
}

}  // namespace
}  // namespace rainex
