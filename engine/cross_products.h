// Cross products in double precision for the standard errors. Those of a season's columns: each
// sum runs down the rows as eight partial sums (row r into sum r mod 8, in the order of the rows)
// that are added in a fixed order at the end. The eight sums are the eight lanes of a vector on
// the widest unit of the machine (vector_unit.h chooses it); every path does the same operations
// on each partial sum in the same order, so all paths give the same bits.
#pragma once

#include <cstdint>

#include "engine/vector_unit.h"

namespace rainex {

// For the n columns z[0..n-1] and the n columns o[0..n-1] (rows 0..rows-1 each, n at most 10),
// for b <= a (the lower triangles; the others are not touched): zz[a + b n] = the sum over r of
// z[a][r] z[b][r] (each float widened to double), and oo[a + b n] the same of o. Each sum is
// formed as eight partial sums p[u], u = r mod 8, each summed in the order of r from 0, then
// added as ((p0 + p1) + (p2 + p3)) + ((p4 + p5) + (p6 + p7)).
// REQUIRES: 0 <= n <= 10, rows >= 0.
void cross_products(VectorUnit unit, const float* const* z, const float* const* o, int n, int rows,
                    double* zz, double* oo);

// T[k + l q] = the sum over the rows rows[0..count-1] (numbered from 1) of z[k][r] z[l][r] (r the
// row less 1; each float widened to double), in the order of the rows from 0, for the q columns
// z[0..q-1] (q at most 10): the cross products of the observed values of a set of rows. Up to
// eight columns are worked at once in the lanes of a vector (the plain path forms one triangle
// and mirrors it, z_k z_l and z_l z_k being the same product): the same sums in the same order.
// REQUIRES: 0 <= q <= 10, count >= 0.
void set_cross_products(VectorUnit unit, int q, const float* const* z, const std::int16_t* rows,
                        int count, double* T);

// The cross products a set of rows is expected to have under a covariance, from T, the q by q
// cross products of its observed values ((k, l) at k + l q), and B, the weights of the q observed
// gauges in the regressions of its m estimated ones ((k, e) at k + e q):
//   TB[k + e q] = the sum over l of T[k + l q] B[l + e q], in the order of l from 0;
//   BTB[e + f m] = the sum over k of B[k + e q] TB[k + f q], in the order of k from 0, for f <= e.
// Up to eight estimated gauges are worked at once in the lanes of a vector (the plain path works
// them one at a time): the same sums in the same order.
// REQUIRES: 0 <= q, 0 <= m, q + m <= 10.
void expected_cross_products(VectorUnit unit, int q, int m, const double* T, const double* B,
                             double* TB, double* BTB);

}  // namespace rainex
