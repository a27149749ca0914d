#include "engine/sort_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine/ssort.h"
#include "engine/ucof.h"

namespace rainex {
namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Sorts a copy with each sort and checks that the two vectors hold the same bits in every place,
// except that a zero may stand where the other holds a zero of the other sign; and that the
// cut-offs of both are the same values with the same count outside.
void expect_as_ssort(const std::vector<float>& values) {
    const int N = static_cast<int>(values.size());
    std::vector<float> shell = values;
    std::vector<float> radix = values;
    radix.push_back(-7.25f);  // a spare element, not to be touched
    ssort(Table1<float>(shell.data(), N), N);
    sort_values(Table1<float>(radix.data(), N + 1), N);
    ASSERT_EQ(bits(radix.back()), bits(-7.25f));
    for (int i = 0; i < N; ++i) {
        const float s = shell[static_cast<std::size_t>(i)];
        const float r = radix[static_cast<std::size_t>(i)];
        if (s == 0.0f && r == 0.0f) continue;
        ASSERT_EQ(bits(s), bits(r)) << "position " << i + 1 << " of " << N;
    }
    if (N >= 2) {
        float lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
        std::int32_t out1 = 0, out2 = 0;
        ucof(Table1<const float>(shell.data(), N), N, lo1, hi1, out1);
        ucof(Table1<const float>(radix.data(), N), N, lo2, hi2, out2);
        EXPECT_TRUE(lo1 == lo2 || (std::isnan(lo1) && std::isnan(lo2)));
        EXPECT_TRUE(hi1 == hi2 || (std::isnan(hi1) && std::isnan(hi2)));
        EXPECT_EQ(out1, out2);
    }
}

TEST(SortValues, GivesTheVectorOfTheShellSort) {
    std::mt19937 gen(19);
    std::normal_distribution<float> normal(0.0f, 3.0f);
    std::uniform_int_distribution<int> pick(0, 9);
    const float inf = std::numeric_limits<float>::infinity();
    const float special[] = {0.0f,
                             -0.0f,
                             1.0f,
                             -1.0f,
                             inf,
                             -inf,
                             std::numeric_limits<float>::denorm_min(),
                             -std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max()};
    for (int N : {0, 1, 2, 3, 7, 64, 255, 256, 257, 1000, 2047, 2400}) {
        std::vector<float> spread(static_cast<std::size_t>(N));
        std::vector<float> zeros(static_cast<std::size_t>(N));  // many zeros of both signs
        std::vector<float> mixed(static_cast<std::size_t>(N));
        for (int i = 0; i < N; ++i) {
            const auto at = static_cast<std::size_t>(i);
            spread[at] = normal(gen);
            zeros[at] = pick(gen) < 5 ? (pick(gen) < 5 ? 0.0f : -0.0f) : std::round(normal(gen));
            mixed[at] = pick(gen) < 3 ? special[pick(gen)] : normal(gen);
        }
        expect_as_ssort(spread);
        expect_as_ssort(zeros);
        expect_as_ssort(mixed);
        std::vector<float> descending = spread;
        std::sort(descending.begin(), descending.end(), [](float x, float y) { return x > y; });
        expect_as_ssort(descending);
    }
}

TEST(SortValues, ZerosOfBothSignsLeaveTheSameFences) {
    // r* of exactly fitted rows: zeros of both signs around the quartiles.
    std::vector<float> v = {-0.0f, 0.0f, -0.0f, 0.0f, 0.0f, -0.0f, 2.5f, -1.5f, 0.0f, -0.0f};
    expect_as_ssort(v);
    std::vector<float> all_zero = {0.0f, -0.0f, -0.0f, 0.0f, -0.0f};
    expect_as_ssort(all_zero);
}

TEST(SortValues, FallsBackToTheShellSortWithANaN) {
    std::vector<float> v = {3.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 2.0f, -4.0f};
    std::vector<float> shell = v;
    ssort(Table1<float>(shell.data(), 5), 5);
    sort_values(Table1<float>(v.data(), 5), 5);
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(bits(v[i]), bits(shell[i])) << i;
}

}  // namespace
}  // namespace rainex
