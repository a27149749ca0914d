// The decomposition on every vector path this machine has, forced in turn, must give the bits of
// the Householder reduction and QR sweeps written out as plain loops, one formula after the
// other (below): every entry of U (the left vectors, or what the reduction leaves there), W, V
// and IERR, for matrices of many shapes, with zero, tiny, huge and identical columns.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/row_kernels.h"
#include "engine/svd.h"

namespace rainex {
namespace {

constexpr int kMaxColumns = 200;          // length of the work vector RV1
constexpr float kNegligible = 1.0E-10f;   // negligibility factor applied to the norm estimate
constexpr float kGapTolerance = 1.0E-5f;  // values below this are noise when a gap parts them
constexpr int kMaxSweeps = 30;

// |a| with the sign of b; a zero b (of either sign) counts as positive.
float sign(float a, float b) {
    const float m = std::fabs(a);
    return b >= 0.0f ? m : -m;
}

// sqrt(a*a + b*b). The sweeps go on until an element falls to 1.0E-10 of the norm estimate, far
// below the resolution of the values beside it, so the bulge they chase can shrink to where its
// squares underflow (to zero, or to a few bits); a square can also overflow in the shift. Only
// then is the length taken through the larger magnitude, so that every other length is the plain
// formula's, bit for bit.
float length(float a, float b) {
    const float sum = a * a + b * b;
    const float m = std::fmax(std::fabs(a), std::fabs(b));
    if (std::isnormal(sum) || !(m > 0.0f) || std::isinf(m)) return std::sqrt(sum);
    const float p = a / m;
    const float q = b / m;
    return m * std::sqrt(p * p + q * q);
}

// The decomposition as plain loops: each column's products and updates one column after the
// other, each row's transformation one row after the other.
void reference_svd(Table2<const float> A, int M, int N, Table2<float> U, Table1<float> W,
                   Table2<float> V, bool wantu, bool wantv, std::int32_t& IERR) {
    std::array<float, kMaxColumns> rv1{};
    const Table1<float> RV1(rv1.data(), kMaxColumns);
    IERR = 0;
    for (int j = 1; j <= N; ++j) {
        for (int i = 1; i <= M; ++i) U(i, j) = A(i, j);
    }

    // Householder reduction to bidiagonal form.
    float g = 0.0f;
    float scale = 0.0f;
    float x = 0.0f;  // norm estimate
    float s = 0.0f;
    float f = 0.0f;
    float h = 0.0f;
    int l = 0;
    for (int i = 1; i <= N; ++i) {
        l = i + 1;
        RV1(i) = scale * g;
        g = 0.0f;
        s = 0.0f;
        scale = 0.0f;
        if (i <= M) {
            for (int k = i; k <= M; ++k) scale += std::fabs(U(k, i));
            if (scale != 0.0f) {
                for (int k = i; k <= M; ++k) U(k, i) = U(k, i) / scale;
                for (int k = i; k <= M; ++k) s += U(k, i) * U(k, i);
                f = U(i, i);
                g = -sign(std::sqrt(s), f);
                h = f * g - s;
                U(i, i) = f - g;
                if (i != N) {
                    for (int j = l; j <= N; ++j) {
                        s = 0.0f;
                        for (int k = i; k <= M; ++k) s += U(k, i) * U(k, j);
                        f = s / h;
                        for (int k = i; k <= M; ++k) U(k, j) = U(k, j) + f * U(k, i);
                    }
                }
                for (int k = i; k <= M; ++k) U(k, i) = scale * U(k, i);
            }
        }
        W(i) = scale * g;
        g = 0.0f;
        s = 0.0f;
        scale = 0.0f;
        if (i <= M && i != N) {
            for (int k = l; k <= N; ++k) scale += std::fabs(U(i, k));
            if (scale != 0.0f) {
                for (int k = l; k <= N; ++k) {
                    U(i, k) = U(i, k) / scale;
                    s += U(i, k) * U(i, k);
                }
                f = U(i, l);
                g = -sign(std::sqrt(s), f);
                h = f * g - s;
                U(i, l) = f - g;
                for (int k = l; k <= N; ++k) RV1(k) = U(i, k) / h;
                if (i != M) {
                    for (int j = l; j <= M; ++j) {
                        s = 0.0f;
                        for (int k = l; k <= N; ++k) s += U(j, k) * U(i, k);
                        for (int k = l; k <= N; ++k) U(j, k) = U(j, k) + s * RV1(k);
                    }
                }
                for (int k = l; k <= N; ++k) U(i, k) = scale * U(i, k);
            }
        }
        const float xi = std::fabs(W(i)) + std::fabs(RV1(i));
        if (xi > x) x = xi;
    }

    // Right-hand transformations. g and l carry over from the last row part of the reduction;
    // the first pass (i = N) only sets V(N,N).
    if (wantv) {
        for (int i = N; i >= 1; --i) {
            if (i != N) {
                if (g != 0.0f) {
                    // Two divisions rather than one product, against underflow.
                    for (int j = l; j <= N; ++j) V(j, i) = (U(i, j) / U(i, l)) / g;
                    for (int j = l; j <= N; ++j) {
                        s = 0.0f;
                        for (int k = l; k <= N; ++k) s += U(i, k) * V(k, j);
                        for (int k = l; k <= N; ++k) V(k, j) = V(k, j) + s * V(k, i);
                    }
                }
                for (int j = l; j <= N; ++j) {
                    V(i, j) = 0.0f;
                    V(j, i) = 0.0f;
                }
            }
            V(i, i) = 1.0f;
            g = RV1(i);
            l = i;
        }
    }

    // Left-hand transformations.
    if (wantu) {
        const int mn = M < N ? M : N;
        for (int i = mn; i >= 1; --i) {
            l = i + 1;
            g = W(i);
            if (i != N) {
                for (int j = l; j <= N; ++j) U(i, j) = 0.0f;
            }
            if (g != 0.0f) {
                if (i != mn) {
                    for (int j = l; j <= N; ++j) {
                        s = 0.0f;
                        for (int k = l; k <= M; ++k) s += U(k, i) * U(k, j);
                        f = (s / U(i, i)) / g;  // two divisions, against underflow
                        for (int k = i; k <= M; ++k) U(k, j) = U(k, j) + f * U(k, i);
                    }
                }
                for (int j = i; j <= M; ++j) U(j, i) = U(j, i) / g;
            } else {
                for (int j = i; j <= M; ++j) U(j, i) = 0.0f;
            }
            U(i, i) = U(i, i) + 1.0f;
        }
    }

    // Diagonalization of the bidiagonal form. From here on x is scratch of the QR sweep.
    const float eps = kNegligible * x;
    float c = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    for (int k = N; k >= 1; --k) {
        int its = 0;
        for (;;) {
            // Splitting: find the lowest l such that RV1(l) is negligible (RV1(1) always is) or
            // W(l-1) is, in which case RV1(l) is first cancelled by rotations.
            bool cancel = false;
            for (l = k; l > 1; --l) {
                if (std::fabs(RV1(l)) <= eps) break;
                if (std::fabs(W(l - 1)) <= eps) {
                    cancel = true;
                    break;
                }
            }
            if (cancel) {
                c = 0.0f;
                s = 1.0f;
                for (int i = l; i <= k; ++i) {
                    f = s * RV1(i);
                    RV1(i) = c * RV1(i);
                    if (std::fabs(f) <= eps) break;
                    g = W(i);
                    h = length(f, g);
                    W(i) = h;
                    c = g / h;
                    s = -f / h;
                    if (wantu) {
                        for (int j = 1; j <= M; ++j) {
                            y = U(j, l - 1);
                            z = U(j, i);
                            U(j, l - 1) = y * c + z * s;
                            U(j, i) = -y * s + z * c;
                        }
                    }
                }
            }

            z = W(k);
            if (l == k) {
                // Converged: make the value non-negative.
                if (z < 0.0f) {
                    W(k) = -z;
                    if (wantv) {
                        for (int j = 1; j <= N; ++j) V(j, k) = -V(j, k);
                    }
                }
                break;
            }
            if (its == kMaxSweeps) {
                IERR = k;
                return;
            }
            ++its;

            // Shift from the bottom 2 by 2 minor.
            x = W(l);
            y = W(k - 1);
            g = RV1(k - 1);
            h = RV1(k);
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0f * h * y);
            g = length(f, 1.0f);
            f = ((x - z) * (x + z) + h * (y / (f + sign(g, f)) - h)) / x;

            // One QR sweep: chase the bulge from row l down to row k.
            c = 1.0f;
            s = 1.0f;
            for (int i1 = l; i1 <= k - 1; ++i1) {
                const int i = i1 + 1;
                g = RV1(i);
                y = W(i);
                h = s * g;
                g = c * g;
                z = length(f, h);
                RV1(i1) = z;
                // Nothing to rotate when both are 0: keep the c and s of the last rotation.
                if (z != 0.0f) {
                    c = f / z;
                    s = h / z;
                }
                f = x * c + g * s;
                g = -x * s + g * c;
                h = y * s;
                y = y * c;
                if (wantv) {
                    for (int j = 1; j <= N; ++j) {
                        x = V(j, i1);
                        z = V(j, i);
                        V(j, i1) = x * c + z * s;
                        V(j, i) = -x * s + z * c;
                    }
                }
                z = length(f, h);
                W(i1) = z;
                // A zero length leaves the rotation arbitrary: keep the c and s just used.
                if (z != 0.0f) {
                    c = f / z;
                    s = h / z;
                }
                f = c * g + s * y;
                x = -s * g + c * y;
                if (wantu) {
                    for (int j = 1; j <= M; ++j) {
                        y = U(j, i1);
                        z = U(j, i);
                        U(j, i1) = y * c + z * s;
                        U(j, i) = -y * s + z * c;
                    }
                }
            }
            RV1(l) = 0.0f;
            RV1(k) = f;
            W(k) = x;
        }
    }

