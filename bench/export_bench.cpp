// Benchmark of the exports: the largest run at level 0 given its settings, as `rainex run` makes
// it, with and without its CSV and JSON files (--csv, --json). The files may add at most 20%.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "bench/bench_data.h"
#include "driver/run.h"
#include "export/exports.h"
#include "io/sinks.h"

namespace rainex::bench {
namespace {

// A scratch folder with the largest run's input files, removed when the benchmark ends.
class ExportFolder {
public:
    ExportFolder()
        : dir_(std::filesystem::temp_directory_path() /
               ("rainex-export-bench-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        write_largest_run(dir_);
    }
    ~ExportFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

void BM_largest_run_exports(benchmark::State& state) {
    const bool exports = state.range(0) != 0;
    const ExportFolder folder;
    RunRequest request;
    request.settings.FNAMES = folder.path("GAUGES.LST");
    request.settings.IDIAG = 0;
    request.folders.data = folder.path("");
    const ExportFiles files{folder.path("largest.csv"), folder.path("largest.json")};
    for (auto _ : state) {
        NullStream console;
        const RunOutcome outcome = run_given(request, console);
        if (outcome.status != 0) {
            state.SkipWithError("the run did not end with \"There you go!\"");
            break;
        }
        if (exports) {
            const ExportedRun run{"largest", {request.settings.FNAMES, "", "", ""}, &outcome};
            if (!write_exports(files, {run}).empty()) {
                state.SkipWithError("the exports could not be written");
                break;
            }
        }
    }
}
BENCHMARK(BM_largest_run_exports)
    ->ArgName("csv_json")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rainex::bench
