// How sure each estimated value of a season is: a standard error in mm for every value that the
// infilling estimated, which depends on the gauges observed in the value's row (a value estimated
// from five observed neighbours is surer than one extended from a single distant gauge).
//
// The method, in standardized units (the README's section on standard errors gives the reasons):
//   1. S0 = Z'Z / NROWS, the cross products of the final infilled matrix: the covariance the
//      season's last regressions were formed from. Every estimate of the season is (at the
//      iteration's fixed point) the regression of its gauge on the gauges observed in its row
//      under S0, b = S0(O,O)^-1 S0(O,m), whatever other values of the row were estimated.
//   2. S0 is too narrow: each estimated value stands exactly on its regression and carries none
//      of the scatter of a real value. S adds it back, as the expectation step of EM does: S =
//      S0 + (sum over rows of the conditional covariance of the row's estimated values given its
//      observed ones, under S) / NROWS, iterated to its fixed point.
//   3. The mean squared error of the estimate under S, with the coefficients actually used:
//      S(m,m) - 2 b'S(O,m) + b'S(O,O)b (this is the conditional variance when b is S's own).
//   4. The coefficients, the gauge's mean and its standard deviation were themselves estimated,
//      from the n rows where the gauge was observed, with q = |O| predictors: the variance is
//      taken with n - q - 1 degrees of freedom rather than n, and grows by (1 + d2) / n, d2 the
//      Mahalanobis distance of the row's observed values under S(O,O) (the usual variance of a
//      regression prediction).
//   5. Rainfall scatters more about a large expectation than about a small one: the variance of
//      a row is weighted by its estimate over the gauge's mean (at least 0.1), which averages
//      about 1 over the season.
//   6. SE = the gauge's standard deviation (mm) times the square root of the result.
// A row with no observed neighbour gets the gauge's own variance about its mean.
//
// Where the regression behind a value has no residual degrees of freedom (the rows where the
// gauge was observed together with every gauge of O number no more than q + 1, a short period
// or many gauges), its error cannot be estimated: the value gets kSeNoResidual, not a number.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "engine/vector_unit.h"
#include "io/limits.h"
#include "io/table.h"

namespace rainex {

// Fixed work storage of estimate_se, owned by the caller and lent for one call (about 1 MB).
// Each table is zeroed or copied into before estimate_se adds into it or reads it, so none carries
// an initializer: a caller that never asks for standard errors never touches these pages.
struct EstimateSeWork {
    static constexpr int kPatterns = 1 << kMaxGauges;  // sets of observed gauges
    static constexpr int kSquare = kMaxGauges * kMaxGauges;

    std::array<double, kSquare> S0;             // cross products of the final matrix / NROWS
    std::array<double, kSquare> S;              // the season's covariance by EM
    std::array<double, kSquare> P;              // its inverse
    std::array<double, kSquare> P0;             // the inverse of S0
    std::array<double, kSquare> S1;             // one sweep of the iteration from S
    std::array<double, kSquare> S2;             // and one more
    std::array<double, kSquare> jump;           // the step along their path
    std::array<double, kSquare> Tsum;           // cross products of the observed values, all rows
    std::array<double, kPatterns * kSquare> T;  // the same per set with an estimate
    std::array<std::uint16_t, kPatterns> sets;  // those sets, as bit masks
    std::array<std::uint64_t, kPatterns> set_keys;            // their order of work (and bit masks)
    std::array<std::int8_t, kPatterns * kMaxGauges> members;  // per set: observed, then estimated
    std::array<std::int8_t, kPatterns> observed_count;        // gauges observed in each set
    std::array<std::int8_t, kPatterns> estimated_count;       // and estimated
    std::array<std::int8_t, kPatterns> keep;  // leading pivots shared with the next set
    // Per set and level of its pivots: the columns formed (read for the estimated gauges / for
    // the observed ones).
    std::array<std::uint16_t, kPatterns*(kMaxGauges + 1)> est_columns;
    std::array<std::uint16_t, kPatterns*(kMaxGauges + 1)> obs_columns;
    std::array<std::uint8_t, kPatterns> by_rows;  // 1: a sweep works the set row by row, not from T
    std::array<std::array<double, kSquare>, 2 * (kMaxGauges + 1)> levels;  // pivoted matrices
    std::array<std::int32_t, kPatterns + 1> start;  // rows of each set in `order`
    std::array<std::int16_t, kMaxRows> order;       // rows grouped by set
    std::array<std::uint16_t, kMaxRows> mask;       // observed regressed gauges of a row
    std::array<std::int32_t, kPatterns> with_all;   // per set of gauges: rows observing them all
    std::array<float, kMaxRows * kMaxGauges> observed_z;  // per gauge: observed values, else 0
};

// The standard error of a value whose regression left no residual degrees of freedom: none can
// be estimated, the error is unbounded as far as the data tell. Outputs leave it empty and say
// why (se_without_residual tells it from a value).
inline constexpr float kSeNoResidual = std::numeric_limits<float>::infinity();
inline bool se_without_residual(float se) { return se == kSeNoResidual; }

// How the EM iteration of the season's covariance (step 2) ended: the sweeps it took and whether
// it settled (no element moved by more than 1e-6 in the last sweep). It ends unsettled at its
// sweep cap, or when a sweep cannot be formed (the covariance reached is not positive definite);
// the standard errors are then formed from the last covariance reached, and are less sure than
// they say. A season without a gauge in the regression, or without rows, takes no sweep and
// counts as settled.
struct SeIteration {
    int sweeps = 0;
    bool settled = true;
};

// The sweep cap of the iteration. It counts plain and extrapolated sweeps alike, and is checked
// before each round of two or three sweeps, so an unsettled iteration may end up to two sweeps
// past it.
inline constexpr int kSeMaxSweeps = 500;

// The standard error, in mm, of every value of the season: SE(r, j) for rows 1..NROWS and gauges
// 1..NG. ZOR is the season matrix as handed to makfil (a value below -900.0, or not a number, is
// estimated; any other is observed); ZOLD and STATS are what makfil returned (the final matrix in
// standardized units, count, mean and standard deviation per gauge). An observed value gets 0. A
// value of a gauge that makfil left out of the regression (STATS(3, j) = 0) gets NaN: no error
// can be formed for it; a value whose regression left no residual degrees of freedom gets
// kSeNoResidual. Returns how the covariance's iteration ended. Allocates nothing.
// REQUIRES: 0 <= NROWS <= kMaxRows, 0 <= NG <= kMaxGauges, within the extents of the tables.
SeIteration estimate_se(Table2<const float> ZOR, Table2<const float> ZOLD,
                        Table2<const float> STATS, int NROWS, int NG, Table2<float> SE,
                        EstimateSeWork& work);
// The same on the given vector unit (the one above takes the widest this machine has): every unit
// gives the same bits. max_sweeps caps the iteration (tests lower it to see an unsettled end).
// REQUIRES: as above; max_sweeps >= 1.
SeIteration estimate_se(Table2<const float> ZOR, Table2<const float> ZOLD,
                        Table2<const float> STATS, int NROWS, int NG, Table2<float> SE,
                        EstimateSeWork& work, VectorUnit unit, int max_sweeps = kSeMaxSweeps);

// The gauges of the regression observed in row r of ZOR other than gauge j: the neighbours an
// estimate of gauge j in that row was made from.
int observed_neighbours(Table2<const float> ZOR, Table2<const float> STATS, int r, int j, int NG);

}  // namespace rainex
