// Benchmark of the CSV import's reading: a generated long CSV of ten stations over 200 years
// (24000 rows), each row with a notes column of a given width, so that the file runs from about
// 1 MB to 100 MB. The time per byte stays the same (complexity O(N) in the bytes): rows are taken
// as they are read and a station is found in a hash table, and memory holds one row at a time
// beside the stations' months.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "import/csv_import.h"

namespace rainex::bench {
namespace {

std::string generated_csv(std::size_t note_width) {
    const std::string note(note_width, 'n');
    std::string text = "station,year,month,value,code,notes\n";
    for (int s = 0; s < 10; ++s)
        for (int y = 1801; y <= 2000; ++y)
            for (int m = 1; m <= 12; ++m)
                text += "Station " + std::to_string(s) + "," + std::to_string(y) + "," +
                        std::to_string(m) + "," + std::to_string((y * 7 + m * 13 + s) % 300) +
                        ".4e0,," + note + "\n";
    return text;
}

void BM_import_read_csv(benchmark::State& state) {
    const std::string text = generated_csv(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::istringstream in(text);
        StationRecords records;
        read_csv(in, "generated.csv", records);
        benchmark::DoNotOptimize(records.stations().size());
    }
    state.SetComplexityN(static_cast<std::int64_t>(text.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_import_read_csv)
    ->Arg(16)
    ->Arg(256)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace rainex::bench
