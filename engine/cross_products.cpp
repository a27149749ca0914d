// The bodies are written with vectors of eight doubles (the eight partial sums of a cross product;
// in the expected cross products of a set, its estimated gauges) and compiled for any x86-64
// (SSE2, where a vector is four registers), for AVX2 (two) and for AVX-512 (one). A lane's sum is
// the same chain of additions on every path, and the build forbids fused multiply-adds, so the
// paths give the same bits.
#include "engine/cross_products.h"

#include "io/contract.h"
#include "io/limits.h"

namespace rainex {
namespace {

typedef double Sums __attribute__((vector_size(8 * sizeof(double))));
// Eight floats at any float's address.
typedef float Eight __attribute__((vector_size(8 * sizeof(float)), aligned(4), may_alias));

// (A macro rather than a function: a function passing such vectors by value has an ABI of its
// own on each path.)
#define RAINEX_WIDENED(p) __builtin_convertvector(*reinterpret_cast<const Eight*>(p), Sums)

// The eight partial sums of the lanes `part`, then the rows past the last whole block of eight,
// added in the fixed order.
[[gnu::always_inline]] inline double finish(double* part, const float* x, const float* y, int from,
                                            int rows) {
    for (int u = 0, r = from; r < rows; ++r, ++u) {
        part[u] += static_cast<double>(x[r]) * static_cast<double>(y[r]);
    }
    return ((part[0] + part[1]) + (part[2] + part[3])) +
           ((part[4] + part[5]) + (part[6] + part[7]));
}

// Column a against the C columns b0..b0+C-1 at once, in z and in o.
template <int C>
[[gnu::always_inline]] inline void against(const float* const* z, const float* const* o, int n,
                                           int rows, int a, int b0, double* zz, double* oo) {
    Sums sz[C], so[C];
    for (int c = 0; c < C; ++c) {
        sz[c] = Sums{};
        so[c] = Sums{};
    }
    const float* za = z[a];
    const float* oa = o[a];
    int r = 0;
    for (; r + 8 <= rows; r += 8) {
        const Sums x = RAINEX_WIDENED(za + r);
        const Sums ox = RAINEX_WIDENED(oa + r);
        for (int c = 0; c < C; ++c) {
            sz[c] += x * RAINEX_WIDENED(z[b0 + c] + r);
            so[c] += ox * RAINEX_WIDENED(o[b0 + c] + r);
        }
    }
    for (int c = 0; c < C; ++c) {
        const int b = b0 + c;
        double part[8];
        __builtin_memcpy(part, &sz[c], sizeof part);
        zz[a + b * n] = finish(part, za, z[b], r, rows);
        __builtin_memcpy(part, &so[c], sizeof part);
        oo[a + b * n] = finish(part, oa, o[b], r, rows);
    }
}

// Every pair b <= a, C columns b at a time (as many as the unit holds sums for in registers).
template <int C>
[[gnu::always_inline]] inline void all_pairs(const float* const* z, const float* const* o, int n,
                                             int rows, double* zz, double* oo) {
    for (int a = 0; a < n; ++a) {
        int b = 0;
        for (; b + C <= a + 1; b += C) against<C>(z, o, n, rows, a, b, zz, oo);
        for (; b <= a; ++b) against<1>(z, o, n, rows, a, b, zz, oo);
    }
}

// The expected cross products of one set with m estimated gauges at most kLanes, a lane an
// estimated gauge: TB(k)[e] = the sum over l of T[k + l q] B[l + e q], then BTB[e + f m] = the
// sum over k of B[k + e q] TB(k)[f].
[[gnu::always_inline]] inline void expected_in_lanes(int q, int m, const double* T, const double* B,
                                                     double* TB, double* BTB) {
    Sums b[kMaxGauges], tb[kMaxGauges];  // lanes: the estimated gauges
    for (int l = 0; l < q; ++l) {
        for (int e = 0; e < 8; ++e) b[l][e] = e < m ? B[l + e * q] : 0.0;
    }
    for (int k = 0; k < q; ++k) {
        Sums t = {};
        for (int l = 0; l < q; ++l) t += T[k + l * q] * b[l];
        tb[k] = t;
        for (int e = 0; e < m; ++e) TB[k + e * q] = t[e];
    }
    for (int e = 0; e < m; ++e) {
        Sums t = {};
        for (int k = 0; k < q; ++k) t += B[k + e * q] * tb[k];
        for (int f = 0; f <= e; ++f) BTB[e + f * m] = t[f];
    }
}

// The same with the estimated gauges one at a time (when they are more than the lanes).
[[gnu::always_inline]] inline void expected_one_by_one(int q, int m, const double* T,
                                                       const double* B, double* TB, double* BTB) {
    for (int e = 0; e < m; ++e) {
        double* tb = TB + e * q;
        for (int k = 0; k < q; ++k) tb[k] = 0.0;
        for (int l = 0; l < q; ++l) {
            const double b = B[l + e * q];
            const double* t = T + l * q;
            for (int k = 0; k < q; ++k) tb[k] += t[k] * b;
        }
    }
    for (int e = 0; e < m; ++e) {
        for (int f = 0; f <= e; ++f) {
            double t = 0.0;
            for (int k = 0; k < q; ++k) t += B[k + e * q] * TB[k + f * q];
            BTB[e + f * m] = t;
        }
    }
}

[[gnu::always_inline]] inline void expected(int q, int m, const double* T, const double* B,
                                            double* TB, double* BTB) {
    if (m <= 8) return expected_in_lanes(q, m, T, B, TB, BTB);
    expected_one_by_one(q, m, T, B, TB, BTB);
}

// The cross products of one set's observed values, a lane an observed gauge (q at most 8): column
// l of T is the sum over the rows of z_k z_l in lane k.
[[gnu::always_inline]] inline void set_in_lanes(int q, const float* const* z,
                                                const std::int16_t* rows, int count, double* T) {
    Sums t[8];
    for (int l = 0; l < 8; ++l) t[l] = Sums{};
    for (int i = 0; i < count; ++i) {
        const int r = rows[i] - 1;
        double zr[8];
        for (int k = 0; k < 8; ++k) zr[k] = k < q ? static_cast<double>(z[k][r]) : 0.0;
        Sums v;
        __builtin_memcpy(&v, zr, sizeof v);
        for (int l = 0; l < q; ++l) t[l] += v * zr[l];
    }
    for (int l = 0; l < q; ++l) {
        for (int k = 0; k < q; ++k) T[k + l * q] = t[l][k];
    }
}

// The same one triangle at a time, mirrored: z_k z_l and z_l z_k are the same product, summed
// over the same rows in the same order.
[[gnu::always_inline]] inline void set_one_by_one(int q, const float* const* z,
                                                  const std::int16_t* rows, int count, double* T) {
    for (int k = 0; k < q * q; ++k) T[k] = 0.0;
    for (int i = 0; i < count; ++i) {
        const int r = rows[i] - 1;
        double zr[kMaxGauges];
        for (int k = 0; k < q; ++k) zr[k] = static_cast<double>(z[k][r]);
        for (int l = 0; l < q; ++l) {
            double* column = T + l * q;
            for (int k = l; k < q; ++k) column[k] += zr[k] * zr[l];
        }
    }
    for (int l = 0; l < q; ++l) {
        for (int k = l + 1; k < q; ++k) T[l + k * q] = T[k + l * q];
    }
}

[[gnu::always_inline]] inline void set_products(int q, const float* const* z,
                                                const std::int16_t* rows, int count, double* T) {
    if (q <= 8) return set_in_lanes(q, z, rows, count, T);
    set_one_by_one(q, z, rows, count, T);
}

// Each kernel's paths: the plain one for any machine, then AVX2 and AVX-512.
void all_pairs_on(PlainPath, const float* const* z, const float* const* o, int n, int rows,
                  double* zz, double* oo) {
    all_pairs<1>(z, o, n, rows, zz, oo);
}
void set_on(PlainPath, int q, const float* const* z, const std::int16_t* rows, int count,
            double* T) {
    set_one_by_one(q, z, rows, count, T);
}
void expected_on(PlainPath, int q, int m, const double* T, const double* B, double* TB,
                 double* BTB) {
    expected_one_by_one(q, m, T, B, TB, BTB);
}

#ifdef RAINEX_X86_PATHS
[[RAINEX_AVX2]] void all_pairs_on(Avx2Path, const float* const* z, const float* const* o, int n,
                                  int rows, double* zz, double* oo) {
    all_pairs<2>(z, o, n, rows, zz, oo);
}
[[RAINEX_AVX512]] void all_pairs_on(Avx512Path, const float* const* z, const float* const* o, int n,
                                    int rows, double* zz, double* oo) {
    all_pairs<4>(z, o, n, rows, zz, oo);
}
[[RAINEX_AVX2]] void set_on(Avx2Path, int q, const float* const* z, const std::int16_t* rows,
                            int count, double* T) {
    set_products(q, z, rows, count, T);
}
[[RAINEX_AVX512]] void set_on(Avx512Path, int q, const float* const* z, const std::int16_t* rows,
                              int count, double* T) {
    set_products(q, z, rows, count, T);
}
[[RAINEX_AVX2]] void expected_on(Avx2Path, int q, int m, const double* T, const double* B,
                                 double* TB, double* BTB) {
    expected(q, m, T, B, TB, BTB);
}
[[RAINEX_AVX512]] void expected_on(Avx512Path, int q, int m, const double* T, const double* B,
                                   double* TB, double* BTB) {
    expected(q, m, T, B, TB, BTB);
}
#endif

}  // namespace

void cross_products(VectorUnit unit, const float* const* z, const float* const* o, int n, int rows,
                    double* zz, double* oo) {
    RAINEX_REQUIRE(n >= 0 && n <= kMaxGauges && rows >= 0,
                   "cross_products: 0 <= n <= 10, rows >= 0");
    on_vector_unit(unit, [&](auto path) { all_pairs_on(path, z, o, n, rows, zz, oo); });
}

void set_cross_products(VectorUnit unit, int q, const float* const* z, const std::int16_t* rows,
                        int count, double* T) {
    RAINEX_REQUIRE(q >= 0 && q <= kMaxGauges && count >= 0,
                   "set_cross_products: 0 <= q <= 10, count >= 0");
    on_vector_unit(unit, [&](auto path) { set_on(path, q, z, rows, count, T); });
}

void expected_cross_products(VectorUnit unit, int q, int m, const double* T, const double* B,
                             double* TB, double* BTB) {
    RAINEX_REQUIRE(q >= 0 && m >= 0 && q + m <= kMaxGauges,
                   "expected_cross_products: 0 <= q, 0 <= m, q + m <= 10");
    on_vector_unit(unit, [&](auto path) { expected_on(path, q, m, T, B, TB, BTB); });
}

}  // namespace rainex
