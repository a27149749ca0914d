#include "engine/svd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "io/run_stop.h"

namespace rainex {
namespace {

// A decomposition together with the storage it was made in. The tables are declared larger than
// the matrix (rows and columns to spare) so that writes outside the matrix show up as changed
// sentinels.
struct Decomposition {
    int M, N, NMA, NMU, NMV;
    std::vector<float> A, U, W, V;
    std::int32_t IERR = -1;

    float& a(int i, int j) { return A[std::size_t(i - 1 + (j - 1) * NMA)]; }
    float u(int i, int j) const { return U[std::size_t(i - 1 + (j - 1) * NMU)]; }
    float v(int i, int j) const { return V[std::size_t(i - 1 + (j - 1) * NMV)]; }
    float w(int k) const { return W[std::size_t(k - 1)]; }
};

constexpr float kSentinel = 7.25f;

Decomposition make(int M, int N, int spare = 2) {
    Decomposition d{M, N, M + spare, M + spare, N + spare, {}, {}, {}, {}};
    d.A.assign(std::size_t(d.NMA * d.NMV), kSentinel);
    d.U.assign(std::size_t(d.NMU * d.NMV), kSentinel);
    d.W.assign(std::size_t(d.NMV), kSentinel);
    d.V.assign(std::size_t(d.NMV * d.NMV), kSentinel);
    for (int j = 1; j <= N; ++j) {
        for (int i = 1; i <= M; ++i) d.a(i, j) = 0.0f;
    }
    return d;
}

Decomposition random_matrix(int M, int N, unsigned seed) {
    Decomposition d = make(M, N);
    std::mt19937 gen(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (int j = 1; j <= N; ++j) {
        for (int i = 1; i <= M; ++i) d.a(i, j) = normal(gen);
    }
    return d;
}

void run(Decomposition& d, bool wantu, bool wantv) {
    svd(Table2<const float>(d.A.data(), d.NMA, d.NMV), d.M, d.N,
        Table2<float>(d.U.data(), d.NMU, d.NMV), Table1<float>(d.W.data(), d.NMV),
        Table2<float>(d.V.data(), d.NMV, d.NMV), wantu, wantv, d.IERR);
}

double largest(const Decomposition& d) {
    double m = 0.0;
    for (int k = 1; k <= d.N; ++k) m = std::max(m, double(d.w(k)));
    return m;
}

// Largest deviation of the columns 1..N of a table from orthonormality, in double.
template <class Get>
double orthonormality_error(int rows, int N, Get get) {
    double worst = 0.0;
    for (int p = 1; p <= N; ++p) {
        for (int q = p; q <= N; ++q) {
            double dot = 0.0;
            for (int i = 1; i <= rows; ++i) dot += double(get(i, p)) * double(get(i, q));
            worst = std::max(worst, std::fabs(dot - (p == q ? 1.0 : 0.0)));
        }
    }
    return worst;
}

// Largest |A - U diag(W) V^T|, relative to the largest singular value.
double reconstruction_error(Decomposition& d) {
    double worst = 0.0;
    for (int i = 1; i <= d.M; ++i) {
        for (int j = 1; j <= d.N; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= d.N; ++k) sum += double(d.u(i, k)) * d.w(k) * d.v(j, k);
            worst = std::max(worst, std::fabs(sum - d.a(i, j)));
        }
    }
    return worst / std::max(largest(d), 1.0e-30);
}

// Without U, the right vectors must still satisfy |A v(k)| = W(k) with A v(k) orthogonal to
// A v(m): check A^T A v(k) = W(k)^2 v(k) through the products A v(k), relative to W(1..N) max.
double right_vector_error(Decomposition& d) {
    const double top = std::max(largest(d), 1.0e-30);
    std::vector<double> av(std::size_t(d.M * d.N));
    for (int k = 1; k <= d.N; ++k) {
        for (int i = 1; i <= d.M; ++i) {
            double sum = 0.0;
            for (int j = 1; j <= d.N; ++j) sum += double(d.a(i, j)) * d.v(j, k);
            av[std::size_t(i - 1 + (k - 1) * d.M)] = sum;
        }
    }
    double worst = 0.0;
    for (int p = 1; p <= d.N; ++p) {
        for (int q = p; q <= d.N; ++q) {
            double dot = 0.0;
            for (int i = 1; i <= d.M; ++i) {
                dot +=
                    av[std::size_t(i - 1 + (p - 1) * d.M)] * av[std::size_t(i - 1 + (q - 1) * d.M)];
            }
            const double want = p == q ? double(d.w(p)) * d.w(p) : 0.0;
            worst = std::max(worst, std::fabs(dot - want) / (top * top));
        }
    }
    return worst;
}

// True when every element outside rows 1..rows, columns 1..cols still holds the sentinel.
bool untouched(const std::vector<float>& t, int ld, int rows, int cols) {
    const int all_cols = int(t.size()) / ld;
    for (int j = 1; j <= all_cols; ++j) {
        for (int i = 1; i <= ld; ++i) {
            const bool inside = i <= rows && j <= cols;
            if (!inside && t[std::size_t(i - 1 + (j - 1) * ld)] != kSentinel) return false;
        }
    }
    return true;
}

// Float precision: about 80 float epsilons, some ten times the largest error seen on these shapes.
constexpr double kTol = 1.0e-5;

struct Shape {
    int M, N;
};

TEST(Svd, DecomposesRandomMatricesOfEveryShape) {
    const Shape shapes[] = {{1, 1},  {2, 2},   {3, 1},   {5, 2},     {4, 4}, {10, 10},
                            {12, 7}, {60, 10}, {365, 9}, {2400, 10}, {2, 5}, {1, 3}};
    unsigned seed = 11;
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(testing::Message() << sh.M << " by " << sh.N);
        Decomposition d = random_matrix(sh.M, sh.N, seed++);
        const std::vector<float> a_before = d.A;
        run(d, true, true);
        EXPECT_EQ(d.IERR, 0);
        EXPECT_EQ(d.A, a_before);
        for (int k = 1; k <= d.N; ++k) EXPECT_GE(d.w(k), 0.0f);
        EXPECT_LT(reconstruction_error(d), kTol);
        EXPECT_LT(orthonormality_error(d.N, d.N, [&](int i, int k) { return d.v(i, k); }), kTol);
        if (sh.M >= sh.N) {
            EXPECT_LT(orthonormality_error(d.M, d.N, [&](int i, int k) { return d.u(i, k); }),
                      kTol);
        }
        EXPECT_TRUE(untouched(d.U, d.NMU, d.M, d.N));
        EXPECT_TRUE(untouched(d.V, d.NMV, d.N, d.N));
        EXPECT_TRUE(untouched(d.W, d.NMV, d.N, 1));
    }
}

TEST(Svd, LeftVectorsDoNotChangeTheValuesOrTheRightVectors) {
    // The infilling asks for W and V only; they must be those of the full decomposition.
    const Shape shapes[] = {{2400, 10}, {40, 6}, {3, 5}};
    unsigned seed = 101;
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(testing::Message() << sh.M << " by " << sh.N);
        Decomposition full = random_matrix(sh.M, sh.N, seed);
        Decomposition part = random_matrix(sh.M, sh.N, seed++);
        const std::vector<float> a_before = part.A;
        run(full, true, true);
        run(part, false, true);
        EXPECT_EQ(part.IERR, 0);
        EXPECT_EQ(part.A, a_before);
        EXPECT_EQ(part.W, full.W);
        EXPECT_EQ(part.V, full.V);
        EXPECT_LT(right_vector_error(part), kTol);
        EXPECT_TRUE(untouched(part.U, part.NMU, part.M, part.N));
    }
}

