// Benchmark of the hold-out validation of the real gauge groups kept in tests/data: one masked
// repeat infilled on one thread (what each worker of `rainex validate` does), and the whole
// validation of 5 repeats on 8 workers. scripts/bench also times `rainex validate` as a process
// on 8 cores against its target of a second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "io/sinks.h"
#include "validate/holdout.h"

namespace rainex::bench {
namespace {

const char* const kGroups[] = {"ukpennine", "ukscotland", "ukwales"};

struct Group {
    RunRequest request;
    std::unique_ptr<RunTables> tables;
};

Group read_group(int k) {
    Group g;
    const std::string dir = std::string(RAINEX_GROUP_DATA) + "/" + kGroups[k];
    g.request.settings.FNAMES = dir + "/GAUGES.LST";
    g.request.folders.data = dir;
    NullStream console;
    g.tables = read_given(g.request, console);
    return g;
}

void BM_validate_one_repeat(benchmark::State& state) {
    const Group g = read_group(static_cast<int>(state.range(0)));
    validate::Options o;
    const std::vector<validate::Cell> mask =
        validate::draw_mask(*g.tables, validate::candidates(*g.tables, false), o, 0);
    for (auto _ : state) {
        auto hidden = validate::run_repeat(*g.tables, g.request.settings, mask, 0);
        benchmark::DoNotOptimize(hidden.data());
    }
    state.SetLabel(kGroups[state.range(0)]);
}
BENCHMARK(BM_validate_one_repeat)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Wall time: the repeats run on threads of their own.
void BM_validate_five_repeats_eight_workers(benchmark::State& state) {
    const Group g = read_group(static_cast<int>(state.range(0)));
    validate::Options o;
    o.repeats = 5;
    o.jobs = 8;
    for (auto _ : state) {
        auto hidden = validate::run_validation(*g.tables, g.request.settings, o);
        benchmark::DoNotOptimize(hidden.data());
    }
    state.SetLabel(kGroups[state.range(0)]);
}
BENCHMARK(BM_validate_five_repeats_eight_workers)
    ->DenseRange(0, 2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rainex::bench
