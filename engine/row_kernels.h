// The loops of the decomposition and the infilling that work down the rows of a column, each
// row on its own: they run on the widest vector unit of the machine, chosen when they are
// called, with a plain path for any x86-64 (and any other machine). Every path does, for every
// value, the same float operations in the same order (there is no fused multiply-add and no
// reordered sum), so all paths give the same bits; tests/engine/row_kernels_test.cpp forces each
// path the machine has and compares.
#pragma once

#include <cstddef>

#include "engine/vector_unit.h"

namespace rainex {

// The passes of the decomposition's reduction, each fused so that a column's chain of additions
// (a scale or a sum of squares, in the order of the rows) runs while the vector work on the same
// rows goes on beside it.

// dst[b + j ldd] = src[b + j lds] for rows b = 0..rows-1 and columns j = 0..cols-1 (cols >= 1);
// returns the sum over b of |dst[b]| (the first column), in the order of b, starting from 0.
// REQUIRES: rows >= 0, cols >= 1.
float copy_columns(VectorUnit unit, float* dst, std::ptrdiff_t ldd, const float* src,
                   std::ptrdiff_t lds, int rows, int cols);

// u[b] = u[b] / scale for b = 0..n-1; returns the sum over b of u[b] u[b] (the divided values),
// in the order of b, starting from 0.
// REQUIRES: n >= 0.
float divide_and_square(VectorUnit unit, float* u, float scale, int n);

// dot[j] = the sum over k = 0..count-1 of ui[k] first[k + j ld], for j = 0..c-1, each summed in
// the order of k and starting from 0: a column's products with the c columns after it. The
// sums run side by side, a row at a time: on AVX-512, from 4 columns up to 16, in the lanes of
// one vector (a lane a column), each block of 16 rows turned so that a row's values across the
// columns stand in one vector; otherwise each in a register of its own.
// REQUIRES: count >= 0, c >= 0.
void column_products(VectorUnit unit, const float* ui, const float* first, std::ptrdiff_t ld,
                     int count, int c, float* dot);

// The rest of a column's step of the reduction, row by row: for each row b = 0..rows-1 of the c
// columns at u (ld apart, c >= 1) and the column at ui,
//   when f is given: u[b + k ld] = u[b + k ld] + f[k] ui[b] for k = 0..c-1, in the order of k,
//     then ui[b] = scale ui[b];
//   when ri is given: s = the sum over k = 0..c-1 of u[b + k ld] ri[k], in the order of k and
//     starting from 0, then u[b + k ld] = u[b + k ld] + s rv[k];
// and returns the sum over b of |u[b]| (the first column as left), in the order of b, from 0.
// REQUIRES: rows >= 0, c >= 1.
float reduce_rows(VectorUnit unit, float* u, std::ptrdiff_t ld, int rows, int c, float* ui,
                  const float* f, float scale, const float* ri, const float* rv);

// One gauge's re-estimate in a pass of the infilling, over rows 0..rows-1 of the packed season
// matrix z (ld apart, columns 0..na-1), the gauge in column i:
//   for each row whose zor value is missing (not >= -900.0), z[row, i] = the sum over columns
//   j != i, ascending, of z[row, j] beta[j], starting from 0;
//   zold[row] = z[row, i] for every row.
// With measure, pending[row] receives the absolute change |new z - zold| of a missing row and
// +0 for any other row (added to a sum of such changes, which is never -0, a +0 changes
// nothing); otherwise pending is not touched.
// REQUIRES: rows >= 0, 0 <= i < na.
void estimate_rows(VectorUnit unit, float* z, std::ptrdiff_t ld, int rows, int na, int i,
                   const float* beta, const float* zor, float* zold, bool measure, float* pending);

// A whole pass of re-estimates: for each gauge i = 0..na-1 in turn, estimate_rows of gauge i
// with the weights beta + i ldb, the marks zor[i], zold + i ldo and pending + i ldp. A row's
// estimates rest on nothing but the same row, so the rows go through in blocks, every gauge in
// turn on one block before the next: the block stays in the nearest cache while its gauges are
// worked, and each value gets the operations of the gauge-by-gauge order.
// REQUIRES: rows >= 0, 0 <= na <= 10.
void estimate_pass(VectorUnit unit, float* z, std::ptrdiff_t ld, int rows, int na,
                   const float* beta, std::ptrdiff_t ldb, const float* const* zor, float* zold,
                   std::ptrdiff_t ldo, bool measure, float* pending, std::ptrdiff_t ldp);

// The quadratic form of the leverages, for rows 0..rows-1 of the season matrix zold (ld apart):
// with z[p] = zold[row, cols[p]], p = 0..n-1 (n at most 10),
//   out[row] = the sum over q of z[q] T(q), T(q) = the sum over p of a[q + 10 p] z[p],
// both sums in the order of their index and starting from 0.
// REQUIRES: rows >= 0, 0 <= n <= 10.
void quadratic_forms(VectorUnit unit, const float* zold, std::ptrdiff_t ld, int rows,
                     const int* cols, int n, const float* a, float* out);

}  // namespace rainex
