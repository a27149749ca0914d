// Benchmark of the error estimates of one full season: the standard error of every estimated
// value and the leave-one-out skill of every gauge, after the infilling of a 2400 by 10 season
// matrix: one with a fifth of its values missing at random, and the first season of the largest
// run (records of different spans, breaks of whole years, scattered missing months), which the
// largest run works twelve times.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "bench/bench_data.h"
#include "driver/run.h"
#include "driver/run_tables.h"
#include "driver/season_loop.h"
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

    // A fifth of the values missing at random.
    InfilledSeason() {
        season_matrix(Table2<float>(ZOR.data(), kRows, kGauges), kRows, kGauges, 0.2, 4242);
        infill();
    }
    // The first season of the largest run, read from its files as a run reads them.
    explicit InfilledSeason(const std::filesystem::path& dir) {
        RunRequest request;
        request.settings.FNAMES = (dir / "GAUGES.LST").string();
        request.folders.data = dir.string();
        std::ostringstream console;
        const std::unique_ptr<RunTables> t = read_given(request, console);
        begin_patching(*t);
        build_ptchin(*t, 1);
        const Table2<const float> in = std::as_const(*t).PTCHIN();
        for (int j = 1; j <= kGauges; ++j)
            for (int r = 1; r <= kRows; ++r) zor_cell(r, j) = in(r, j);
        infill();
    }
    float& zor_cell(int r, int j) { return ZOR[static_cast<std::size_t>(r - 1 + (j - 1) * kRows)]; }
    void infill() {
        for (int k = 1; k <= kMaxMonths; ++k)
            LCZN[static_cast<std::size_t>((k - 1) * kMaxSeasons)] = k;
        LABEL.fill(blank_label());
        std::ostringstream console, printed, plotted;
        const Sinks sinks{console, printed, plotted};
        const Season call{.ZOR = zor(),
                          .NROWS = kRows,
                          .NG = kGauges,
                          .ISEAS = 1,
                          .NMON = kMaxMonths,
                          .IYOFF = 1899,
                          .IDIAG = 0,
                          .LABEL = Table1<const Label>(LABEL.data(), kGauges),
                          .LCZN = Table2<const std::int32_t>(LCZN.data(), kMaxSeasons, kMaxMonths)};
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

// The largest run's input files in a scratch folder, removed when the benchmark ends.
class LargestRunFiles {
public:
    LargestRunFiles()
        : dir_(std::filesystem::temp_directory_path() /
               ("rainex-errors-bench-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        write_largest_run(dir_);
    }
    ~LargestRunFiles() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    LargestRunFiles(const LargestRunFiles&) = delete;
    LargestRunFiles& operator=(const LargestRunFiles&) = delete;
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

std::unique_ptr<InfilledSeason> season_of(int which) {
    if (which == 0) return std::make_unique<InfilledSeason>();
    const LargestRunFiles files;
    return std::make_unique<InfilledSeason>(files.dir());
}

// Argument 0: the season with values missing at random; 1: the largest run's first season.
void BM_standard_errors_full_season(benchmark::State& state) {
    auto s = season_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        estimate_se(s->zor(), s->work.zold(), s->work.stats(), kRows, kGauges,
                    Table2<float>(s->SE.data(), kRows, kGauges), s->se_work);
        benchmark::DoNotOptimize(s->SE.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_standard_errors_full_season)
    ->ArgName("largest_run")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_skill_full_season(benchmark::State& state) {
    auto s = season_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        season_skill(s->zor(), s->work.zold(), s->work.stats(), s->work.a(), kRows, kGauges,
                     Table1<GaugeSkill>(s->SKILL.data(), kGauges));
        benchmark::DoNotOptimize(s->SKILL.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_skill_full_season)
    ->ArgName("largest_run")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rainex::bench
