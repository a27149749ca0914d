// One body, written with vectors of eight doubles (the eight partial sums of a cross product),
// compiled for any x86-64 (SSE2, where a vector is four registers), for AVX2 (two) and for
// AVX-512 (one). A lane's sum is the same chain of additions on every path, and the build forbids
// fused multiply-adds, so the paths give the same bits.
#include "engine/cross_products.h"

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

#if defined(__x86_64__) || defined(__i386__)
#define RAINEX_X86_PATHS 1
[[gnu::target("avx2")]] void all_pairs_avx2(const float* const* z, const float* const* o, int n,
                                            int rows, double* zz, double* oo) {
    all_pairs<2>(z, o, n, rows, zz, oo);
}
[[gnu::target("avx512f,avx512vl,avx512bw,avx512dq")]] void all_pairs_avx512(
    const float* const* z, const float* const* o, int n, int rows, double* zz, double* oo) {
    all_pairs<4>(z, o, n, rows, zz, oo);
}
#endif

}  // namespace

void cross_products(VectorUnit unit, const float* const* z, const float* const* o, int n, int rows,
                    double* zz, double* oo) {
#ifdef RAINEX_X86_PATHS
    switch (unit) {
        case VectorUnit::avx512:
            return all_pairs_avx512(z, o, n, rows, zz, oo);
        case VectorUnit::avx2:
            return all_pairs_avx2(z, o, n, rows, zz, oo);
        case VectorUnit::plain:
            break;
    }
#else
    (void)unit;
#endif
    all_pairs<1>(z, o, n, rows, zz, oo);
}

}  // namespace rainex