TEST(Svd, ZeroMatrixGivesZeroValuesAndIdentity) {
    Decomposition d = make(6, 4);
    run(d, true, true);
    EXPECT_EQ(d.IERR, 0);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(d.w(k), 0.0f);
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(d.v(j, k), j == k ? 1.0f : 0.0f);
    }
}

TEST(Svd, OneColumnGivesItsLength) {
    const std::vector<std::vector<float>> columns = {
        {3.0f, 4.0f}, {-3.0f, 4.0f}, {0.0f, -2.5f, 0.0f},
        {1.5f},       {-1.5f},       {0.25f, -7.0f, 3.5f, 1.0f}};
    for (const auto& col : columns) {
        const int M = int(col.size());
        Decomposition d = make(M, 1);
        double length = 0.0;
        for (int i = 1; i <= M; ++i) {
            d.a(i, 1) = col[std::size_t(i - 1)];
            length += double(col[std::size_t(i - 1)]) * col[std::size_t(i - 1)];
        }
        length = std::sqrt(length);
        run(d, true, true);
        EXPECT_EQ(d.IERR, 0);
        EXPECT_NEAR(d.w(1), length, 1e-6 * length);
        EXPECT_EQ(std::fabs(d.v(1, 1)), 1.0f);
        EXPECT_LT(reconstruction_error(d), kTol);
    }
}

