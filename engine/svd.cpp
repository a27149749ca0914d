// Singular value decomposition by Householder bidiagonalization and implicitly shifted QR sweeps
// (Golub-Reinsch). Every quantity the routine stores is a float, so that the results are the same
// on every machine; the square roots are taken of floats in float.
//
// The stages:
//   1. U receives a copy of A (A itself is only read).
//   2. Householder reduction of U to bidiagonal form, with column and row scaling; the diagonal
//      goes to W, the superdiagonal to RV1, and the norm estimate X is the largest |W(i)|+|RV1(i)|.
//   3. When wanted, the right-hand transformations are accumulated into V.
//   4. When wanted, the left-hand transformations are accumulated into U (otherwise U holds only
//      leftovers of the reduction).
//   5. Diagonalization of the bidiagonal form, from the last value up, by QR sweeps with the shift
//      from the bottom 2 by 2 minor. An element is negligible when it is at most 1.0E-10 times the
//      norm estimate. At most thirty sweeps per value: past that, IERR names the value and the
//      routine returns at once. A root sqrt(a*a + b*b) whose squares underflow or overflow in
//      float is taken through the larger of |a| and |b| instead (see length below).
//   6. Once every value has converged, a gap of five decades between the values at or above
//      1.0E-5 and those below it sets the small ones to exactly 0, so that a caller sees exact
//      rank deficiency (two identical gauges, say) rather than rounding noise.
#include "engine/svd.h"

#include <array>
#include <cmath>
#include <string>

#include "io/run_stop.h"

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

}  // namespace

void svd(Table2<const float> A, int M, int N, Table2<float> U, Table1<float> W, Table2<float> V,
         bool wantu, bool wantv, std::int32_t& IERR) {
    svd_on(vector_unit(), A, M, N, U, W, V, wantu, wantv, IERR);
}

void svd_on(VectorUnit unit, Table2<const float> A, int M, int N, Table2<float> U, Table1<float> W,
            Table2<float> V, bool wantu, bool wantv, std::int32_t& IERR) {
    if (N < 0 || N > kMaxColumns || M < 0) {
        throw RunStop("The decomposition cannot take a matrix of " + std::to_string(M) +
                      " rows and " + std::to_string(N) + " columns (at most " +
                      std::to_string(kMaxColumns) + " columns); the run stops here.");
    }
    std::array<float, kMaxColumns> rv1{};
    const Table1<float> RV1(rv1.data(), kMaxColumns);
    std::array<float, kMaxColumns> dot{};
    const Table1<float> DOT(dot.data(), kMaxColumns);

    IERR = 0;
    std::array<float, kMaxColumns> fs{};
    const Table1<float> F(fs.data(), kMaxColumns);

    // Householder reduction to bidiagonal form. Each column's step takes three chains of
    // additions down the column, one after the other (its scale, its sum of squares, its
    // products with the later columns); everything else on the column's rows is done beside
    // them: the copy of A beside the first column's scale, the division by the scale beside the
    // sum of squares, and the column and row updates of the step beside the next column's scale
    // (reduce_rows). Each value still takes the operations of the formulas in their order.
    float next_scale = 0.0f;  // the scale of column i, summed during the step before
    if (M >= 1 && N >= 1) next_scale = copy_columns(unit, &U(1, 1), U.ld(), &A(1, 1), A.ld(), M, N);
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
        bool column_done = false;  // the column was scaled: its update goes down the rows below
        if (i <= M) {
            scale = next_scale;
            if (scale != 0.0f) {
                column_done = true;
                s = divide_and_square(unit, &U(i, i), scale, M - i + 1);
                f = U(i, i);
                g = -sign(std::sqrt(s), f);
                h = f * g - s;
                U(i, i) = f - g;
                if (i != N) {
                    // Each column's product with column i depends on nothing the other columns'
                    // updates change, so all are summed first, side by side.
                    column_products(unit, &U(i, i), &U(i, l), U.ld(), M - i + 1, N - l + 1,
                                    &DOT(l));
                    for (int j = l; j <= N; ++j) {
                        s = DOT(j);
                        f = s / h;
                        F(j) = f;
                        U(i, j) = U(i, j) + f * U(i, i);  // row i of the update; rows below later
                    }
                }
                U(i, i) = scale * U(i, i);
                if (i == N) {
                    for (int k = l; k <= M; ++k) U(k, i) = scale * U(k, i);
                }
            }
        }
        const float column_scale = scale;
        W(i) = scale * g;
        g = 0.0f;
        s = 0.0f;
        scale = 0.0f;
        bool row_done = false;  // row i was scaled and the rows below take its transformation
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
                // Row i goes to DOT (free by now) to stand in one piece.
                for (int k = l; k <= N; ++k) DOT(k) = U(i, k);
                row_done = i != M;
            }
        }
        // Rows l..M: the rest of column i's update, the row transformation, and the scale of
        // column l for the next step. Rows are independent of one another here.
        if (i != N && l <= M) {
            next_scale = reduce_rows(unit, &U(l, l), U.ld(), M - l + 1, N - l + 1, &U(l, i),
                                     column_done ? &F(l) : nullptr, column_scale,
                                     row_done ? &DOT(l) : nullptr, &RV1(l));
        }
        if (scale != 0.0f) {
            for (int k = l; k <= N; ++k) U(i, k) = scale * U(i, k);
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

}  // namespace rainex
