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

// The scratch folder with the largest run's input files, made on first use and removed when
// the program ends.
class RunFolder {
public:
    static const std::filesystem::path& path() {
        static RunFolder folder;
        return folder.dir_;
    }
    ~RunFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    RunFolder()
        : dir_(std::filesystem::temp_directory_path() /
               ("rainex-bench-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        write_largest_run(dir_);
    }
    std::filesystem::path dir_;
};

// Runs inside the scratch folder (the gauge list names the data files relative to it).
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& dir) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InFolder() {
        std::error_code ec;
        std::filesystem::current_path(before_, ec);
    }

private:
    std::filesystem::path before_;
};

void BM_largest_run(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const InFolder in_folder(RunFolder::path());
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

}  // namespace
}  // namespace rainex::bench
