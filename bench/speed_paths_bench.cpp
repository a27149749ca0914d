// Benchmarks of the paths chosen for speed beside the ones they stand in for: the radix sort of
// the outlier cut-offs against the Shell sort, and the row kernels on each vector unit this
// machine has (plain SSE2, AVX2, AVX-512) at the largest season's size.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/row_kernels.h"
#include "engine/sort_values.h"
#include "engine/ssort.h"
#include "io/limits.h"

namespace rainex::bench {
namespace {

constexpr int kRows = kMaxRows;
constexpr int kGauges = kMaxGauges;

// Studentized residuals of a full season: about 1900 observed rows.
std::vector<float> residuals() {
    std::mt19937 gen(31);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> v(1900);
    for (auto& x : v) x = normal(gen);
    return v;
}

template <void (*Sort)(Table1<float>, int)>
void sort_bench(benchmark::State& state) {
    const std::vector<float> data = residuals();
    std::vector<float> v(data.size());
    const int n = static_cast<int>(v.size());
    for (auto _ : state) {
        v = data;
        Sort(Table1<float>(v.data(), n), n);
        benchmark::DoNotOptimize(v.data());
    }
}
void BM_sort_1900_shell(benchmark::State& state) { sort_bench<ssort>(state); }
void BM_sort_1900_radix(benchmark::State& state) { sort_bench<sort_values>(state); }
BENCHMARK(BM_sort_1900_shell)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sort_1900_radix)->Unit(benchmark::kMicrosecond);

// One gauge's re-estimate over a full season (a fifth missing), and the leverages' quadratic
// forms over 9 gauges, on the unit given as the argument (0 plain, 1 AVX2, 2 AVX-512).
struct Season {
    std::array<float, kRows * kGauges> z{};
    std::array<float, kRows> zor{};
    std::array<float, kRows> zold{};
    std::array<float, kRows> pending{};
    std::array<float, kGauges * kGauges> a{};
    std::array<float, kGauges> beta{};
    Season() {
        std::mt19937 gen(7);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (auto& x : z) x = normal(gen);
        for (auto& x : zor) x = u(gen) < 0.2f ? -999.0f : 50.0f;
        for (auto& x : a) x = normal(gen);
        for (auto& x : beta) x = normal(gen) * 0.1f;
    }
};

VectorUnit unit_of(benchmark::State& state) { return static_cast<VectorUnit>(state.range(0)); }

void BM_estimate_rows(benchmark::State& state) {
    const VectorUnit unit = unit_of(state);
    if (!has_vector_unit(unit)) {
        state.SkipWithError("this machine lacks the unit");
        return;
    }
    auto s = std::make_unique<Season>();
    for (auto _ : state) {
        estimate_rows(unit, s->z.data(), kRows, kRows, kGauges, 3, s->beta.data(), s->zor.data(),
                      s->zold.data(), true, s->pending.data());
        benchmark::DoNotOptimize(s->z.data());
    }
}
BENCHMARK(BM_estimate_rows)->ArgName("unit")->Arg(0)->Arg(1)->Arg(2);

// A whole pass of the infilling's re-estimates (10 gauges over a full season, a fifth of each
// missing): one gauge after the other down all the rows, as the passes were worked before, and in
// blocks of rows (estimate_pass).
struct Pass {
    std::array<float, kRows * kGauges> z{};
    std::array<float, kRows * kGauges> start{};  // z as it stands before the pass
    std::array<float, kRows * kGauges> zor{};
    std::array<float, kRows * kGauges> zold{};
    std::array<float, kRows * kGauges> pending{};
    std::array<float, kGauges * kGauges> beta{};
    std::array<const float*, kGauges> marks{};
    Pass() {
        std::mt19937 gen(11);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (auto& x : z) x = normal(gen);
        for (auto& x : zor) x = u(gen) < 0.2f ? -999.0f : 50.0f;
        for (auto& x : beta) x = normal(gen) * 0.1f;
        for (int i = 0; i < kGauges; ++i)
            marks[static_cast<std::size_t>(i)] = zor.data() + i * kRows;
        start = z;
    }
};

void BM_estimate_pass_gauge_by_gauge(benchmark::State& state) {
    const VectorUnit unit = unit_of(state);
    if (!has_vector_unit(unit)) {
        state.SkipWithError("this machine lacks the unit");
        return;
    }
    auto s = std::make_unique<Pass>();
    for (auto _ : state) {
        s->z = s->start;  // passes over the same z again and again would shrink it to subnormals
        for (int i = 0; i < kGauges; ++i) {
            estimate_rows(unit, s->z.data(), kRows, kRows, kGauges, i, s->beta.data() + i * kGauges,
                          s->marks[static_cast<std::size_t>(i)], s->zold.data() + i * kRows, true,
                          s->pending.data() + i * kRows);
        }
        benchmark::DoNotOptimize(s->z.data());
    }
}
BENCHMARK(BM_estimate_pass_gauge_by_gauge)->ArgName("unit")->Arg(0)->Arg(1)->Arg(2);

void BM_estimate_pass(benchmark::State& state) {
    const VectorUnit unit = unit_of(state);
    if (!has_vector_unit(unit)) {
        state.SkipWithError("this machine lacks the unit");
        return;
    }
    auto s = std::make_unique<Pass>();
    for (auto _ : state) {
        s->z = s->start;
        estimate_pass(unit, s->z.data(), kRows, kRows, kGauges, s->beta.data(), kGauges,
                      s->marks.data(), s->zold.data(), kRows, true, s->pending.data(), kRows);
        benchmark::DoNotOptimize(s->z.data());
    }
}
BENCHMARK(BM_estimate_pass)->ArgName("unit")->Arg(0)->Arg(1)->Arg(2);

void BM_quadratic_forms(benchmark::State& state) {
    const VectorUnit unit = unit_of(state);
    if (!has_vector_unit(unit)) {
        state.SkipWithError("this machine lacks the unit");
        return;
    }
    auto s = std::make_unique<Season>();
    const std::array<int, kGauges> cols = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    for (auto _ : state) {
        quadratic_forms(unit, s->z.data(), kRows, kRows, cols.data(), 9, s->a.data(),
                        s->pending.data());
        benchmark::DoNotOptimize(s->pending.data());
    }
}
BENCHMARK(BM_quadratic_forms)->ArgName("unit")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace rainex::bench
