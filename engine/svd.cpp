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

// The scale and g of one part (column or row) of a reduction step, and whether its
// transformation goes on down the rows below.
struct Reflection {
    float scale = 0.0f;
    float g = 0.0f;
    bool done = false;
};

// Column part of reduction step i (rows i..M of column i, scaled by scale_of_column, summed the
// step before): divides the column by its scale, forms the reflection and applies it to row i
// of columns l..N, the multipliers going to F(l..N) for the rows below (reduce_rows); DOT is work
// space. Does nothing when i > M or the scale is 0.
Reflection column_part(VectorUnit unit, Table2<float> U, int M, int N, int i, float scale_of_column,
                       Table1<float> DOT, Table1<float> F) {
    Reflection column;
    const int l = i + 1;
    float s = 0.0f;
    float f = 0.0f;
    float h = 0.0f;
    if (i <= M) {
        column.scale = scale_of_column;
        if (column.scale != 0.0f) {
            column.done = true;
            s = divide_and_square(unit, &U(i, i), column.scale, M - i + 1);
            f = U(i, i);
            column.g = -sign(std::sqrt(s), f);
            h = f * column.g - s;
            U(i, i) = f - column.g;
            if (i != N) {
                // Each column's product with column i depends on nothing the other columns'
                // updates change, so all are summed first, side by side.
                column_products(unit, &U(i, i), &U(i, l), U.ld(), M - i + 1, N - l + 1, &DOT(l));
                for (int j = l; j <= N; ++j) {
                    s = DOT(j);
                    f = s / h;
                    F(j) = f;
                    U(i, j) = U(i, j) + f * U(i, i);  // row i of the update; rows below later
                }
            }
            U(i, i) = column.scale * U(i, i);
            if (i == N) {
                for (int k = l; k <= M; ++k) U(k, i) = column.scale * U(k, i);
            }
        }
    }
    return column;
}

// Row part of reduction step i (columns l..N of row i), when i <= M and i != N: scales the row,
// forms its reflection with the coefficients in RV1(l..N), and copies the row to DOT(l..N) to
// stand in one piece for the rows below (done unless i = M). The row is scaled back later.
Reflection row_part(Table2<float> U, int M, int N, int i, Table1<float> RV1, Table1<float> DOT) {
    Reflection row;
    const int l = i + 1;
    float s = 0.0f;
    if (i <= M && i != N) {
        for (int k = l; k <= N; ++k) row.scale += std::fabs(U(i, k));
        if (row.scale != 0.0f) {
            for (int k = l; k <= N; ++k) {
                U(i, k) = U(i, k) / row.scale;
                s += U(i, k) * U(i, k);
            }
            const float f = U(i, l);
            row.g = -sign(std::sqrt(s), f);
            const float h = f * row.g - s;
            U(i, l) = f - row.g;
            for (int k = l; k <= N; ++k) RV1(k) = U(i, k) / h;
            // Row i goes to DOT (free by now) to stand in one piece.
            for (int k = l; k <= N; ++k) DOT(k) = U(i, k);
            row.done = i != M;
        }
    }
    return row;
}

// What the reduction hands on: the norm estimate, and the g and l of its last row part, with
// which the right-hand transformations begin.
struct Reduction {
    float x = 0.0f;
    float g = 0.0f;
    int l = 0;
};

// 1 and 2. Copies A (rows 1..M, columns 1..N) into U and reduces U to bidiagonal form: the
// diagonal goes to W(1..N), the superdiagonal to RV1(1..N), the transformations stay in U. DOT
// and F are work space. Each column's step takes three chains of additions down the column, one
// after the other (its scale, its sum of squares, its products with the later columns);
// everything else on the column's rows is done beside them: the copy of A beside the first
// column's scale, the division by the scale beside the sum of squares, and the column and row
// updates of the step beside the next column's scale (reduce_rows). Each value still takes the
// operations of the formulas in their order.
Reduction bidiagonalize(VectorUnit unit, Table2<const float> A, int M, int N, Table2<float> U,
                        Table1<float> W, Table1<float> RV1, Table1<float> DOT, Table1<float> F) {
    float next_scale = 0.0f;  // the scale of column i, summed during the step before
    if (M >= 1 && N >= 1) next_scale = copy_columns(unit, &U(1, 1), U.ld(), &A(1, 1), A.ld(), M, N);
    Reduction out;
    float scale = 0.0f;  // of the row part of the step before
    for (int i = 1; i <= N; ++i) {
        const int l = i + 1;
        out.l = l;
        RV1(i) = scale * out.g;
        const Reflection column = column_part(unit, U, M, N, i, next_scale, DOT, F);
        W(i) = column.scale * column.g;
        const Reflection row = row_part(U, M, N, i, RV1, DOT);
        scale = row.scale;
        out.g = row.g;
        // Rows l..M: the rest of column i's update, the row transformation, and the scale of
        // column l for the next step. Rows are independent of one another here.
        if (i != N && l <= M) {
            next_scale = reduce_rows(unit, &U(l, l), U.ld(), M - l + 1, N - l + 1, &U(l, i),
                                     column.done ? &F(l) : nullptr, column.scale,
                                     row.done ? &DOT(l) : nullptr, &RV1(l));
        }
        if (scale != 0.0f) {
            for (int k = l; k <= N; ++k) U(i, k) = scale * U(i, k);
        }
        const float xi = std::fabs(W(i)) + std::fabs(RV1(i));
        if (xi > out.x) out.x = xi;
    }
    return out;
}