    // Truncation at a gap. A ranked copy of the values (largest first) goes into RV1; W keeps the
    // order the sweeps left it in.
    for (int i = 1; i <= N; ++i) RV1(i) = W(i);
    for (int i = 1; i <= N - 1; ++i) {
        for (int j = i + 1; j <= N; ++j) {
            if (RV1(j) > RV1(i)) {
                const float t = RV1(i);
                RV1(i) = RV1(j);
                RV1(j) = t;
            }
        }
    }
    int gap = 0;
    for (int i = 1; i <= N - 1; ++i) {
        if (std::fabs(RV1(i)) < kGapTolerance) continue;
        if (RV1(i + 1) / RV1(i) >= kGapTolerance) continue;
        if (RV1(i + 1) < kGapTolerance) {
            gap = i;
            break;
        }
    }
    if (gap > 0) {
        const float cut = (RV1(gap) + RV1(gap + 1)) / 2.0f;
        for (int j = 1; j <= N; ++j) {
            if (W(j) < cut) W(j) = 0.0f;
        }
    }
}

std::vector<float> matrix(std::mt19937& gen, int ld, int M, int N, int kind) {
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> a(static_cast<std::size_t>(ld * (N + 1)), 0.0f);
    for (int j = 0; j < N; ++j) {
        for (int i = 0; i < M; ++i) {
            float v = normal(gen);
            if (kind == 1 && j == 1) v = 0.0f;                            // a zero column
            if (kind == 2) v *= (j % 3 == 0) ? 1.0e-20f : 1.0e15f;        // tiny and huge
            if (kind == 3 && j >= 1) v = a[static_cast<std::size_t>(i)];  // copies of column 1
            if (kind == 4) v = std::round(v * 3.0f);                      // small integers
            a[static_cast<std::size_t>(i + j * ld)] = v;
        }
    }
    return a;
}

bool same(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (std::isnan(a[k]) && std::isnan(b[k])) continue;
        if (std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k])) return false;
    }
    return a.size() == b.size();
}

