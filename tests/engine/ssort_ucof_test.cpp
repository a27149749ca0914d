#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "engine/ssort.h"
#include "engine/ucof.h"

namespace rainex {
namespace {

constexpr float kSentinel = -12345.5f;

// Sorts the first values.size() elements of a vector declared two longer, and checks the result
// against std::sort and that the spare elements were not touched.
void expect_sorted_like_std(std::vector<float> values) {
    const int N = int(values.size());
    std::vector<float> want = values;
    std::sort(want.begin(), want.end());
    values.push_back(kSentinel);
    values.push_back(kSentinel);
    ssort(Table1<float>(values.data(), N + 2), N);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), values.begin())) << "N = " << N;
    EXPECT_EQ(values[std::size_t(N)], kSentinel);
    EXPECT_EQ(values[std::size_t(N + 1)], kSentinel);
}

TEST(Ssort, SortsEveryPermutationOfUpToEightValues) {
    // Every arrangement, so that each way the left walks can stop is met.
    for (int N = 0; N <= 8; ++N) {
        std::vector<float> p(static_cast<std::size_t>(N));
        std::iota(p.begin(), p.end(), 1.0f);
        do {
            expect_sorted_like_std(p);
            if (HasFailure()) return;
        } while (std::next_permutation(p.begin(), p.end()));
    }
}

TEST(Ssort, SortsRandomValuesAsStdSortDoes) {
    std::mt19937 gen(2024);
    std::normal_distribution<float> normal(0.0f, 50.0f);
    std::uniform_int_distribution<int> few(0, 4);
    const int sizes[] = {2, 3, 10, 21, 100, 255, 256, 257, 1000, 2047, 2048, 2049, 2400};
    for (int N : sizes) {
        std::vector<float> spread(static_cast<std::size_t>(N));
        std::vector<float> repeated(static_cast<std::size_t>(N));
        for (auto& x : spread) x = normal(gen);
        for (auto& x : repeated) x = float(few(gen));
        expect_sorted_like_std(spread);
        expect_sorted_like_std(repeated);
    }
}

TEST(Ssort, SortsOrderedReversedAndConstantVectorsOfEveryLengthAroundAPowerOfTwo) {
    // The first gap comes from a float logarithm: lengths at and beside each power of two check
    // that it is right, or at least that the vector still ends fully sorted.
    std::vector<int> lengths;
    for (int N = 1; N <= 70; ++N) lengths.push_back(N);
    for (int p = 128; p <= 4096; p *= 2) {
        lengths.insert(lengths.end(), {p - 1, p, p + 1});
    }
    for (int N : lengths) {
        std::vector<float> up(static_cast<std::size_t>(N));
        std::iota(up.begin(), up.end(), -3.0f);
        std::vector<float> down(up.rbegin(), up.rend());
        // The smallest value last: it has to walk all the way to position 1.
        std::vector<float> smallest_last = up;
        std::rotate(smallest_last.begin(), smallest_last.begin() + 1, smallest_last.end());
        expect_sorted_like_std(up);
        expect_sorted_like_std(down);
        expect_sorted_like_std(smallest_last);
        expect_sorted_like_std(std::vector<float>(std::size_t(N), 2.5f));
        if (HasFailure()) return;
    }
}

struct Fences {
    float XLO, XHI;
    std::int32_t NOUT;
};

Fences fences(const std::vector<float>& x) {
    Fences f{0.0f, 0.0f, -1};
    ucof(Table1<const float>(x.data(), int(x.size())), int(x.size()), f.XLO, f.XHI, f.NOUT);
    return f;
}

std::vector<float> one_to_twenty_then(float last) {
    std::vector<float> x(20);
    std::iota(x.begin(), x.end(), 1.0f);
    x.push_back(last);
    return x;
}

