// Benchmark of `rainex batch`: the same 100 groups, each the largest run the program takes
// (10 gauges, 1900-2099, 12 seasons of 12 months, level 0: patched files written), worked one
// after another on one worker and at once on 2, 4 and 8 workers, in process as the command runs
// them.
// The time is wall time; groups/s is the throughput. With 8 workers on 8 free cores the batch
// should take at most a third of the time of one worker (scripts/bench checks it). Run it
// unpinned: pinned to one core the workers only take turns.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_data.h"
#include "cli/batch.h"

namespace rainex::bench {
namespace {

constexpr int kGroups = 100;

// A scratch folder holding kGroups folders g001 .. g100, each with the largest run's gauge list
// and data files; removed when the benchmark ends.
class BatchFolder {
public:
    BatchFolder()
        : dir_(std::filesystem::temp_directory_path() /
               ("rainex-batch-bench-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir_);
        for (int g = 1; g <= kGroups; ++g) {
            char name[8];
            std::snprintf(name, sizeof name, "g%03d", g);
            const std::filesystem::path group = dir_ / name;
            std::filesystem::create_directories(group);
            write_largest_run(group);
            items_.push_back(group.string());
        }
    }
    ~BatchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    BatchFolder(const BatchFolder&) = delete;
    BatchFolder& operator=(const BatchFolder&) = delete;

    const std::vector<std::string>& items() const { return items_; }

private:
    std::filesystem::path dir_;
    std::vector<std::string> items_;
};

void BM_batch(benchmark::State& state) {
    const int jobs = static_cast<int>(state.range(0));
    const BatchFolder folder;
    const cli::RunOptions options;  // level 0, the whole span, patched files beside the data
    for (auto _ : state) {
        const std::vector<cli::GroupResult> results =
            cli::run_batch(folder.items(), options, "Batch benchmark", jobs);
        if (cli::batch_status(results) != 0) {
            state.SkipWithError("a group did not end with \"There you go!\"");
            break;
        }
    }
    state.counters["groups/s"] =
        benchmark::Counter(static_cast<double>(kGroups) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_batch)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rainex::bench
