// Benchmark of the error estimates of one full season: the standard error of every estimated
// value and the leave-one-out skill of every gauge, after the infilling of a 2400 by 10 season
// matrix with a fifth of it missing (the largest run works twelve such seasons).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <sstream>

#include "bench/bench_data.h"
#include "engine/engine_work.h"
#include "engine/estimate_se.h"
#include "engine/makfil.h"
#include "engine/skill.h"
#include "io/label.h"
#include "io/limits.h"
#include "io/sinks.h"

namespace rainex::bench {
namespace {

constexpr int kRows = kMaxRows;
constexpr int kGauges = kMaxGauges;

struct InfilledSeason {
    std::array<float, kRows * kGauges> ZOR{};
    std::array<float, kRows * kGauges> Z{};
    std::array<float, kRows * kGauges> SE{};
    std::array<std::int32_t, kMaxSeasons * kMaxMonths> LCZN{};
    std::array<Label, kGauges> LABEL{};
    std::array<std::int32_t, kGauges> JCOUNT{};
    std::array<GaugeSkill, kGauges> SKILL{};
    EngineWork work;
    EstimateSeWork se_work;

    InfilledSeason() {
        season_matrix(Table2<float>(ZOR.data(), kRows, kGauges), kRows, kGauges, 0.2, 4242);
        for (int k = 1; k <= kMaxMonths; ++k)
            LCZN[static_cast<std::size_t>((k - 1) * kMaxSeasons)] = k;
        LABEL.fill(blank_label());
        std::ostringstream console, printed, plotted;
        const Sinks sinks{console, printed, plotted};
        const Season call{zor(),
                          kRows,
                          kGauges,
                          1,
                          kMaxMonths,
                          1899,
                          0,
                          Table1<const Label>(LABEL.data(), kGauges),
                          Table2<const std::int32_t>(LCZN.data(), kMaxSeasons, kMaxMonths)};
        const InfillTables tables{Table2<float>(Z.data(), kRows, kGauges),
                                  work.zold(),
                                  work.u(),
                                  work.w(),
                                  work.v(),
                                  work.stats(),
                                  work.beta(),
                                  work.a()};
        makfil(call, tables, 0.001f, 1.0E-5f, Table1<std::int32_t>(JCOUNT.data(), kGauges), sinks);
    }
    Table2<const float> zor() const { return {ZOR.data(), kRows, kGauges}; }
};

void BM_standard_errors_full_season(benchmark::State& state) {
    auto s = std::make_unique<InfilledSeason>();
    for (auto _ : state) {
        estimate_se(s->zor(), s->work.zold(), s->work.stats(), kRows, kGauges,
                    Table2<float>(s->SE.data(), kRows, kGauges), s->se_work);
        benchmark::DoNotOptimize(s->SE.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_standard_errors_full_season)->Unit(benchmark::kMillisecond);

void BM_skill_full_season(benchmark::State& state) {
    auto s = std::make_unique<InfilledSeason>();
    for (auto _ : state) {
        season_skill(s->zor(), s->work.zold(), s->work.stats(), s->work.a(), kRows, kGauges,
                     Table1<GaugeSkill>(s->SKILL.data(), kGauges));
        benchmark::DoNotOptimize(s->SKILL.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_skill_full_season)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rainex::bench