TEST(Ucof, WorkedExample) {
    // Quartiles 5.5 and 16.5, spread 11.
    const std::vector<float> x = one_to_twenty_then(1000.0f);
    const std::vector<float> before = x;
    const Fences f = fences(x);
    EXPECT_EQ(f.XLO, -27.5f);
    EXPECT_EQ(f.XHI, 49.5f);
    EXPECT_EQ(f.NOUT, 1);
    EXPECT_EQ(x, before);
}

TEST(Ucof, QuartilesComeFromTheMiddlePositionsOfEachHalf) {
    // x(i) = i * i, so that every position gives a different value and each pair of fences
    // names the positions the quartiles were taken from. The fences are worked by hand:
    // ql - 3 (qu - ql) and qu + 3 (qu - ql).
    struct Case {
        int N;
        float XLO, XHI;
    };
    const Case cases[] = {
        {2, -8.0f, 13.0f},           // ql = x1 = 1, qu = x2 = 4
        {3, -23.0f, 33.0f},          // ql = x1 = 1, qu = x3 = 9 (x2 in neither half)
        {4, -27.5f, 42.5f},          // ql = (x1 + x2) / 2 = 2.5, qu = (x3 + x4) / 2 = 12.5
        {5, -51.5f, 74.5f},          // ql = (x1 + x2) / 2 = 2.5, qu = (x4 + x5) / 2 = 20.5
        {10, -156.0f, 229.0f},       // ql = x3 = 9, qu = x8 = 64
        {11, -207.0f, 297.0f},       // ql = x3 = 9, qu = x9 = 81
        {21, -695.5f, 998.5f},       // ql = (x5 + x6) / 2 = 30.5, qu = (x16 + x17) / 2 = 272.5
        {100, -14499.5f, 20850.5f},  // ql = (x25 + x26) / 2 = 650.5, qu = (x75 + x76) / 2 = 5700.5
    };
    for (const Case& c : cases) {
        std::vector<float> x(static_cast<std::size_t>(c.N));
        for (int i = 1; i <= c.N; ++i) x[std::size_t(i - 1)] = float(i * i);
        const Fences f = fences(x);
        EXPECT_EQ(f.XLO, c.XLO) << "N = " << c.N;
        EXPECT_EQ(f.XHI, c.XHI) << "N = " << c.N;
        EXPECT_EQ(f.NOUT, 0) << "N = " << c.N;
    }
}

TEST(Ucof, ValuesOnAFenceAreInside) {
    // Changing the first and last of 21 values leaves the quartiles, so the fences stay at
    // -27.5 and 49.5.
    std::vector<float> on = one_to_twenty_then(49.5f);
    on[0] = -27.5f;
    EXPECT_EQ(fences(on).NOUT, 0);

    std::vector<float> beyond = one_to_twenty_then(49.50001f);
    beyond[0] = -27.50001f;
    const Fences f = fences(beyond);
    EXPECT_EQ(f.XLO, -27.5f);
    EXPECT_EQ(f.XHI, 49.5f);
    EXPECT_EQ(f.NOUT, 2);
}

TEST(Ucof, EqualValuesFlagNothing) {
    for (int N : {2, 3, 7, 50}) {
        const Fences f = fences(std::vector<float>(std::size_t(N), 3.25f));
        EXPECT_EQ(f.XLO, 3.25f);
        EXPECT_EQ(f.XHI, 3.25f);
        EXPECT_EQ(f.NOUT, 0);
    }
}

TEST(Ucof, FewerThanTwoValuesFlagNothing) {
    const Fences one = fences({-4.0f});
    EXPECT_EQ(one.XLO, -4.0f);
    EXPECT_EQ(one.XHI, -4.0f);
    EXPECT_EQ(one.NOUT, 0);

    float dummy = 1.0f;
    Fences none{0.0f, 0.0f, -1};
    ucof(Table1<const float>(&dummy, 1), 0, none.XLO, none.XHI, none.NOUT);
    EXPECT_EQ(none.NOUT, 0);
    EXPECT_EQ(none.XLO, -std::numeric_limits<float>::max());
    EXPECT_EQ(none.XHI, std::numeric_limits<float>::max());
}

}  // namespace
}  // namespace rainex