TEST(Svd, IdenticalColumnsGiveAnExactZero) {
    Decomposition d = random_matrix(30, 4, 7);
    for (int i = 1; i <= 30; ++i) d.a(i, 3) = d.a(i, 1);
    run(d, false, true);
    EXPECT_EQ(d.IERR, 0);
    int zeros = 0;
    int zero_at = 0;
    for (int k = 1; k <= 4; ++k) {
        if (d.w(k) == 0.0f) {
            ++zeros;
            zero_at = k;
        } else {
            EXPECT_GT(d.w(k), 0.1f);
        }
    }
    ASSERT_EQ(zeros, 1);
    // Its right vector is the difference of the two columns, normalized.
    EXPECT_NEAR(std::fabs(d.v(1, zero_at)), std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(d.v(1, zero_at), -d.v(3, zero_at), 1e-5);
    EXPECT_NEAR(d.v(2, zero_at), 0.0, 1e-5);
    EXPECT_LT(right_vector_error(d), kTol);
}

TEST(Svd, TwoGaugesEachFiledTwiceConverge) {
    // Columns 3 and 4 repeat columns 1 and 2. The bulge that the sweeps chase through the two
    // noise-level values shrank until its squares underflowed, and a rotation of length 0 filled
    // W and V with NaN (IERR 4). Exact: A^T A has the nonzero eigenvalues 2 (26 +- sqrt(305)),
    // twice those of the Gram matrix (33, -16; -16, 19) of the two distinct columns.
    const float rows[6][4] = {{-3.0f, 1.0f, -3.0f, 1.0f}, {3.0f, -2.0f, 3.0f, -2.0f},
                              {1.0f, 2.0f, 1.0f, 2.0f},   {1.0f, 0.0f, 1.0f, 0.0f},
                              {2.0f, -3.0f, 2.0f, -3.0f}, {3.0f, -1.0f, 3.0f, -1.0f}};
    const double big = std::sqrt(2.0 * (26.0 + std::sqrt(305.0)));
    const double small = std::sqrt(2.0 * (26.0 - std::sqrt(305.0)));
    Decomposition full = make(6, 4);
    for (int i = 1; i <= 6; ++i) {
        for (int j = 1; j <= 4; ++j) full.a(i, j) = rows[i - 1][j - 1];
    }
    run(full, true, true);
    ASSERT_EQ(full.IERR, 0);
    std::vector<float> values(full.W.begin(), full.W.begin() + 4);
    std::sort(values.begin(), values.end());
    // The two noise-level values fall across the gap to exactly 0.
    EXPECT_EQ(values[0], 0.0f);
    EXPECT_EQ(values[1], 0.0f);
    EXPECT_NEAR(values[2], small, 1e-6 * big);
    EXPECT_NEAR(values[3], big, 1e-6 * big);
    for (float v : full.V) EXPECT_TRUE(std::isfinite(v));
    EXPECT_LT(reconstruction_error(full), kTol);
    EXPECT_LT(orthonormality_error(4, 4, [&](int i, int k) { return full.v(i, k); }), kTol);
    EXPECT_LT(right_vector_error(full), kTol);

    // The infilling's call, and the others, give the same values and vectors.
    const bool flags[3][2] = {{false, true}, {true, false}, {false, false}};
    for (const auto& f : flags) {
        SCOPED_TRACE(testing::Message() << "wantu " << f[0] << ", wantv " << f[1]);
        Decomposition d = make(6, 4);
        d.A = full.A;
        run(d, f[0], f[1]);
        EXPECT_EQ(d.IERR, 0);
        EXPECT_EQ(d.W, full.W);
        if (f[1]) {
            EXPECT_EQ(d.V, full.V);
        }
    }
}

// On a diagonal matrix the sweeps have nothing to do, so W holds the diagonal's magnitudes in
// their own order before the truncation at a gap, which these cases then probe exactly.
struct GapCase {
    std::vector<float> diagonal;
    std::vector<float> expected;
};

TEST(Svd, SmallValuesAreZeroedOnlyAcrossAGap) {
    const GapCase cases[] = {
        {{1.0f, 1.0e-6f}, {1.0f, 0.0f}},               // gap: noise set to 0
        {{1.0e-6f, -2.0f, 3.0f}, {0.0f, 2.0f, 3.0f}},  // wherever the small one sits
        {{1.0e-4f, 1.0e-10f}, {1.0e-4f, 0.0f}},        // ratio 1.0E-6
        {{1.0f, 2.0e-5f}, {1.0f, 2.0e-5f}},            // small value not below 1.0E-5
        {{1.0f, 1.0e-5f}, {1.0f, 1.0e-5f}},            // on the tolerance: kept
        {{0.05f, 9.0e-6f}, {0.05f, 9.0e-6f}},          // ratio above 1.0E-5: no gap
        {{0.1f, 5.0e-6f}, {0.1f, 5.0e-6f}},            // four decades apart: no gap
        {{9.0e-6f, 1.0e-12f}, {9.0e-6f, 1.0e-12f}},    // all below 1.0E-5: untouched
        {{2.0e-6f, 3.0e-7f, 1.0e-11f}, {2.0e-6f, 3.0e-7f, 1.0e-11f}},
        {{4.0f, 3.0e-6f, 1.0e-7f, 2.0f}, {4.0f, 0.0f, 0.0f, 2.0f}},
    };
    for (const GapCase& c : cases) {
        const int N = int(c.diagonal.size());
        SCOPED_TRACE(testing::Message() << "first diagonal value " << c.diagonal[0] << ", N " << N);
        Decomposition d = make(N + 1, N);
        for (int k = 1; k <= N; ++k) d.a(k, k) = c.diagonal[std::size_t(k - 1)];
        run(d, true, true);
        EXPECT_EQ(d.IERR, 0);
        for (int k = 1; k <= N; ++k) EXPECT_EQ(d.w(k), c.expected[std::size_t(k - 1)]) << k;
    }
}

TEST(Svd, WithoutRightVectorsVIsLeftAlone) {
    Decomposition with = random_matrix(25, 5, 3);
    Decomposition without = random_matrix(25, 5, 3);
    // A negative diagonal forces the sign correction that would otherwise touch V.
    for (int k = 1; k <= 5; ++k) {
        with.a(k, k) = -40.0f;
        without.a(k, k) = -40.0f;
    }
    run(with, true, true);
    run(without, true, false);
    EXPECT_EQ(without.IERR, 0);
    EXPECT_TRUE(
        std::all_of(without.V.begin(), without.V.end(), [](float x) { return x == kSentinel; }));
    EXPECT_EQ(without.W, with.W);
}

TEST(Svd, ValuesComeBackInNoParticularOrder) {
    // A caller must not take W(1) for the largest: in this matrix it is not. Only the set of
    // values is checked, against the roots of the eigenvalues of A^T A.
    Decomposition d = make(3, 3);
    const float a[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 1.0f}, {0.0f, 1.0f, 3.0f}};
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) d.a(i, j) = a[i - 1][j - 1];
    }
    run(d, false, true);
    ASSERT_EQ(d.IERR, 0);
    std::vector<double> got(d.W.begin(), d.W.begin() + 3);
    std::sort(got.begin(), got.end());
    // The matrix is symmetric: its singular values are |eigenvalues| = 1, 4 +- sqrt(2).
    const std::vector<double> want = {1.0, 4.0 - std::sqrt(2.0), 4.0 + std::sqrt(2.0)};
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-5);
}

