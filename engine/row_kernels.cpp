// Each kernel is written once, as a plain loop the compiler vectorizes across rows, and compiled
// three times: for any x86-64 (SSE2), for AVX2 and for AVX-512. Vectorizing across rows keeps
// each row's operations and their order; sums along a row or down a column stay scalar chains
// (the compiler never reorders a float sum without -ffast-math, which the build forbids).
//
// Why one file of some 650 lines: its three kernel families (the reduction's passes for svd, the
// infilling's re-estimates, the leverages' quadratic forms) share the lane types and macros, the
// AVX-512 transpose and the per-unit target wrappers and entry points below; split by family,
// each file would repeat that machinery or need a private header for it. (The vector units'
// enum, detection, attributes and dispatch live in vector_unit.h.)
#include "engine/row_kernels.h"

#include <array>
#include <cmath>
#include <utility>

#include "io/contract.h"
#include "io/limits.h"

namespace rainex {
namespace {

// W floats worked as one vector: 4 on SSE2, 8 on AVX2, 16 on AVX-512 (each path uses the
// width of its registers; a wider vector would be worked a lane at a time).
template <int W>
struct Lanes {
    typedef float V __attribute__((vector_size(W * sizeof(float))));
    // The same lanes at any float's address.
    typedef float At __attribute__((vector_size(W * sizeof(float)), aligned(4), may_alias));
    typedef int Bits __attribute__((vector_size(W * sizeof(float))));
};
#define RAINEX_LANES(p) (*reinterpret_cast<const typename Lanes<W>::At*>(p))
#define RAINEX_LANES_OUT(p) (*reinterpret_cast<typename Lanes<W>::At*>(p))

#ifdef RAINEX_X86_PATHS
// Rows r and r + S of one stage: in lane e of the first half of each block of 2S lanes, row r
// keeps its lane and row r + S takes row r's lane e + S; in the second half row r takes row
// r + S's lane e - S and row r + S keeps its lane.
template <int S, int... E>
[[gnu::always_inline]] inline void trade_blocks(Lanes<16>::V* p, int r,
                                                std::integer_sequence<int, E...>) {
    const Lanes<16>::V a = p[r];
    const Lanes<16>::V b = p[r + S];
    p[r] = __builtin_shufflevector(a, b, ((E / S) % 2 == 0 ? E : 16 + E - S)...);
    p[r + S] = __builtin_shufflevector(a, b, ((E / S) % 2 == 0 ? E + S : 16 + E)...);
}

// One stage of turning 16 vectors of 16 lanes (rows p[0..15], lanes their elements) about the
// diagonal: rows r and r + S trade their off-diagonal blocks of S by S. After the stages 8, 4,
// 2 and 1, p[t][j] holds what p[j][t] held. Only lanes move; no value changes.
template <int S>
[[gnu::always_inline]] inline void turn_stage(Lanes<16>::V* p) {
    for (int r0 = 0; r0 < 16; r0 += 2 * S) {
        for (int r = r0; r < r0 + S; ++r) {
            trade_blocks<S>(p, r, std::make_integer_sequence<int, 16>{});
        }
    }
}

// column_products in the lanes of one vector, C columns (at most 16): per block of 16 rows the
// products of each column are formed down the rows, turned so that a row's products across the
// columns stand in one vector, and added to the sums a row at a time; the rows after the last
// whole block go on one by one.
template <int C>
[[gnu::always_inline]] inline void products_in_lanes(const float* ui, const float* first,
                                                     std::ptrdiff_t ld, int count, float* dot) {
    constexpr int W = 16;
    typedef Lanes<W>::V V;
    V acc = {};
    int k = 0;
    for (; k + W <= count; k += W) {
        const V u = RAINEX_LANES(ui + k);
        V p[W];
        for (int j = 0; j < C; ++j) p[j] = u * RAINEX_LANES(first + k + j * ld);
        for (int j = C; j < W; ++j) p[j] = V{};
        turn_stage<8>(p);
        turn_stage<4>(p);
        turn_stage<2>(p);
        turn_stage<1>(p);
        for (int t = 0; t < W; ++t) acc = acc + p[t];
    }
    float sums[W];
    __builtin_memcpy(sums, &acc, sizeof sums);
    for (; k < count; ++k) {
        const float u = ui[k];
        for (int j = 0; j < C; ++j) sums[j] += u * first[k + j * ld];
    }
    for (int j = 0; j < C; ++j) dot[j] = sums[j];
}
#endif

template <int W>
[[gnu::always_inline]] inline float copy_columns_body(float* dst, std::ptrdiff_t ldd,
                                                      const float* src, std::ptrdiff_t lds,
                                                      int rows, int cols) {
    float chain = 0.0f;
    int b = 0;
    for (; b + W <= rows; b += W) {
        for (int j = 0; j < cols; ++j)
            RAINEX_LANES_OUT(dst + b + j * ldd) = RAINEX_LANES(src + b + j * lds);
        for (int h = 0; h < W; ++h) chain += std::fabs(src[b + h]);
    }
    for (; b < rows; ++b) {
        for (int j = 0; j < cols; ++j) dst[b + j * ldd] = src[b + j * lds];
        chain += std::fabs(src[b]);
    }
    return chain;
}

template <int W>
[[gnu::always_inline]] inline float divide_and_square_body(float* u, float scale, int n) {
    typedef typename Lanes<W>::V V;
    float s = 0.0f;
    int b = 0;
    for (; b + W <= n; b += W) {
        const V v = RAINEX_LANES(u + b) / scale;
        RAINEX_LANES_OUT(u + b) = v;
        const V q = v * v;
        for (int h = 0; h < W; ++h) s += q[h];
    }
    for (; b < n; ++b) {
        u[b] = u[b] / scale;
        s += u[b] * u[b];
    }
    return s;
}

// The sums of column_products for C columns at once, each running in a register of its own.
template <int C>
[[gnu::always_inline]] inline void products_of(const float* ui, const float* first,
                                               std::ptrdiff_t ld, int count, float* dot) {
    float acc[C];
    for (int c = 0; c < C; ++c) acc[c] = 0.0f;
    for (int k = 0; k < count; ++k) {
        const float u = ui[k];
        for (int c = 0; c < C; ++c) acc[c] += u * first[k + c * ld];
    }
    for (int c = 0; c < C; ++c) dot[c] = acc[c];
}

[[gnu::always_inline]] inline void products_one_by_one(const float* ui, const float* first,
                                                       std::ptrdiff_t ld, int count, int c,
                                                       float* dot) {
    switch (c) {
        case 1:
            return products_of<1>(ui, first, ld, count, dot);
        case 2:
            return products_of<2>(ui, first, ld, count, dot);
        case 3:
            return products_of<3>(ui, first, ld, count, dot);
        case 4:
            return products_of<4>(ui, first, ld, count, dot);
        case 5:
            return products_of<5>(ui, first, ld, count, dot);
        case 6:
            return products_of<6>(ui, first, ld, count, dot);
        case 7:
            return products_of<7>(ui, first, ld, count, dot);
        case 8:
            return products_of<8>(ui, first, ld, count, dot);
        case 9:
            return products_of<9>(ui, first, ld, count, dot);
        default:
            break;
    }
    for (int j = 0; j < c; ++j) dot[j] = 0.0f;
    for (int k = 0; k < count; ++k) {
        const float uk = ui[k];
        for (int j = 0; j < c; ++j) dot[j] += uk * first[k + j * ld];
    }
}

// One row of reduce_rows.
[[gnu::always_inline]] inline void reduce_row(float* u, std::ptrdiff_t ld, int b, int c, float* ui,
                                              const float* f, float scale, const float* ri,
                                              const float* rv) {
    if (f != nullptr) {
        for (int k = 0; k < c; ++k) u[b + k * ld] = u[b + k * ld] + f[k] * ui[b];
        ui[b] = scale * ui[b];
    }
    if (ri != nullptr) {
        float s = 0.0f;
        for (int k = 0; k < c; ++k) s += u[b + k * ld] * ri[k];
        for (int k = 0; k < c; ++k) u[b + k * ld] = u[b + k * ld] + s * rv[k];
    }
}

// W rows at a time, as many columns as the call has (C, up to kHeldColumns) or any number (C = 0,
// c given): with C known the rows' values stay in registers from the column update to the row
// update, and the chain of the first column takes them as they are finished.
constexpr int kHeldColumns = 9;

template <int W, int C>
[[gnu::always_inline]] inline float reduce_rows_body(float* u, std::ptrdiff_t ld, int rows, int c,
                                                     float* ui, const float* f, float scale,
                                                     const float* ri, const float* rv) {
    typedef typename Lanes<W>::V V;
    constexpr int held = C > 0 ? C : 1;
    const int n = C > 0 ? C : c;
    const V zero = {};
    float chain = 0.0f;
    int b = 0;
    for (; b + W <= rows; b += W) {
        V v[held];
        if constexpr (C > 0) {
            for (int k = 0; k < C; ++k) v[k] = RAINEX_LANES(u + b + k * ld);
        }
        if (f != nullptr) {
            const V x = RAINEX_LANES(ui + b);
            for (int k = 0; k < n; ++k) {
                if constexpr (C > 0) {
                    v[k] = v[k] + f[k] * x;
                } else {
                    float* const col = u + b + k * ld;
                    RAINEX_LANES_OUT(col) = RAINEX_LANES(col) + f[k] * x;
                }
            }
            RAINEX_LANES_OUT(ui + b) = scale * x;
        }
        if (ri != nullptr) {
            V s = zero;
            for (int k = 0; k < n; ++k) {
                if constexpr (C > 0) {
                    s = s + v[k] * ri[k];
                } else {
                    s = s + RAINEX_LANES(u + b + k * ld) * ri[k];
                }
            }
            for (int k = 0; k < n; ++k) {
                if constexpr (C > 0) {
                    v[k] = v[k] + s * rv[k];
                } else {
                    float* const col = u + b + k * ld;
                    RAINEX_LANES_OUT(col) = RAINEX_LANES(col) + s * rv[k];
                }
            }
        }
        if constexpr (C > 0) {
            for (int k = 0; k < C; ++k) RAINEX_LANES_OUT(u + b + k * ld) = v[k];
            for (int h = 0; h < W; ++h) chain += std::fabs(v[0][h]);
        } else {
            for (int h = 0; h < W; ++h) chain += std::fabs(u[b + h]);
        }
    }
    for (; b < rows; ++b) {
        reduce_row(u, ld, b, n, ui, f, scale, ri, rv);
        chain += std::fabs(u[b]);
    }
    return chain;
}

template <int W>
[[gnu::always_inline]] inline float reduce_rows_of(float* u, std::ptrdiff_t ld, int rows, int c,
                                                   float* ui, const float* f, float scale,
                                                   const float* ri, const float* rv) {
    switch (c) {
        case 1:
            return reduce_rows_body<W, 1>(u, ld, rows, c, ui, f, scale, ri, rv);
        case 2:
            return reduce_rows_body<W, 2>(u, ld, rows, c, ui, f, scale, ri, rv);
        case 3:
            return reduce_rows_body<W, 3>(u, ld, rows, c, ui, f, scale, ri, rv);
        case 4:
            return reduce_rows_body<W, 4>(u, ld, rows, c, ui, f, scale, ri, rv);
        case 5:
            return reduce_rows_body<W, 5>(u, ld, rows, c, ui, f, scale, ri, rv);
        case 6:
            return reduce_rows_body<W, 6>(u, ld, rows, c, ui, f, scale, ri, rv);
        case 7:
            return reduce_rows_body<W, 7>(u, ld, rows, c, ui, f, scale, ri, rv);
        case 8:
            return reduce_rows_body<W, 8>(u, ld, rows, c, ui, f, scale, ri, rv);
        case kHeldColumns:
            return reduce_rows_body<W, kHeldColumns>(u, ld, rows, c, ui, f, scale, ri, rv);
        default:
            return reduce_rows_body<W, 0>(u, ld, rows, c, ui, f, scale, ri, rv);
    }
}

constexpr int kBlockRows = 32;  // rows of the re-estimate held in registers at once

// One row of the re-estimate, as estimate_rows describes it.
[[gnu::always_inline]] inline void estimate_row(float* z, std::ptrdiff_t ld, int r, int na, int i,
                                                const float* beta, const float* zor, float* zold,
                                                bool measure, float* pending) {
    float* const zi = z + i * ld;
    float v = zi[r];
    const bool m = !(zor[r] >= kMissingMark);
    if (m) {
        float e = 0.0f;
        for (int j = 0; j < na; ++j) {
            if (j != i) e += z[r + j * ld] * beta[j];
        }
        v = e;
        zi[r] = v;
    }
    if (measure) pending[r] = m ? std::fabs(v - zold[r]) : 0.0f;
    zold[r] = v;
}

template <int W>
[[gnu::always_inline]] inline void estimate_rows_body(float* z, std::ptrdiff_t ld, int rows, int na,
                                                      int i, const float* beta, const float* zor,
                                                      float* zold, bool measure, float* pending) {
    typedef typename Lanes<W>::V V;
    constexpr int NV = kBlockRows / W;
    float* const zi = z + i * ld;
    const V zero = {};
    int r = 0;
    // 32 rows at a time, their estimates held in registers while the gauges go by.
    for (; r + kBlockRows <= rows; r += kBlockRows) {
        V e[NV];
        for (int h = 0; h < NV; ++h) e[h] = zero;
        for (int j = 0; j < na; ++j) {
            if (j == i) continue;
            const float bj = beta[j];  // a scalar with a vector stands in every lane as it is
            const float* const zj = z + r + j * ld;
            for (int h = 0; h < NV; ++h) e[h] = e[h] + RAINEX_LANES(zj + h * W) * bj;
        }
        for (int h = 0; h < NV; ++h) {
            const int at = r + h * W;
            // A row is missing unless its value is >= -900.0 (a NaN is missing).
            const auto present = RAINEX_LANES(zor + at) >= kMissingMark;
            const V v = present ? RAINEX_LANES(zi + at) : e[h];
            if (measure) {
                V d = v - RAINEX_LANES(zold + at);
                // |d|: the sign bit cleared.
                typename Lanes<W>::Bits bits;
                __builtin_memcpy(&bits, &d, sizeof bits);
                bits &= 0x7FFFFFFF;
                __builtin_memcpy(&d, &bits, sizeof d);
                RAINEX_LANES_OUT(pending + at) = present ? zero : d;
            }
            RAINEX_LANES_OUT(zi + at) = v;
            RAINEX_LANES_OUT(zold + at) = v;
        }
    }
    for (; r < rows; ++r) estimate_row(z, ld, r, na, i, beta, zor, zold, measure, pending);
}

// A block of NV vectors of rows through every gauge of the pass (NA of them, known when
// compiled): the block's values of all gauges stay in registers from one gauge to the next, so
// that a gauge takes the new values of the gauges before it without a round trip through memory.
template <int W, int NA, int NV>
[[gnu::always_inline]] inline void estimate_block(float* z, std::ptrdiff_t ld, int r,
                                                  const float* beta, std::ptrdiff_t ldb,
                                                  const float* const* zor, float* zold,
                                                  std::ptrdiff_t ldo, bool measure, float* pending,
                                                  std::ptrdiff_t ldp) {
    typedef typename Lanes<W>::V V;
    const V zero = {};
    V zc[NA][NV];
    for (int j = 0; j < NA; ++j)
        for (int h = 0; h < NV; ++h) zc[j][h] = RAINEX_LANES(z + r + h * W + j * ld);
    for (int i = 0; i < NA; ++i) {
        const float* const b = beta + i * ldb;
        V e[NV];
        for (int h = 0; h < NV; ++h) e[h] = zero;
        for (int j = 0; j < NA; ++j) {
            if (j == i) continue;
            const float bj = b[j];
            for (int h = 0; h < NV; ++h) e[h] = e[h] + zc[j][h] * bj;
        }
        for (int h = 0; h < NV; ++h) {
            const int at = r + h * W;
            const auto present = RAINEX_LANES(zor[i] + at) >= kMissingMark;
            const V v = present ? zc[i][h] : e[h];
            float* const zo = zold + i * ldo + at;
            if (measure) {
                V d = v - RAINEX_LANES(zo);
                typename Lanes<W>::Bits bits;
                __builtin_memcpy(&bits, &d, sizeof bits);
                bits &= 0x7FFFFFFF;
                __builtin_memcpy(&d, &bits, sizeof d);
                RAINEX_LANES_OUT(pending + i * ldp + at) = present ? zero : d;
            }
            zc[i][h] = v;
            RAINEX_LANES_OUT(z + at + i * ld) = v;
            RAINEX_LANES_OUT(zo) = v;
        }
    }
}

// The blocks of four vectors of rows that the rows hold; returns the rows done.
template <int W, int NA>
[[gnu::always_inline]] inline int estimate_blocks(float* z, std::ptrdiff_t ld, int rows,
                                                  const float* beta, std::ptrdiff_t ldb,
                                                  const float* const* zor, float* zold,
                                                  std::ptrdiff_t ldo, bool measure, float* pending,
                                                  std::ptrdiff_t ldp) {
    constexpr int NV = 4;
    int r = 0;
    if constexpr (W < 8) return r;  // 16 registers of 4 lanes hold too little: gauge by gauge
    for (; r + NV * W <= rows; r += NV * W)
        estimate_block<W, NA, NV>(z, ld, r, beta, ldb, zor, zold, ldo, measure, pending, ldp);
    return r;
}

template <int W>
[[gnu::always_inline]] inline void estimate_pass_body(float* z, std::ptrdiff_t ld, int rows, int na,
                                                      const float* beta, std::ptrdiff_t ldb,
                                                      const float* const* zor, float* zold,
                                                      std::ptrdiff_t ldo, bool measure,
                                                      float* pending, std::ptrdiff_t ldp) {
    int done = 0;
#define RAINEX_BLOCKS(n)                                                                          \
    case n:                                                                                       \
        done =                                                                                    \
            estimate_blocks<W, n>(z, ld, rows, beta, ldb, zor, zold, ldo, measure, pending, ldp); \
        break;
    switch (na) {
        RAINEX_BLOCKS(1)
        RAINEX_BLOCKS(2)
        RAINEX_BLOCKS(3)
        RAINEX_BLOCKS(4)
        RAINEX_BLOCKS(5)
        RAINEX_BLOCKS(6)
        RAINEX_BLOCKS(7)
        RAINEX_BLOCKS(8)
        RAINEX_BLOCKS(9)
        RAINEX_BLOCKS(10)
        default:
            break;
    }
#undef RAINEX_BLOCKS
    // The rows left over (and any number of gauges beyond 10), gauge by gauge.
    for (int i = 0; i < na; ++i) {
        estimate_rows_body<W>(z + done, ld, rows - done, na, i, beta + i * ldb, zor[i] + done,
                              zold + i * ldo + done, measure, pending + i * ldp + done);
    }
}

// One row of quadratic_forms.
[[gnu::always_inline]] inline float quadratic_form_row(const float* zold, std::ptrdiff_t ld, int r,
                                                       const int* cols, int n, const float* a) {
    float z[10];
    for (int p = 0; p < n; ++p) z[p] = zold[r + cols[p] * ld];
    float q_sum = 0.0f;
    for (int q = 0; q < n; ++q) {
        float t = 0.0f;
        for (int p = 0; p < n; ++p) t += a[q + 10 * p] * z[p];
        q_sum += z[q] * t;
    }
    return q_sum;
}

template <int W>
[[gnu::always_inline]] inline void quadratic_forms_body(const float* zold, std::ptrdiff_t ld,
                                                        int rows, const int* cols, int n,
                                                        const float* a, float* out) {
    typedef typename Lanes<W>::V V;
    const V zero = {};
    int r = 0;
    for (; r + W <= rows; r += W) {
        V z[10];
        for (int p = 0; p < n; ++p) z[p] = RAINEX_LANES(zold + r + cols[p] * ld);
        V q_sum = zero;
        for (int q = 0; q < n; ++q) {
            V t = zero;
            for (int p = 0; p < n; ++p) t = t + a[q + 10 * p] * z[p];
            q_sum = q_sum + z[q] * t;
        }
        RAINEX_LANES_OUT(out + r) = q_sum;
    }
    for (; r < rows; ++r) out[r] = quadratic_form_row(zold, ld, r, cols, n, a);
}

// Each kernel's paths: the plain one for any machine, then AVX2 and AVX-512.
void column_products_on(PlainPath, const float* ui, const float* first, std::ptrdiff_t ld,
                        int count, int c, float* dot) {
    products_one_by_one(ui, first, ld, count, c, dot);
}
float copy_columns_on(PlainPath, float* dst, std::ptrdiff_t ldd, const float* src,
                      std::ptrdiff_t lds, int rows, int cols) {
    return copy_columns_body<4>(dst, ldd, src, lds, rows, cols);
}
float divide_and_square_on(PlainPath, float* u, float scale, int n) {
    return divide_and_square_body<4>(u, scale, n);
}
float reduce_rows_on(PlainPath, float* u, std::ptrdiff_t ld, int rows, int c, float* ui,
                     const float* f, float scale, const float* ri, const float* rv) {
    return reduce_rows_of<4>(u, ld, rows, c, ui, f, scale, ri, rv);
}
void estimate_rows_on(PlainPath, float* z, std::ptrdiff_t ld, int rows, int na, int i,
                      const float* beta, const float* zor, float* zold, bool measure,
                      float* pending) {
    estimate_rows_body<4>(z, ld, rows, na, i, beta, zor, zold, measure, pending);
}
void estimate_pass_on(PlainPath, float* z, std::ptrdiff_t ld, int rows, int na, const float* beta,
                      std::ptrdiff_t ldb, const float* const* zor, float* zold, std::ptrdiff_t ldo,
                      bool measure, float* pending, std::ptrdiff_t ldp) {
    estimate_pass_body<4>(z, ld, rows, na, beta, ldb, zor, zold, ldo, measure, pending, ldp);
}
void quadratic_forms_on(PlainPath, const float* zold, std::ptrdiff_t ld, int rows, const int* cols,
                        int n, const float* a, float* out) {
    quadratic_forms_body<4>(zold, ld, rows, cols, n, a, out);
}

#ifdef RAINEX_X86_PATHS
[[RAINEX_AVX2]] void column_products_on(Avx2Path, const float* ui, const float* first,
                                        std::ptrdiff_t ld, int count, int c, float* dot) {
    products_one_by_one(ui, first, ld, count, c, dot);
}
[[RAINEX_AVX512]] void column_products_on(Avx512Path, const float* ui, const float* first,
                                          std::ptrdiff_t ld, int count, int c, float* dot) {
    switch (c) {  // up to 3 columns the sums in registers of their own keep pace with the rows
        case 4:
            return products_in_lanes<4>(ui, first, ld, count, dot);
        case 5:
            return products_in_lanes<5>(ui, first, ld, count, dot);
        case 6:
            return products_in_lanes<6>(ui, first, ld, count, dot);
        case 7:
            return products_in_lanes<7>(ui, first, ld, count, dot);
        case 8:
            return products_in_lanes<8>(ui, first, ld, count, dot);
        case 9:
            return products_in_lanes<9>(ui, first, ld, count, dot);
        case 10:
            return products_in_lanes<10>(ui, first, ld, count, dot);
        case 11:
            return products_in_lanes<11>(ui, first, ld, count, dot);
        case 12:
            return products_in_lanes<12>(ui, first, ld, count, dot);
        case 13:
            return products_in_lanes<13>(ui, first, ld, count, dot);
        case 14:
            return products_in_lanes<14>(ui, first, ld, count, dot);
        case 15:
            return products_in_lanes<15>(ui, first, ld, count, dot);
        case 16:
            return products_in_lanes<16>(ui, first, ld, count, dot);
        default:
            return products_one_by_one(ui, first, ld, count, c, dot);
    }
}
[[RAINEX_AVX2]] float copy_columns_on(Avx2Path, float* dst, std::ptrdiff_t ldd, const float* src,
                                      std::ptrdiff_t lds, int rows, int cols) {
    return copy_columns_body<8>(dst, ldd, src, lds, rows, cols);
}
[[RAINEX_AVX512]] float copy_columns_on(Avx512Path, float* dst, std::ptrdiff_t ldd,
                                        const float* src, std::ptrdiff_t lds, int rows, int cols) {
    return copy_columns_body<16>(dst, ldd, src, lds, rows, cols);
}
[[RAINEX_AVX2]] float divide_and_square_on(Avx2Path, float* u, float scale, int n) {
    return divide_and_square_body<8>(u, scale, n);
}
[[RAINEX_AVX512]] float divide_and_square_on(Avx512Path, float* u, float scale, int n) {
    return divide_and_square_body<16>(u, scale, n);
}
[[RAINEX_AVX2]] float reduce_rows_on(Avx2Path, float* u, std::ptrdiff_t ld, int rows, int c,
                                     float* ui, const float* f, float scale, const float* ri,
                                     const float* rv) {
    return reduce_rows_of<8>(u, ld, rows, c, ui, f, scale, ri, rv);
}
[[RAINEX_AVX512]] float reduce_rows_on(Avx512Path, float* u, std::ptrdiff_t ld, int rows, int c,
                                       float* ui, const float* f, float scale, const float* ri,
                                       const float* rv) {
    return reduce_rows_of<16>(u, ld, rows, c, ui, f, scale, ri, rv);
}
[[RAINEX_AVX2]] void estimate_rows_on(Avx2Path, float* z, std::ptrdiff_t ld, int rows, int na,
                                      int i, const float* beta, const float* zor, float* zold,
                                      bool measure, float* pending) {
    estimate_rows_body<8>(z, ld, rows, na, i, beta, zor, zold, measure, pending);
}
[[RAINEX_AVX512]] void estimate_rows_on(Avx512Path, float* z, std::ptrdiff_t ld, int rows, int na,
                                        int i, const float* beta, const float* zor, float* zold,
                                        bool measure, float* pending) {
    estimate_rows_body<16>(z, ld, rows, na, i, beta, zor, zold, measure, pending);
}
[[RAINEX_AVX2]] void estimate_pass_on(Avx2Path, float* z, std::ptrdiff_t ld, int rows, int na,
                                      const float* beta, std::ptrdiff_t ldb,
                                      const float* const* zor, float* zold, std::ptrdiff_t ldo,
                                      bool measure, float* pending, std::ptrdiff_t ldp) {
    estimate_pass_body<8>(z, ld, rows, na, beta, ldb, zor, zold, ldo, measure, pending, ldp);
}
[[RAINEX_AVX512]] void estimate_pass_on(Avx512Path, float* z, std::ptrdiff_t ld, int rows, int na,
                                        const float* beta, std::ptrdiff_t ldb,
                                        const float* const* zor, float* zold, std::ptrdiff_t ldo,
                                        bool measure, float* pending, std::ptrdiff_t ldp) {
    estimate_pass_body<16>(z, ld, rows, na, beta, ldb, zor, zold, ldo, measure, pending, ldp);
}
[[RAINEX_AVX2]] void quadratic_forms_on(Avx2Path, const float* zold, std::ptrdiff_t ld, int rows,
                                        const int* cols, int n, const float* a, float* out) {
    quadratic_forms_body<8>(zold, ld, rows, cols, n, a, out);
}
[[RAINEX_AVX512]] void quadratic_forms_on(Avx512Path, const float* zold, std::ptrdiff_t ld,
                                          int rows, const int* cols, int n, const float* a,
                                          float* out) {
    quadratic_forms_body<16>(zold, ld, rows, cols, n, a, out);
}
#endif

}  // namespace

void column_products(VectorUnit unit, const float* ui, const float* first, std::ptrdiff_t ld,
                     int count, int c, float* dot) {
    RAINEX_REQUIRE(count >= 0 && c >= 0, "column_products: count >= 0, c >= 0");
    on_vector_unit(unit,
                   [&](auto path) { column_products_on(path, ui, first, ld, count, c, dot); });
}

float copy_columns(VectorUnit unit, float* dst, std::ptrdiff_t ldd, const float* src,
                   std::ptrdiff_t lds, int rows, int cols) {
    RAINEX_REQUIRE(rows >= 0 && cols >= 1, "copy_columns: rows >= 0, cols >= 1");
    return on_vector_unit(
        unit, [&](auto path) { return copy_columns_on(path, dst, ldd, src, lds, rows, cols); });
}

float divide_and_square(VectorUnit unit, float* u, float scale, int n) {
    RAINEX_REQUIRE(n >= 0, "divide_and_square: n >= 0");
    return on_vector_unit(unit, [&](auto path) { return divide_and_square_on(path, u, scale, n); });
}

float reduce_rows(VectorUnit unit, float* u, std::ptrdiff_t ld, int rows, int c, float* ui,
                  const float* f, float scale, const float* ri, const float* rv) {
    RAINEX_REQUIRE(rows >= 0 && c >= 1, "reduce_rows: rows >= 0, c >= 1");
    return on_vector_unit(unit, [&](auto path) {
        return reduce_rows_on(path, u, ld, rows, c, ui, f, scale, ri, rv);
    });
}

void estimate_rows(VectorUnit unit, float* z, std::ptrdiff_t ld, int rows, int na, int i,
                   const float* beta, const float* zor, float* zold, bool measure, float* pending) {
    RAINEX_REQUIRE(rows >= 0 && i >= 0 && i < na, "estimate_rows: rows >= 0, 0 <= i < na");
    on_vector_unit(unit, [&](auto path) {
        estimate_rows_on(path, z, ld, rows, na, i, beta, zor, zold, measure, pending);
    });
}

void estimate_pass(VectorUnit unit, float* z, std::ptrdiff_t ld, int rows, int na,
                   const float* beta, std::ptrdiff_t ldb, const float* const* zor, float* zold,
                   std::ptrdiff_t ldo, bool measure, float* pending, std::ptrdiff_t ldp) {
    RAINEX_REQUIRE(rows >= 0 && na >= 0 && na <= kMaxGauges,
                   "estimate_pass: rows >= 0, 0 <= na <= 10");
    on_vector_unit(unit, [&](auto path) {
        estimate_pass_on(path, z, ld, rows, na, beta, ldb, zor, zold, ldo, measure, pending, ldp);
    });
}

void quadratic_forms(VectorUnit unit, const float* zold, std::ptrdiff_t ld, int rows,
                     const int* cols, int n, const float* a, float* out) {
    RAINEX_REQUIRE(rows >= 0 && n >= 0 && n <= kMaxGauges,
                   "quadratic_forms: rows >= 0, 0 <= n <= 10");
    on_vector_unit(unit,
                   [&](auto path) { quadratic_forms_on(path, zold, ld, rows, cols, n, a, out); });
}

}  // namespace rainex
