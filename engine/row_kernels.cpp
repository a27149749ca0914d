// Each kernel is written once, as a plain loop the compiler vectorizes across rows, and compiled
// three times: for any x86-64 (SSE2), for AVX2 and for AVX-512. Vectorizing across rows keeps
// each row's operations and their order; sums along a row or down a column stay scalar chains
// (the compiler never reorders a float sum without -ffast-math, which the build forbids).
#include "engine/row_kernels.h"

#include <array>
#include <cmath>

namespace rainex {
namespace {

constexpr float kMissingMark = -900.0f;
constexpr int kBlock = 64;  // rows worked at once

[[gnu::always_inline]] inline void column_update_body(float* uj, const float* ui, float f,
                                                      int n) {
    for (int k = 0; k < n; ++k) uj[k] = uj[k] + f * ui[k];
}

[[gnu::always_inline]] inline float row_updates_body(float* u, std::ptrdiff_t ld, int rows, int c,
                                                     const float* ri, const float* rv) {
    float sums[kBlock];
    float last = 0.0f;
    for (int j0 = 0; j0 < rows; j0 += kBlock) {
        const int nb = rows - j0 < kBlock ? rows - j0 : kBlock;
        for (int b = 0; b < nb; ++b) sums[b] = 0.0f;
        for (int k = 0; k < c; ++k) {
            const float rik = ri[k];
            const float* const col = u + j0 + k * ld;
            for (int b = 0; b < nb; ++b) sums[b] += col[b] * rik;
        }
        for (int k = 0; k < c; ++k) {
            const float r = rv[k];
            float* const col = u + j0 + k * ld;
            for (int b = 0; b < nb; ++b) col[b] = col[b] + sums[b] * r;
        }
        last = sums[nb - 1];
    }
    return last;
}

[[gnu::always_inline]] inline int estimate_rows_body(float* z, std::ptrdiff_t ld, int rows, int na,
                                                     int i, const float* beta, const float* zor,
                                                     float* zold, bool measure, float* pending) {
    float est[kBlock];
    float change[kBlock];
    int missing[kBlock];
    int n = 0;
    float* const zi = z + i * ld;
    for (int r0 = 0; r0 < rows; r0 += kBlock) {
        const int nb = rows - r0 < kBlock ? rows - r0 : kBlock;
        for (int b = 0; b < nb; ++b) est[b] = 0.0f;
        for (int j = 0; j < na; ++j) {
            if (j == i) continue;
            const float bj = beta[j];
            const float* const zj = z + r0 + j * ld;
            for (int b = 0; b < nb; ++b) est[b] += zj[b] * bj;
        }
        for (int b = 0; b < nb; ++b) {
            const bool m = !(zor[r0 + b] >= kMissingMark);
            const float v = m ? est[b] : zi[r0 + b];
            change[b] = std::fabs(v - zold[r0 + b]);
            missing[b] = m ? 1 : 0;
            zi[r0 + b] = v;
            zold[r0 + b] = v;
        }
        if (measure) {
            // The changes of the missing rows, packed in row order (no branch on the row).
            for (int b = 0; b < nb; ++b) {
                pending[n] = change[b];
                n += missing[b];
            }
        }
    }
    return measure ? n : 0;
}

#if defined(__x86_64__) || defined(__i386__)
#define RAINEX_X86_PATHS 1
[[gnu::target("avx2")]] void column_update_avx2(float* uj, const float* ui, float f, int n) {
    column_update_body(uj, ui, f, n);
}
[[gnu::target("avx512f,avx512vl,avx512bw,avx512dq")]] void column_update_avx512(
    float* uj, const float* ui, float f, int n) {
    column_update_body(uj, ui, f, n);
}
[[gnu::target("avx2")]] float row_updates_avx2(float* u, std::ptrdiff_t ld, int rows, int c,
                                               const float* ri, const float* rv) {
    return row_updates_body(u, ld, rows, c, ri, rv);
}
[[gnu::target("avx512f,avx512vl,avx512bw,avx512dq")]] float row_updates_avx512(
    float* u, std::ptrdiff_t ld, int rows, int c, const float* ri, const float* rv) {
    return row_updates_body(u, ld, rows, c, ri, rv);
}
[[gnu::target("avx2")]] int estimate_rows_avx2(float* z, std::ptrdiff_t ld, int rows, int na,
                                               int i, const float* beta, const float* zor,
                                               float* zold, bool measure, float* pending) {
    return estimate_rows_body(z, ld, rows, na, i, beta, zor, zold, measure, pending);
}
[[gnu::target("avx512f,avx512vl,avx512bw,avx512dq")]] int estimate_rows_avx512(
    float* z, std::ptrdiff_t ld, int rows, int na, int i, const float* beta, const float* zor,
    float* zold, bool measure, float* pending) {
    return estimate_rows_body(z, ld, rows, na, i, beta, zor, zold, measure, pending);
}

#endif

}  // namespace

bool has_vector_unit(VectorUnit unit) {
#ifndef RAINEX_X86_PATHS
    return unit == VectorUnit::plain;
#else
    switch (unit) {
        case VectorUnit::plain:
            return true;
        case VectorUnit::avx2:
            return __builtin_cpu_supports("avx2");
        case VectorUnit::avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    }
    return false;
#endif
}

VectorUnit vector_unit() {
    if (has_vector_unit(VectorUnit::avx512)) return VectorUnit::avx512;
    if (has_vector_unit(VectorUnit::avx2)) return VectorUnit::avx2;
    return VectorUnit::plain;
}

void column_update(VectorUnit unit, float* uj, const float* ui, float f, int n) {
#ifdef RAINEX_X86_PATHS
    switch (unit) {
        case VectorUnit::avx512:
            return column_update_avx512(uj, ui, f, n);
        case VectorUnit::avx2:
            return column_update_avx2(uj, ui, f, n);
        case VectorUnit::plain:
            break;
    }
#else
    (void)unit;
#endif
    column_update_body(uj, ui, f, n);
}

float row_updates(VectorUnit unit, float* u, std::ptrdiff_t ld, int rows, int c, const float* ri,
                  const float* rv) {
#ifdef RAINEX_X86_PATHS
    switch (unit) {
        case VectorUnit::avx512:
            return row_updates_avx512(u, ld, rows, c, ri, rv);
        case VectorUnit::avx2:
            return row_updates_avx2(u, ld, rows, c, ri, rv);
        case VectorUnit::plain:
            break;
    }
#else
    (void)unit;
#endif
    return row_updates_body(u, ld, rows, c, ri, rv);
}

int estimate_rows(VectorUnit unit, float* z, std::ptrdiff_t ld, int rows, int na, int i,
                  const float* beta, const float* zor, float* zold, bool measure,
                  float* pending) {
#ifdef RAINEX_X86_PATHS
    switch (unit) {
        case VectorUnit::avx512:
            return estimate_rows_avx512(z, ld, rows, na, i, beta, zor, zold, measure, pending);
        case VectorUnit::avx2:
            return estimate_rows_avx2(z, ld, rows, na, i, beta, zor, zold, measure, pending);
        case VectorUnit::plain:
            break;
    }
#else
    (void)unit;
#endif
    return estimate_rows_body(z, ld, rows, na, i, beta, zor, zold, measure, pending);
}

}  // namespace rainex