TEST(Svd, UnconvergedValueIsReportedAndTheRoutineReturns) {
    // A matrix holding a NaN can never converge: the sweep limit must stop the work and name the
    // first value tried.
    Decomposition d = random_matrix(8, 3, 5);
    d.a(2, 2) = std::numeric_limits<float>::quiet_NaN();
    run(d, false, true);
    EXPECT_EQ(d.IERR, 3);
}

TEST(Svd, AShapeBeyondTheWorkVectorEndsTheRunWithAMessage) {
    struct Case {
        int M, N;
        const char* message;
    } cases[] = {
        {300, 201,
         "The decomposition cannot take a matrix of 300 rows and 201 columns (at most 200 "
         "columns); the run stops here."},
        {5, -1,
         "The decomposition cannot take a matrix of 5 rows and -1 columns (at most 200 "
         "columns); the run stops here."},
        {-2, 3,
         "The decomposition cannot take a matrix of -2 rows and 3 columns (at most 200 "
         "columns); the run stops here."},
    };
    for (const Case& c : cases) {
        Decomposition d = make(4, 3);  // never touched: the shape is refused first
        d.M = c.M;
        d.N = c.N;
        try {
            run(d, true, true);
            ADD_FAILURE() << "no stop for " << c.M << " by " << c.N;
        } catch (const RunStop& stop) {
            EXPECT_EQ(std::string(stop.what()), c.message);
        }
        EXPECT_TRUE(std::all_of(d.U.begin(), d.U.end(), [](float x) { return x == kSentinel; }));
    }
}

}  // namespace
}  // namespace rainex
