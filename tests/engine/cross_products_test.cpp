// Every vector path of the cross products that this machine has must give the bits of the sums
// written out row by row: eight partial sums, row r into sum r mod 8, added in the fixed order.
#include "engine/cross_products.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace rainex {
namespace {

// Reference sum of x[r]*y[r] over rows 0..rows-1, each product formed in double. Row r feeds
// partial sum r mod 8, so with 9 rows, rows 0 and 8 both land in part[0]. The eight parts are then
// joined in one fixed tree. With 0 rows every part stays +0.0 and the result is +0.0.
double written_out(const std::vector<float>& x, const std::vector<float>& y, int rows) {
    double part[8] = {};
    for (int r = 0; r < rows; ++r) {
        const auto u = static_cast<std::size_t>(r % 8);
        part[u] += static_cast<double>(x[static_cast<std::size_t>(r)]) *
                   static_cast<double>(y[static_cast<std::size_t>(r)]);
    }
    // The grouping ((0+1)+(2+3))+((4+5)+(6+7)) fixes the rounding. Regrouping would change low
    // bits and fail the exact comparisons below.
    return ((part[0] + part[1]) + (part[2] + part[3])) +
           ((part[4] + part[5]) + (part[6] + part[7]));
}

// A column of normal values with sd 1.5. About one value in twenty is swapped for an edge value: a
// signed zero, the smallest denormal, one near float's maximum, or a tiny negative. 3.0e38 squared
// is about 9e76, which overflows float but is finite in double.
std::vector<float> column(std::mt19937& gen, int rows) {
    std::normal_distribution<float> normal(0.0f, 1.5f);
    std::uniform_int_distribution<int> pick(0, 99);
    const float odd[] = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 3.0e38f, -1.0e-30f};
    std::vector<float> v(static_cast<std::size_t>(rows));
    for (auto& x : v) {
        x = normal(gen);
        // The first draw below 5 happens 5 times in 100; a second draw mod 5 picks which edge
        // value.
        if (pick(gen) < 5) x = odd[static_cast<std::size_t>(pick(gen)) % 5];
    }
    return v;
}

TEST(CrossProducts, EveryPathGivesTheBitsOfTheSumsWrittenOut) {
    // A fixed seed keeps each failing case reproducible.
    std::mt19937 gen(2718);
    int paths = 0;
    // Units this machine lacks are skipped; paths counts those actually run.
    for (VectorUnit unit : {VectorUnit::plain, VectorUnit::avx2, VectorUnit::avx512}) {
        if (!has_vector_unit(unit)) continue;
        ++paths;
        // Row counts sit around the 8-way split: none, fewer than 8, exactly 8, one past, several
        // blocks, and a large count that is not a multiple of 8.
        for (int rows : {0, 1, 7, 8, 9, 23, 64, 2399}) {
            for (int n : {1, 2, 5, 10}) {
                std::vector<std::vector<float>> zc, oc;
                // These arrays hold at most 10 columns, so n stays at or below 10. zz and oo hold
                // 10*10 results.
                const float* z[10];
                const float* o[10];
                for (int a = 0; a < n; ++a) {
                    zc.push_back(column(gen, rows));
                    oc.push_back(column(gen, rows));
                }
                for (int a = 0; a < n; ++a) {
                    z[a] = zc[static_cast<std::size_t>(a)].data();
                    o[a] = oc[static_cast<std::size_t>(a)].data();
                }
                // Results are n by n by columns, with pair (a, b) at a + b*n. Only the lower
                // triangle b <= a is checked.
                double zz[100], oo[100];
                cross_products(unit, z, o, n, rows, zz, oo);
                for (int a = 0; a < n; ++a) {
                    for (int b = 0; b <= a; ++b) {
                        const auto ua = static_cast<std::size_t>(a);
                        const auto ub = static_cast<std::size_t>(b);
                        const double want_z = written_out(zc[ua], zc[ub], rows);
                        const double want_o = written_out(oc[ua], oc[ub], rows);
                        // Comparing bit patterns makes -0.0 against +0.0, or one rounding step,
                        // count as a failure.
                        EXPECT_EQ(std::bit_cast<std::uint64_t>(zz[a + b * n]),
                                  std::bit_cast<std::uint64_t>(want_z))
                            << "unit " << static_cast<int>(unit) << ", " << rows << " rows, " << n
                            << " columns, pair " << a << "," << b;
                        EXPECT_EQ(std::bit_cast<std::uint64_t>(oo[a + b * n]),
                                  std::bit_cast<std::uint64_t>(want_o));
                    }
                }
            }
        }
    }
    // Fails if no unit at all was available to test.
    EXPECT_GE(paths, 1);
}

