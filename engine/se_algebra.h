// The algebra behind the standard errors (engine/estimate_se), shared by its three files and
// read by nothing else: the season packed to its regressed gauges, the sets of observed gauges,
// the pivots that give each set's regressions (se_algebra.cpp) and the EM iteration of the
// season's covariance (se_covariance.cpp).
//
// The work is in double precision over the gauges of the regression, packed to indices 0..NA-1
// in ascending gauge order. Rows are grouped by the set of gauges observed in them (a bit mask),
// so that each set's algebra is done once however many rows share it.
//
// A set's regressions of its estimated gauges M on its observed gauges O, B = S(O,O)^-1 S(O,M),
// the conditional covariance C = S(M,M) - S(M,O) B and G = S(O,O)^-1 come from Gauss-Jordan
// pivots on a symmetric matrix, one gauge at a time (pivot_columns): pivoting S on the gauges of O
// leaves -G, B and C in its blocks (O,O), (O,M) and (M,M); pivoting the inverse P = S^-1 on the
// gauges of M leaves G, -B and -C. Each set takes the shorter way: P on M when it estimates no
// more gauges than it observes, else S on O. The sets are worked in lexicographic order of the
// gauges they pivot on, and the pivots of a set's leading gauges are kept for the next set that
// shares them (Pivots), so that sets differing in one gauge cost about one pivot each. A tiny
// ridge (kRidge, in units of the gauge's variance) is added to each pivot, which keeps the
// algebra finite when a gauge is an exact combination of others; such a gauge then has (almost)
// no conditional variance, as the decomposition of the infilling leaves the direction out.
//
// Every sum is formed in a fixed order over the gauges, the sets and the rows, so the standard
// errors are the same to the bit on every run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/estimate_se.h"
#include "engine/vector_unit.h"
#include "io/limits.h"
#include "io/table.h"

namespace rainex::se {

constexpr int N = kMaxGauges;
using Mat = std::array<double, static_cast<std::size_t>(N* N)>;

// Added to each pivot and to the diagonal before inverting, in units of the gauge's variance.
constexpr double kRidge = 1.0e-9;

// Estimated: a value below -900.0 or not a number in the season matrix as handed to makfil.
inline bool estimated(float v) { return !(v >= kMissingMark); }

inline double& at(Mat& m, int i, int j) { return m[static_cast<std::size_t>(i + j * N)]; }
inline double at(const Mat& m, int i, int j) { return m[static_cast<std::size_t>(i + j * N)]; }

// The larger of a and b; b when a is not a number.
inline double larger(double a, double b) { return a > b ? a : b; }

// The season as the standard errors work it: the final matrix ZOLD, the NA gauges of the
// regression packed (packed gauge a is gauge col[a] of ZOLD), the number of sets of observed
// gauges with an estimate, NROWS as a real, and the vector unit the kernels run on.
struct PackedSeason {
    Table2<const float> ZOLD;
    const int* col;
    int NA;
    int n_sets;
    double n_rows;
    VectorUnit unit;
};

// One set of observed gauges: its q observed and m estimated gauges (packed indices), its rows
// (positions first..last-1 of `order`), its cross products of the observed values, and whether
// its algebra comes from P pivoted on M (else from S pivoted on O).
struct SetOf {
    unsigned pattern;
    int q, m;
    const std::int8_t* obs;
    const std::int8_t* est;
    int first, last;
    int keep;  // the leading pivots the next set shares
    bool by_rows;
    bool from_P;
    const double* T;
};

// Set s (0-based, in the order of work) as the work tables hold it.
// REQUIRES: 0 <= s < the number of sets planned in w.
SetOf set_of(const EstimateSeWork& w, int s);

// P = S^-1 over the NA gauges (Cholesky, after adding kRidge times the mean diagonal). False when
// S is not positive definite.
// REQUIRES: 1 <= NA <= N.
bool invert(const Mat& S, int NA, Mat& P);

// One Gauss-Jordan pivot of the matrix `from` on gauge k, into `to`, formed in the columns of the
// bit mask `columns`: with d the pivot (plus kRidge times `scale`), to(i, j) = from(i, j) -
// from(i, k) (from(j, k) / d) off row and column k, from(i, k) / d on them (row k mirrors column
// k), and -1 / d at (k, k). The other columns are left as they were. False when d is not
// positive.
// REQUIRES: 0 <= k < N.
bool pivot_columns(const Mat& from, int k, double scale, unsigned columns, Mat& to);

// A matrix pivoted on the gauges of one set after another, keeping the pivots of the leading
// gauges the sets share: level d is the base pivoted on path[0..d-1]. A level is formed only in
// the columns that the set and the sets after it that start from it read (needed_columns).
class Pivots {
public:
    // levels: N + 1 matrices, lent for the object's life.
    explicit Pivots(Mat* levels) : levels_(levels) {}
    void start(const Mat& base) {
        levels_[0] = base;
        depth_ = 0;
    }
    // The base pivoted on the n gauges idx, in order, level d formed in the columns of the bit
    // mask columns[d]; nullptr when a pivot is not positive.
    // REQUIRES: start() called; 0 <= n <= N.
    const Mat* on(const std::int8_t* idx, int n, const std::uint16_t* columns);

private:
    Mat* levels_;
    int depth_ = 0;
    int path_[N] = {};
};

// The sign of the set's regressions and conditional covariance in its pivoted matrix A: -1 when
// it comes from P (A holds -B and -C), 1 from S.
inline double sign_of(const SetOf& v) { return v.from_P ? -1.0 : 1.0; }

// From the set's pivoted matrix A: B(k + e q), the weight of observed gauge k in the regression
// of estimated gauge e. The conditional covariance of estimated gauges e and f is sign_of(v)
// A(est[f], est[e]).
void regressions(const Mat& A, const SetOf& v, double* B);

// The place of a set of observed gauges `pattern` (a bit mask over NA gauges) in the order the
// sets are worked, as a number: the sets worked from P (no more estimated gauges than observed
// ones) come first, and within each kind the lists of gauges pivoted on (the estimated ones from
// P, else the observed ones; ascending) are in lexicographic order, so that sets sharing leading
// pivots follow one another. The list's gauges are the digits (gauge + 1) of a number in base
// N + 1, padded with 0 (before every gauge) to N digits; the pattern is in the lowest bits.
std::uint64_t work_order_key(unsigned pattern, int NA);

// The columns each set forms at each level of its pivots, as bit masks (set s, level L at
// s (N + 1) + L): those it reads there (at its last level the columns of its estimated gauges,
// or with `observed` of its observed ones; at a level before, the columns it forms at the next
// and that of the gauge it pivots on), and those read by the sets after it that start from the
// same level (w.keep: the leading pivots a set shares with the next). Each formed element keeps
// its expression, so the columns formed have the bits of a level formed in full.
void needed_columns(const EstimateSeWork& w, int n_sets, int NA, bool observed,
                    std::uint16_t* needed);

// The EM estimate of the season's covariance from its observed values, starting from S as given
// (S0) and left in S; w.Tsum and each set's T hold the observed values' cross products. At most
// max_sweeps sweeps; says how it ended (se_covariance.cpp describes the iteration).
// REQUIRES: the sets planned in w; max_sweeps >= 1.
SeIteration settle(Mat& S, EstimateSeWork& w, const PackedSeason& season, int max_sweeps);

}  // namespace rainex::se
