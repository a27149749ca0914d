// One body, written with vectors of eight doubles (a lane a row), compiled for any x86-64 (SSE2,
// where a vector is four registers), for AVX2 (two) and for AVX-512 (one). The square roots are
// the correctly rounded ones of each unit, the build forbids fused multiply-adds, and each lane
// does its row's operations in the order of the formulas, so the paths give the same bits.
#include "engine/row_errors.h"

#include <cmath>

#include "io/contract.h"
#include "io/limits.h"

#ifdef RAINEX_X86_PATHS
#include <immintrin.h>
#endif

namespace rainex {
namespace {

constexpr int N = kMaxGauges;
constexpr int kLanes = 8;
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));

// The rows first..first+n-1 of the set (n at most kLanes; the other lanes work zeros): row[u],
// the row of lane u (from 0; -1 for no row), and var[u + e kLanes], the variance of estimated
// gauge e in lane u.
[[gnu::always_inline]] inline void variances(const RowErrors& s, int first, int n, int* row,
                                             double* var) {
    const int q = s.q;
    for (int u = 0; u < kLanes; ++u) row[u] = u < n ? s.rows[first + u] - 1 : -1;
    Lanes z[N];
    for (int k = 0; k < q; ++k) {
        const float* column = s.z[k];
        for (int u = 0; u < kLanes; ++u) {
            z[k][u] = row[u] >= 0 ? static_cast<double>(column[row[u]]) : 0.0;
        }
    }
    Lanes Gz[N];
    for (int k = 0; k < q; ++k) Gz[k] = Lanes{};
    for (int l = 0; l < q; ++l) {
        const double* g = s.G + l * q;
        for (int k = 0; k < q; ++k) Gz[k] += g[k] * z[l];
    }
    const Lanes zero = {};
    Lanes d2 = zero;
    for (int k = 0; k < q; ++k) d2 += z[k] * Gz[k];
    const Lanes grow = 1.0 + (d2 > zero ? d2 : zero);
    for (int e = 0; e < s.m; ++e) {
        const Lanes spread = s.per_row[e] > 0.0 ? grow * s.per_row[e] : zero + 1.0;
        Lanes weight = zero + 1.0;
        if (s.relative[e] > 0.0) {
            const float* column = s.est[e];
            Lanes estimate;
            for (int u = 0; u < kLanes; ++u) {
                estimate[u] = row[u] >= 0 ? static_cast<double>(column[row[u]]) : 0.0;
            }
            const Lanes share = 1.0 + estimate * s.relative[e];
            const Lanes least = zero + kLeastShare;
            weight = share > least ? share : least;
        }
        const Lanes v = s.base[e] * (1.0 + spread) * weight;
        __builtin_memcpy(var + e * kLanes, &v, sizeof v);
    }
}

// The standard errors of the block's n rows: the roots root[u + e kLanes], rounded to float.
[[gnu::always_inline]] inline void store(const RowErrors& s, int n, const int* row,
                                         const double* root) {
    for (int e = 0; e < s.m; ++e) {
        float* out = s.se[e];
        for (int u = 0; u < n; ++u) out[row[u]] = static_cast<float>(root[u + e * kLanes]);
    }
}

// The number of rows of the block starting at `first`.
int block_rows(const RowErrors& s, int first) {
    return s.count - first < kLanes ? s.count - first : kLanes;
}

void all_rows_plain(const RowErrors& s) {
    for (int i = 0; i < s.count; i += kLanes) {
        const int n = block_rows(s, i);
        int row[kLanes];
        double var[N * kLanes], root[N * kLanes];
        variances(s, i, n, row, var);
        for (int x = 0; x < s.m * kLanes; ++x) root[x] = std::sqrt(var[x]);
        store(s, n, row, root);
    }
}

void all_rows_on(PlainPath, const RowErrors& s) { all_rows_plain(s); }

#ifdef RAINEX_X86_PATHS
[[RAINEX_AVX2]] void all_rows_on(Avx2Path, const RowErrors& s) {
    for (int i = 0; i < s.count; i += kLanes) {
        const int n = block_rows(s, i);
        int row[kLanes];
        double var[N * kLanes], root[N * kLanes];
        variances(s, i, n, row, var);
        for (int x = 0; x < s.m * kLanes; x += 4) {
            _mm256_storeu_pd(root + x, _mm256_sqrt_pd(_mm256_loadu_pd(var + x)));
        }
        store(s, n, row, root);
    }
}
[[RAINEX_AVX512]] void all_rows_on(Avx512Path, const RowErrors& s) {
    for (int i = 0; i < s.count; i += kLanes) {
        const int n = block_rows(s, i);
        int row[kLanes];
        double var[N * kLanes], root[N * kLanes];
        variances(s, i, n, row, var);
        for (int x = 0; x < s.m * kLanes; x += kLanes) {
            _mm512_storeu_pd(root + x, _mm512_maskz_sqrt_pd(0xFF, _mm512_loadu_pd(var + x)));
        }
        store(s, n, row, root);
    }
}
#endif

}  // namespace

void row_errors(VectorUnit unit, const RowErrors& set) {
    RAINEX_REQUIRE(set.q >= 0 && set.m >= 0 && set.q + set.m <= kMaxGauges && set.count >= 0,
                   "row_errors: 0 <= q, 0 <= m, q + m <= 10, count >= 0");
    on_vector_unit(unit, [&](auto path) { all_rows_on(path, set); });
}

}  // namespace rainex
