// The last step of the standard errors of a season: the error of every estimated value in the
// rows of one set of observed gauges, from what the set's regressions give (engine/estimate_se
// forms those). Eight rows are worked at once in the lanes of the widest vector unit of the
// machine (vector_unit.h chooses it); each lane does the operations of one row in the same order
// on every path, so all paths give the same bits.
#pragma once

#include <cstdint>

#include "engine/vector_unit.h"

namespace rainex {

// One set's rows: q observed and m estimated gauges (q + m at most 10).
struct RowErrors {
    int q, m;
    const double* G;           // S(O,O)^-1, q by q, (k, l) at k + l q
    const float* const* z;     // per observed gauge: its column of the final matrix (row r at r-1)
    const float* const* est;   // per estimated gauge: its column of the final matrix
    float* const* se;          // per estimated gauge: its column of standard errors
    const double* base;        // per estimated gauge: its variance in mm^2 before the row's part
    const double* per_row;     // per estimated gauge: 1 / n, n the rows behind its regression
                               // (0 when there are none)
    const double* relative;    // per estimated gauge: its sd over its mean (0: no weight)
    const std::int16_t* rows;  // the set's rows, numbered from 1
    int count;                 // how many
};

// For each row r of the set and estimated gauge e, with z the row's observed values:
//   d2 = the sum over k of z[k] (G z)[k] (each sum in the order of its index, from 0), the
//     Mahalanobis distance of the row;
//   spread = (1 + max(d2, 0)) per_row[e], or 1 when per_row[e] is 0;
//   weight = max(1 + est[e][r] relative[e], kLeastShare), or 1 when relative[e] is not positive;
//   se[e][r] = sqrt(base[e] (1 + spread) weight), rounded to float.
// REQUIRES: 0 <= q, 0 <= m, q + m <= 10, count >= 0; every row numbered from 1.
void row_errors(VectorUnit unit, const RowErrors& set);

// The least share of the mean squared error a row keeps however small its estimate: a month
// estimated dry may still have had a tenth of the usual rain.
inline constexpr double kLeastShare = 0.1;

}  // namespace rainex
