// Benchmark of the report: the largest run given its settings (as `rainex run` does), without and
// with its page made and written, and its page alone at diagnostics levels 0, 1 and 2 (1 and 2
// add the seasons' tables of flagged values and the suspects). The page's size is reported as a
// counter; the report may add at most half to the run's time, and the page of the largest run may
// be at most 2.5 MB at any of those levels: a larger page fails the benchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "bench/bench_data.h"
#include "cli/run_options.h"
#include "driver/run.h"
#include "io/sinks.h"
#include "report/page.h"

namespace rainex::bench {
namespace {

constexpr std::size_t kMostPageBytes = 2'500'000;

// False, with the benchmark failed, when the page is larger than the page of the largest run may
// be.
bool page_size_kept(benchmark::State& state, std::size_t bytes) {
    if (bytes <= kMostPageBytes) return true;
    const std::string why = "the page of the largest run takes " + std::to_string(bytes) +
                            " bytes, more than " + std::to_string(kMostPageBytes);
    state.SkipWithError(why.c_str());
    return false;
}

void BM_largest_run_report(benchmark::State& state) {
    const bool with_report = state.range(0) != 0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("rainex-report-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    write_largest_run(dir);
    const std::string gauges = (dir / "GAUGES.LST").string();
    const std::string page_path = (dir / "report.html").string();
    std::size_t bytes = 0;
    for (auto _ : state) {
        RunRequest request = cli::run_request(gauges, cli::RunOptions{}, "bench");
        request.keep_fit = with_report;
        NullStream console;
        const RunOutcome outcome = run_given(request, console);
        if (outcome.status != 0) {
            state.SkipWithError("the run did not end with \"There you go!\"");
            break;
        }
        if (with_report) {
            const std::string page = report::report_page(outcome, {gauges, "bench"});
            bytes = page.size();
            if (!page_size_kept(state, bytes)) break;
            std::string why;
            if (!report::write_page(page_path, page, why)) {
                state.SkipWithError(why.c_str());
                break;
            }
        }
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_largest_run_report)->ArgName("report")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The page alone: the largest run's page made from its finished run at the diagnostics level
// given, not written.
void BM_largest_run_page(benchmark::State& state) {
    cli::RunOptions options;
    options.level = static_cast<int>(state.range(0));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("rainex-page-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    write_largest_run(dir);
    const std::string gauges = (dir / "GAUGES.LST").string();
    RunRequest request = cli::run_request(gauges, options, "bench");
    request.keep_fit = true;
    NullStream console;
    const RunOutcome outcome = run_given(request, console);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (outcome.status != 0) {
        state.SkipWithError("the run did not end with \"There you go!\"");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string page = report::report_page(outcome, {gauges, "bench"});
        bytes = page.size();
        benchmark::DoNotOptimize(page.data());
        if (!page_size_kept(state, bytes)) break;
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_largest_run_page)
    ->ArgName("level")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rainex::bench
