// Benchmarks of the kernels at their largest: the decomposition of a full season matrix, one
// infilling of a full season and the fixed-layout writer.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "bench/bench_data.h"
#include "engine/engine_work.h"
#include "engine/makfil.h"
#include "engine/svd.h"
#include "io/fixed_line.h"
#include "io/label.h"
#include "io/limits.h"
#include "io/sinks.h"

namespace rainex::bench {
namespace {

// The sizes are the program's limits, so every kernel runs at its largest case.
constexpr int kRows = kMaxRows;
constexpr int kGauges = kMaxGauges;
constexpr double kMissingFraction = 0.2;

// A full season: 2400 rows (200 years of 12 months) by 10 gauges, a fifth missing.
struct FullSeason {
    std::array<float, kRows * kGauges> ZOR{};
    // Only every kMaxSeasons-th entry, from index 0, is set, to months 1..12; the rest stay 0.
    // Together with ISEAS 1 and NMON 12, this gives one season of all twelve months.
    std::array<std::int32_t, kMaxSeasons * kMaxMonths> LCZN{};
    std::array<Label, kGauges> LABEL{};
    std::array<std::int32_t, kGauges> JCOUNT{};

    FullSeason() {
        // A fixed seed means every benchmark run works on the same matrix.
        season_matrix(zor(), kRows, kGauges, kMissingFraction, 4242);
        for (int k = 1; k <= kMaxMonths; ++k)
            LCZN[static_cast<std::size_t>((k - 1) * kMaxSeasons)] = k;
        for (int g = 0; g < kGauges; ++g) {
            LABEL[static_cast<std::size_t>(g)] = blank_label();
            // Gives each gauge a distinct label: its eighth character is the digit of its index,
            // '0' to '9'.
            LABEL[static_cast<std::size_t>(g)][7] = static_cast<char>('0' + g);
        }
    }
    Table2<float> zor() { return {ZOR.data(), kRows, kGauges}; }
};

// The standardized matrix that the infilling decomposes in its first pass: each gauge in units
// of its standard deviation about its mean, a missing value at 0.
void standardize(Table2<const float> ZOR, Table2<float> Z) {
    for (int j = 1; j <= kGauges; ++j) {
        double sum = 0.0, ssq = 0.0;
        int n = 0;
        for (int r = 1; r <= kRows; ++r) {
            // The -900 threshold catches the -999.0 missing code.
            if (ZOR(r, j) > -900.0f) {
                sum += ZOR(r, j);
                ++n;
            }
        }
        // n is never zero here, because season_matrix keeps at least half of each column. The
        // deviation divides by n, not n - 1.
        const double mean = sum / n;
        for (int r = 1; r <= kRows; ++r) {
            if (ZOR(r, j) > -900.0f) ssq += (ZOR(r, j) - mean) * (ZOR(r, j) - mean);
        }
        const double sd = std::sqrt(ssq / n);
        for (int r = 1; r <= kRows; ++r) {
            // A missing value becomes 0, which is the gauge's mean in standardized units.
            Z(r, j) = ZOR(r, j) > -900.0f ? static_cast<float>((ZOR(r, j) - mean) / sd) : 0.0f;
        }
    }
}

void BM_svd_2400x10(benchmark::State& state) {
    auto season = std::make_unique<FullSeason>();
    // The large arrays and the workspace are allocated on the heap, not in the benchmark's stack
    // frame.
    auto Zdata = std::make_unique<std::array<float, kRows * kGauges>>();
    auto work = std::make_unique<EngineWork>();
    const Table2<float> Z(Zdata->data(), kRows, kGauges);
    // The matrix is standardized once, outside the timed loop; svd reads it as const, so every
    // iteration decomposes the same input.
    standardize(season->zor(), Z);
    std::int32_t IERR = 0;
    for (auto _ : state) {
        svd(Table2<const float>(Z), kRows, kGauges, work->u(), work->w(), work->v(), false, true,
            IERR);
        benchmark::DoNotOptimize(work->W.data());
        benchmark::ClobberMemory();
    }
    // Only the last iteration's IERR is checked, since each call overwrites it.
    if (IERR != 0) state.SkipWithError("the decomposition did not converge");
}
BENCHMARK(BM_svd_2400x10)->Unit(benchmark::kMicrosecond);

void BM_makfil_full_season(benchmark::State& state) {
    auto season = std::make_unique<FullSeason>();
    auto Zdata = std::make_unique<std::array<float, kRows * kGauges>>();
    auto work = std::make_unique<EngineWork>();
    const Table2<float> Z(Zdata->data(), kRows, kGauges);
    NullStream discard;
    // All three sinks discard their text, so formatting costs are counted but no output is kept.
    const Sinks sinks{discard, discard, discard};
    // Each iteration infills again from the unchanged ZOR, overwriting Z, so the work per
    // iteration stays the same.
    for (auto _ : state) {
        const Season call{
            .ZOR = season->zor(),
            .NROWS = kRows,
            .NG = kGauges,
            .ISEAS = 1,
            .NMON = kMaxMonths,
            .IYOFF = 1899,
            .IDIAG = 0,
            .LABEL = Table1<const Label>(season->LABEL.data(), kGauges),
            .LCZN = Table2<const std::int32_t>(season->LCZN.data(), kMaxSeasons, kMaxMonths)};
        const InfillTables tables{Z,         work->zold(),  work->u(),    work->w(),
                                  work->v(), work->stats(), work->beta(), work->a()};
        makfil(call, tables, 0.001f, 1.0E-5f, Table1<std::int32_t>(season->JCOUNT.data(), kGauges),
               sinks);
        benchmark::DoNotOptimize(Zdata->data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_makfil_full_season)->Unit(benchmark::kMillisecond);

// A million numbers as the tables lay them out: lines of ten values, reals with 0 and 2
// decimals and whole numbers, written to a stream that keeps nothing.
constexpr int kNumbers = 1'000'000;
constexpr int kPerLine = 10;

void BM_fixed_line_reals(benchmark::State& state) {
    NullStream out;
    for (auto _ : state) {
        // One line object is cleared and reused for every line, not rebuilt each time.
        FixedLine line;
        float v = -123.456f;
        // n steps by ten, so each iteration writes 100000 lines of ten numbers.
        for (int n = 0; n < kNumbers; n += kPerLine) {
            line.clear();
            line.text("  ");
            for (int k = 0; k < kPerLine; k += 2) {
                line.f(v, 10, 0).f(v * 0.01f, 9, 2);
                v += 7.31f;
                // v rises by 7.31 per pair and wraps above 9000. This mixes negative, small and
                // four-digit values, and the second column (v × 0.01) gets fractional ones.
                if (v > 9000.0f) v = -123.456f;
            }
            out << line;
        }
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(BM_fixed_line_reals)->Unit(benchmark::kMillisecond);

void BM_fixed_line_integers(benchmark::State& state) {
    NullStream out;
    for (auto _ : state) {
        FixedLine line;
        std::int32_t v = 0;
        for (int n = 0; n < kNumbers; n += kPerLine) {
            line.clear();
            // The leading year cycles through 1900..2099 every 200 lines.
            line.i(1900 + (n / kPerLine) % 200, 5);
            for (int k = 0; k < kPerLine; ++k) {
                line.i(v, 7).ch(' ');
                // Stepping by 373 modulo 10000 keeps v within 0..9999 and varies its digit count.
                v = (v + 373) % 10000;
            }
            out << line;
        }
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(BM_fixed_line_integers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rainex::bench