// The cross products of a set's observed values in rows taken in no order, for every count of
// observed gauges, on every path: the bits of the products summed row by row.
TEST(CrossProducts, CrossProductsOfASetOnEveryPath) {
    std::mt19937 gen(1414);
    // With 30 rows stepped down by 3, the set takes rows 30, 27, ..., 3: ten rows, listed in
    // descending order.
    constexpr int kRows = 30;
    for (VectorUnit unit : {VectorUnit::plain, VectorUnit::avx2, VectorUnit::avx512}) {
        if (!has_vector_unit(unit)) continue;
        for (int q = 1; q <= 10; ++q) {
            std::vector<std::vector<float>> zc;
            const float* z[10];
            for (int k = 0; k < q; ++k) zc.push_back(column(gen, kRows));
            for (int k = 0; k < q; ++k) z[k] = zc[static_cast<std::size_t>(k)].data();
            std::vector<std::int16_t> rows;
            for (int r = kRows; r >= 1; r -= 3) rows.push_back(static_cast<std::int16_t>(r));
            double T[100];
            // Row numbers are 1-based int16 values, hence row - 1 below. T is a full q by q matrix
            // with (k, l) at k + l*q.
            set_cross_products(unit, q, z, rows.data(), static_cast<int>(rows.size()), T);
            for (int l = 0; l < q; ++l) {
                for (int k = 0; k < q; ++k) {
                    double want = 0.0;
                    for (const std::int16_t row : rows) {
                        const auto r = static_cast<std::size_t>(row - 1);
                        // The reference sums the rows one at a time in list order, with no 8-way
                        // split.
                        want += static_cast<double>(z[k][r]) * static_cast<double>(z[l][r]);
                    }
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(T[k + l * q]),
                              std::bit_cast<std::uint64_t>(want))
                        << "unit " << static_cast<int>(unit) << ", q " << q << ", (" << k << ", "
                        << l << ")";
                }
            }
        }
    }
}

// The expected cross products of a set, for every count of observed and estimated gauges, on
// every path: the bits of the sums written out one estimated gauge at a time.
TEST(CrossProducts, ExpectedCrossProductsOfASetOnEveryPath) {
    std::mt19937 gen(1618);
    std::normal_distribution<double> normal(0.0, 3.0);
    for (VectorUnit unit : {VectorUnit::plain, VectorUnit::avx2, VectorUnit::avx512}) {
        if (!has_vector_unit(unit)) continue;
        // q starts at 0: then TB has no entries and every BTB entry must be +0.0. q + m stays
        // within 10, the array bound.
        for (int q = 0; q <= 9; ++q) {
            for (int m = 1; q + m <= 10; ++m) {
                double T[100], B[100];
                // T and B are random and T is not symmetric; only the first q*q and q*m entries
                // are read.
                for (double& t : T) t = normal(gen);
                for (double& b : B) b = normal(gen);
                double TB[100], BTB[100];
                // TB = T B, q by m at k + e*q. BTB = B transposed times T B, m by m at e + f*m.
                expected_cross_products(unit, q, m, T, B, TB, BTB);
                for (int e = 0; e < m; ++e) {
                    for (int k = 0; k < q; ++k) {
                        double want = 0.0;
                        for (int l = 0; l < q; ++l) want += T[k + l * q] * B[l + e * q];
                        EXPECT_EQ(std::bit_cast<std::uint64_t>(TB[k + e * q]),
                                  std::bit_cast<std::uint64_t>(want))
                            << "unit " << static_cast<int>(unit) << ", q " << q << ", m " << m;
                    }
                }
                for (int e = 0; e < m; ++e) {
                    for (int f = 0; f <= e; ++f) {
                        double want = 0.0;
                        for (int k = 0; k < q; ++k) {
                            double tb = 0.0;
                            // tb is rebuilt for each (e, f) in l order, so each BTB entry is
                            // checked against this exact order of additions.
                            for (int l = 0; l < q; ++l) tb += T[k + l * q] * B[l + f * q];
                            want += B[k + e * q] * tb;
                        }
                        EXPECT_EQ(std::bit_cast<std::uint64_t>(BTB[e + f * m]),
                                  std::bit_cast<std::uint64_t>(want))
                            << "unit " << static_cast<int>(unit) << ", q " << q << ", m " << m;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace rainex
