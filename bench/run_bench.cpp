// Benchmark of the largest whole run, in process: the dialogue answered from a string, the ten
// data files read from a scratch folder and every output file written there.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "bench/bench_data.h"
#include "driver/run.h"
#include "io/sinks.h"

namespace rainex::bench {
namespace {

// A scratch folder holding the largest run's input files, made as a benchmark begins (outside
// its timed loop) and removed when it ends; while it lives it is the working folder, since the
// gauge list names the data files relative to it.
class RunFolder {
public:
    RunFolder()
        : dir_(std::filesystem::temp_directory_path() /
               ("rainex-bench-" + std::to_string(::getpid()))),
          before_(std::filesystem::current_path()) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        write_largest_run(dir_);
        std::filesystem::current_path(dir_);
    }
    ~RunFolder() {
        std::error_code ec;
        std::filesystem::current_path(before_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

private:
    std::filesystem::path dir_;
    std::filesystem::path before_;
};

void BM_largest_run(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const RunFolder folder;
    const std::string text = answers(level);
    for (auto _ : state) {
        std::istringstream in(text);
        NullStream console;
        const int status = run(in, console);
        if (status != 0) {
            state.SkipWithError("the run did not end with \"There you go!\"");
            break;
        }
    }
}
BENCHMARK(BM_largest_run)->ArgName("level")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

// The largest run at level 0 as `rainex run` gives it, on one thread, by the regression (em:0)
// and by EM on square roots (em:1); the aim is EM at most 1.5 times the regression's time.
void BM_largest_run_method(benchmark::State& state) {
    const RunFolder folder;
    RunRequest request;
    request.settings.FNAMES = "GAUGES.LST";
    request.settings.IDIAG = 0;
    request.settings.method = state.range(0) != 0 ? InfillMethod::em : InfillMethod::regression;
    request.folders.data = ".";
    request.keep_se = false;
    request.season_threads = 1;
    for (auto _ : state) {
        NullStream console;
        const RunOutcome outcome = run_given(request, console);
        if (outcome.status != 0) {
            state.SkipWithError("the run did not end with \"There you go!\"");
            break;
        }
    }
}
BENCHMARK(BM_largest_run_method)->ArgName("em")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rainex::bench
