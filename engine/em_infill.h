// The EM infilling of one season, the alternative to the regression passes that a run may choose
// (`--method em`). It works on the square roots of the values: rainfall's spread grows with its
// amount, and on the square-root scale the months of a gauge are close to normal and their
// spread about the same in wet and dry months.
//
// The method, per season, over the gauges makfil regressed (a constant, single or empty gauge
// keeps what makfil made of it):
//   1. x = sqrt(value) for every observed value.
//   2. Each calendar month of the season has a mean vector of its own, mu_k, and the months share
//      one covariance S of the gauges: a season of several months mixes wetter and drier
//      months, and a single mean would count the difference between them as the gauges' spread.
//      The means and S are fitted by maximum likelihood with the EM algorithm over the rows that
//      observe at least one gauge, using the observed values only: the E step takes each row's
//      expected missing values given its observed ones under (mu_k, S), with the conditional
//      covariance added to the expected cross products; the M step sets each mu_k to the mean of
//      its month's completed rows and S to the pooled covariance about them. The rows are
//      grouped by the set of gauges they observe, so that a sweep costs one small solve per set
//      whatever the number of rows; the solves use the inverse of S, once a sweep, so that a set
//      costs a factorization of the order of the gauges it misses. The sums and cross products
//      of the observed values are the same in every sweep and are formed once: a sweep adds
//      only the terms of the missing values.
//   3. The sweeps stop when no entry of a mean or of S moves by more than kEmTolerance of its
//      gauges' standard deviations (see kEmTolerance), or fail after kEmMaxSweeps.
//   4. Each missing value gets the conditional mean m and variance v of its gauge given the
//      gauges observed in its row; its estimate in mm is m^2 + v, the mean of X^2 for X ~ N(m, v).
//      Observed values are returned exactly as handed in.
//   5. Its standard error in mm is the standard deviation of X^2, sqrt(4 m^2 v' + 2 v'^2), with
//      v widened for the estimation of the means and S as the regression's errors are widened:
//      with n the gauge's observed values in the season, q the gauges observed in the row and k
//      the months of the season (one fitted mean each),
//      v' = v * n / (n - q - k) * (1 + (k + d2) / n), d2 the Mahalanobis distance of the row's
//      observed square roots from their month's means under S.
//
// A season where the model cannot be fitted is not infilled here (the regression's result
// stands): a negative value (no square root), a regressed gauge with fewer than kEmMinObserved
// observed values, a month of the season in which no regressed gauge has a value, a covariance
// that is singular (a gauge that other gauges give exactly), or sweeps that do not settle.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "io/limits.h"
#include "io/table.h"

namespace rainex {

// How a run infills its seasons: by the regression passes of makfil (the program's own method,
// the default and the only one the dialogue knows) or by EM on square roots.
enum class InfillMethod : std::uint8_t { regression, em };

// "regression" or "em".
const char* method_name(InfillMethod method);
// The method of that name; false for any other text.
bool parse_method(std::string_view text, InfillMethod& method);

// The sweeps stop once the largest change of a mean or a covariance, in units of the gauges'
// standard deviations (square-root scale), is at most this. EM closes in linearly, so the fit
// then lies within about ten times this of its fixed point even where nine tenths of the
// information is missing: a ten-thousandth of a standard deviation, which moves an estimate by
// less than a hundredth of a millimetre, far below the whole millimetres the patched files hold.
inline constexpr double kEmTolerance = 1.0e-5;
// EM's convergence is linear, at a rate set by the share of the information that is missing; a
// season still moving after this many sweeps has a covariance the data hardly determine.
inline constexpr int kEmMaxSweeps = 2000;
// Fewest observed values of a regressed gauge in the season: its mean, its variance and its
// covariances with every other gauge are estimated from them; with fewer than ten the fitted
// model would rest on a handful of months.
inline constexpr int kEmMinObserved = 10;
// A pivot of the covariance's factorization below this share of its diagonal marks a gauge that
// the others give to within a thirty-thousandth of its spread: singular.
inline constexpr double kEmSingular = 1.0e-9;

// Fixed work storage of em_infill, owned by the caller and lent for one call (about 1.3 MB).
// Every table is set before it is read, so none carries an initializer.
struct EmWork {
    static constexpr int kPatterns = 1 << kMaxGauges;  // sets of observed gauges
    static constexpr int kSquare = kMaxGauges * kMaxGauges;
    static constexpr int kMeans = kMaxMonths * kMaxGauges;
    using Means = std::array<double, kMeans>;
    using Square = std::array<double, kSquare>;