TEST(SvdPaths, EveryPathGivesTheBitsOfThePlainLoops) {
    std::mt19937 gen(20261215);
    const VectorUnit units[] = {VectorUnit::plain, VectorUnit::avx2, VectorUnit::avx512};
    const std::array<std::array<int, 2>, 12> shapes{{{1, 1},
                                                     {5, 1},
                                                     {1, 4},
                                                     {3, 5},
                                                     {7, 7},
                                                     {17, 3},
                                                     {40, 10},
                                                     {121, 9},
                                                     {240, 10},
                                                     {613, 6},
                                                     {2400, 10},
                                                     {33, 12}}};
    int paths = 0;
    for (const VectorUnit unit : units) {
        if (!has_vector_unit(unit)) continue;
        ++paths;
        for (const auto& [M, N] : shapes) {
            for (int kind = 0; kind < 5; ++kind) {
                for (const bool wantu : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << "unit " << static_cast<int>(unit) << ", " << M << " x " << N
                                 << ", kind " << kind << ", wantu " << wantu);
                    const int ld = M + 3;
                    const int nv = N + 2;
                    const std::vector<float> a = matrix(gen, ld, M, N, kind);
                    std::vector<float> u1(static_cast<std::size_t>(ld * nv), 7.25f);
                    std::vector<float> w1(static_cast<std::size_t>(nv), 7.25f);
                    std::vector<float> v1(static_cast<std::size_t>(nv * nv), 7.25f);
                    std::vector<float> u2 = u1, w2 = w1, v2 = v1;
                    std::int32_t ierr1 = -1, ierr2 = -1;
                    reference_svd(Table2<const float>(a.data(), ld, nv), M, N,
                                  Table2<float>(u1.data(), ld, nv), Table1<float>(w1.data(), nv),
                                  Table2<float>(v1.data(), nv, nv), wantu, true, ierr1);
                    svd_on(unit, Table2<const float>(a.data(), ld, nv), M, N,
                           Table2<float>(u2.data(), ld, nv), Table1<float>(w2.data(), nv),
                           Table2<float>(v2.data(), nv, nv), wantu, true, ierr2);
                    EXPECT_EQ(ierr1, ierr2);
                    EXPECT_TRUE(same(u1, u2));
                    EXPECT_TRUE(same(w1, w2));
                    EXPECT_TRUE(same(v1, v2));
                }
            }
        }
    }
    EXPECT_GE(paths, 1);
}

}  // namespace
}  // namespace rainex