// 3. Right-hand transformations, from the reduction left in U and RV1, into V(1..N, 1..N). g and
// l carry over from the last row part of the reduction; the first pass (i = N) only sets V(N,N).
void accumulate_right(Table2<const float> U, int N, Table1<const float> RV1, Table2<float> V,
                      float g, int l) {
    float s = 0.0f;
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

// 4. Left-hand transformations, from the reduction left in U and the diagonal in W, into U's
// rows 1..M, columns 1..min(M, N).
void accumulate_left(Table2<float> U, int M, int N, Table1<const float> W) {
    float s = 0.0f;
    float f = 0.0f;
    const int mn = M < N ? M : N;
    for (int i = mn; i >= 1; --i) {
        const int l = i + 1;
        const float g = W(i);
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

// Splitting: the lowest l <= k such that RV1(l) is negligible (RV1(1) always is) or W(l-1) is;
// cancel is set in the second case, where RV1(l) must first be cancelled by rotations.
int split_point(int k, Table1<const float> W, Table1<const float> RV1, float eps, bool& cancel) {
    cancel = false;
    int l = k;
    for (l = k; l > 1; --l) {
        if (std::fabs(RV1(l)) <= eps) break;
        if (std::fabs(W(l - 1)) <= eps) {
            cancel = true;
            break;
        }
    }
    return l;
}

// Cancels RV1(l) by rotations of rows l..k, each into W(i) (and, when wantu, columns l-1 and i
// of U, rows 1..M), until an element falls to eps.
void cancel_superdiagonal(int l, int k, float eps, Table2<float> U, int M, Table1<float> W,
                          Table1<float> RV1, bool wantu) {
    float c = 0.0f;
    float s = 1.0f;
    for (int i = l; i <= k; ++i) {
        const float f = s * RV1(i);
        RV1(i) = c * RV1(i);
        if (std::fabs(f) <= eps) break;
        const float g = W(i);
        const float h = length(f, g);
        W(i) = h;
        c = g / h;
        s = -f / h;
        if (wantu) {
            for (int j = 1; j <= M; ++j) {
                const float y = U(j, l - 1);
                const float z = U(j, i);
                U(j, l - 1) = y * c + z * s;
                U(j, i) = -y * s + z * c;
            }
        }
    }
}

// Turns columns i1 and i of T, rows 1..rows, by the plane rotation (c, s): the sweep's
// rotations applied to the right (V) and left (U) vectors.
void rotate_columns(Table2<float> T, int rows, int i1, int i, float c, float s) {
    for (int j = 1; j <= rows; ++j) {
        const float a = T(j, i1);
        const float b = T(j, i);
        T(j, i1) = a * c + b * s;
        T(j, i) = -a * s + b * c;
    }
}

// One QR sweep over rows l..k of the bidiagonal form in W and RV1, with the shift from the bottom
// 2 by 2 minor: chases the bulge from row l down to row k, the right rotations applied to V's
// columns (rows 1..N, when wantv) and the left ones to U's (rows 1..M, when wantu).
void qr_sweep(int l, int k, Table2<float> U, int M, int N, Table1<float> W, Table2<float> V,
              Table1<float> RV1, bool wantu, bool wantv) {
    float z = W(k);
    // Shift from the bottom 2 by 2 minor.
    float x = W(l);
    float y = W(k - 1);
    float g = RV1(k - 1);
    float h = RV1(k);
    float f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0f * h * y);
    g = length(f, 1.0f);
    f = ((x - z) * (x + z) + h * (y / (f + sign(g, f)) - h)) / x;

    // Chase the bulge from row l down to row k.
    float c = 1.0f;
    float s = 1.0f;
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
        if (wantv) rotate_columns(V, N, i1, i, c, s);
        z = length(f, h);
        W(i1) = z;
        // A zero length leaves the rotation arbitrary: keep the c and s just used.
        if (z != 0.0f) {
            c = f / z;
            s = h / z;
        }
        f = c * g + s * y;
        x = -s * g + c * y;
        if (wantu) rotate_columns(U, M, i1, i, c, s);
    }
    RV1(l) = 0.0f;
    RV1(k) = f;
    W(k) = x;
}

// 5. Diagonalization of the bidiagonal form in W and RV1, from the last value up, the rotations
// applied to U and V as wanted; x is the norm estimate. Returns 0, or the index k of the value
// still unconverged after kMaxSweeps sweeps (the values below k are then left as they stand).
std::int32_t diagonalize(Table2<float> U, int M, int N, Table1<float> W, Table2<float> V,
                         Table1<float> RV1, float x, bool wantu, bool wantv) {
    const float eps = kNegligible * x;
    for (int k = N; k >= 1; --k) {
        int its = 0;
        for (;;) {
            bool cancel = false;
            const int l = split_point(k, W, RV1, eps, cancel);
            if (cancel) cancel_superdiagonal(l, k, eps, U, M, W, RV1, wantu);

            const float z = W(k);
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
            if (its == kMaxSweeps) return k;
            ++its;
            qr_sweep(l, k, U, M, N, W, V, RV1, wantu, wantv);
        }
    }
    return 0;
}

// 6. Truncation at a gap. A ranked copy of W(1..N) (largest first) goes into RV1; W keeps the
// order the sweeps left it in, its values below the gap set to 0.
void truncate_at_gap(int N, Table1<float> W, Table1<float> RV1) {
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

    const Reduction reduced = bidiagonalize(unit, A, M, N, U, W, RV1, DOT, F);
    if (wantv) accumulate_right(U, N, RV1, V, reduced.g, reduced.l);
    if (wantu) accumulate_left(U, M, N, W);
    IERR = diagonalize(U, M, N, W, V, RV1, reduced.x, wantu, wantv);
    if (IERR != 0) return;
    truncate_at_gap(N, W, RV1);
}

}  // namespace rainex