    std::array<double, kMaxRows * kMaxGauges> x;         // square roots less their month's centre
    std::array<std::uint16_t, kMaxRows> mask;            // the gauges a row observes
    std::array<std::int16_t, kPatterns> pattern_of;      // set -> its number, -1 when unseen
    std::array<std::uint16_t, kPatterns> patterns;       // the sets, in order of first row
    std::array<std::int32_t, kPatterns + 1> start;       // rows of each set in `order`
    std::array<std::int16_t, kMaxRows> order;            // rows grouped by set, in row order
    std::array<std::int32_t, kPatterns + 1> seg_start;   // per set: its runs of rows of one month
    std::array<std::int8_t, kMaxRows> seg_month;         // per run: the month (0-based)
    std::array<std::int32_t, kMaxRows> seg_rows;         // its rows
    std::array<double, kMaxRows * kMaxGauges> seg_sums;  // the sums of its observed x (compact)
    std::array<double, kPatterns * kSquare> products;    // per set: cross products of observed x
                                                         // (compact, leading dimension kMaxGauges)
    std::array<std::int8_t, kPatterns * kMaxGauges> positions;  // per set: observed, then missing
    std::array<std::int8_t, kPatterns> n_observed;              // per set: gauges observed
    std::array<double, kMeans> centre;                // per month and gauge: observed mean root
    std::array<std::int32_t, kMaxMonths> month_rows;  // per month: rows fitted
    Means fixed_sum1;   // per month and gauge: the sum of the observed x
    Square fixed_sum2;  // per pair of gauges: the sum of x x' over the rows observing both
    Means mu, mu_next;  // the fit: means per month (centred)
    Square S, S_next;   // and the shared covariance
    Means mu0, mu1;     // earlier fits, for the extrapolation
    Square S0, S1;
    std::array<double, kSquare> precision;              // S^-1
    std::array<double, kMeans> sum1;                    // the completed sums of a sweep, per month
    std::array<double, kSquare> sum2;                   // and the completed cross products
    std::array<float, kMaxRows * kMaxGauges> estimate;  // the estimates in mm, before the copy
    std::array<float, kMaxRows * kMaxGauges> error;     // and their standard errors
    std::array<std::int8_t, kMaxGauges> gauges;         // the season's regressed gauges
    int p = 0;                                          // how many: the order of S
    int months = 1;                                     // months of the season (means per gauge)
    int years = 1;       // rows of each month, one block after the other
    int n_patterns = 0;  // sets of observed gauges among the rows fitted (the first ones in
                         // `patterns`; a set observing none, if any, follows them)
    int n_fit = 0;       // rows observing at least one regressed gauge
};

// How the EM infilling of a season ended.
struct EmOutcome {
    bool fitted = false;             // the estimates are EM's (else the regression's stand)
    int sweeps = 0;                  // sweeps made
    bool converged = false;          // the last sweep moved nothing beyond kEmTolerance
    const char* fallback = nullptr;  // why not fitted: a fixed text, null when fitted
};

// ZOR is the season matrix (a value below -900.0 is missing) of NMON months (blocks of NROWS /
// NMON rows, month after month), STATS what makfil returned for it
// (a gauge with STATS(3, j) = 0 took no part in the regression and is left as makfil made it),
// Z its infilled matrix in mm (the regression's), from which the fit starts.
// When fitted, every missing value of a regressed gauge in Z is replaced by EM's estimate in mm
// and every observed value of such a gauge by ZOR's; when SE is given (a non-null table), it
// receives the standard errors of the whole season: 0 for an observed value, NaN for a gauge
// outside the regression. When not fitted, Z and SE are left as they are. Allocates nothing.
EmOutcome em_infill(Table2<const float> ZOR, Table2<const float> STATS, int NROWS, int NMON, int NG,
                    Table2<float> Z, Table2<float> SE, EmWork& work);

// One EM sweep from work.mu and work.S over the sets em_infill prepared in work (a test runs it
// once more on a fitted season to see that the fit is a fixed point): the next fit in
// work.mu_next (month k's mean of gauge a at k * kMaxGauges + a) and work.S_next, centred; false
// where S is singular.
bool em_sweep(EmWork& work);

}  // namespace rainex
