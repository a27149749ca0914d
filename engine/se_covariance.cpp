// The EM estimate of a season's covariance for the standard errors (step 2 of estimate_se).
//
// It is a fixed-point iteration S <- F(S) (one sweep over the sets). Plain sweeps converge slowly
// where much is missing, so the iteration is accelerated (squared extrapolation): from S, S1 =
// F(S) and S2 = F(S1), with r = S1 - S and v = S2 - S1 - r, the step S - 2 a r + a^2 v (a = -|r| /
// |v|, at most -1) goes on along the path of the sweeps, and one sweep from there is the next S.
// When the step is not positive definite, or the change of the sweep from it is larger than that
// of the last plain sweep, the iteration goes on from S2 instead. It settles, as the plain
// iteration would, when a sweep moves no element by more than kSettled, and the covariance is
// that sweep's result. It ends unsettled when the sweep cap is reached first, or when a plain
// sweep cannot be formed (S or a set's pivot not positive definite); S is then the last
// covariance reached.

#include <cmath>
#include <cstddef>

#include "engine/cross_products.h"
#include "engine/se_algebra.h"

namespace rainex::se {
namespace {

// The iteration of S settles when a sweep moves no element by more than this (the covariances
// are about 1 in standardized units).
constexpr double kSettled = 1.0e-6;

// A set worked row by row: into `next`, for each row with z its observed values and zm = z_O'B,
// z zm' at (observed, estimated) and zm zm' into the lower triangle of the estimated gauges.
void add_rows(const SetOf& v, const double* B, Mat& next, const EstimateSeWork& w,
              const PackedSeason& season) {
    const int q = v.q, m = v.m;
    for (int i = v.first; i < v.last; ++i) {
        const int r = w.order[static_cast<std::size_t>(i)];
        double z[N], zm[N];  // the row's observed values, and z_O'B
        for (int k = 0; k < q; ++k) {
            z[k] = static_cast<double>(season.ZOLD(r, season.col[v.obs[k]]));
        }
        for (int e = 0; e < m; ++e) {
            const double* b = B + e * q;
            double t = 0.0;
            for (int k = 0; k < q; ++k) t += z[k] * b[k];
            zm[e] = t;
            double* to = next.data() + static_cast<std::ptrdiff_t>(v.est[e]) * N;
            for (int k = 0; k < q; ++k) to[v.obs[k]] += z[k] * t;
        }
        for (int e = 0; e < m; ++e) {
            for (int f = 0; f <= e; ++f) at(next, v.est[e], v.est[f]) += zm[e] * zm[f];
        }
    }
}

// The same for a set worked from its cross products T: T B and B'T B.
void add_from_T(const SetOf& v, const double* B, Mat& next, VectorUnit unit) {
    const int q = v.q, m = v.m;
    double TB[N * N], BTB[N * N];  // T B, q by m; B'T B, m by m
    expected_cross_products(unit, q, m, v.T, B, TB, BTB);
    for (int e = 0; e < m; ++e) {
        double* to = next.data() + static_cast<std::ptrdiff_t>(v.est[e]) * N;
        for (int k = 0; k < q; ++k) to[v.obs[k]] += TB[k + e * q];
    }
    for (int e = 0; e < m; ++e) {
        for (int f = 0; f <= e; ++f) at(next, v.est[e], v.est[f]) += BTB[e + f * m];
    }
}

// count C, C the conditional covariance of the set's estimated gauges (from its pivoted A), into
// the lower triangle of the estimated gauges.
void add_conditional(const SetOf& v, const Mat& A, Mat& next) {
    const double count = static_cast<double>(v.last - v.first);
    const double sign = sign_of(v);
    for (int e = 0; e < v.m; ++e) {
        const double* a = A.data() + static_cast<std::ptrdiff_t>(v.est[e]) * N;
        for (int f = 0; f <= e; ++f) {
            at(next, v.est[e], v.est[f]) += count * (sign * a[v.est[f]]);
        }
    }
}

// One sweep of EM: next = F(S), the covariance expected from the observed values under S. For
// each set of rows (count of them, T = the sum of z_O z_O' over them) the expectation step gives,
// with the regressions B and conditional covariance C under S: sum z_O z_O' = T, sum z_O z_M' =
// T B, sum z_M z_M' = B'T B + count C. A set of few rows forms the last two from its rows (z_O'B
// per row) rather than from T. False when S or a set's pivot is not positive definite.
bool sweep(const Mat& S, Mat& next, EstimateSeWork& w, const PackedSeason& season) {
    const int NA = season.NA;
    Mat& P = w.P;
    if (!invert(S, NA, P)) return false;
    Pivots pivots(w.levels.data());
    // The sums go into `next` at (observed, estimated) and, among the estimated gauges, into its
    // lower triangle; the two triangles are added at the end.
    next.fill(0.0);
    bool from_P = false;
    for (int s = 0; s < season.n_sets; ++s) {
        const SetOf v = set_of(w, s);
        if (s == 0 || v.from_P != from_P) {
            from_P = v.from_P;
            pivots.start(from_P ? P : S);
        }
        const std::uint16_t* columns = w.est_columns.data() + static_cast<std::size_t>(s) * (N + 1);
        const Mat* A = from_P ? pivots.on(v.est, v.m, columns) : pivots.on(v.obs, v.q, columns);
        if (A == nullptr) return false;
        double B[N * N];
        regressions(*A, v, B);
        if (v.by_rows) {
            add_rows(v, B, next, w, season);
        } else {
            add_from_T(v, B, next, season.unit);
        }
        add_conditional(v, *A, next);
    }
    const double scale = 1.0 / season.n_rows;
    for (int a = 0; a < NA; ++a) {
        for (int b = 0; b < a; ++b) {
            const double sum = at(w.Tsum, a, b) + (at(next, a, b) + at(next, b, a));
            at(next, a, b) = sum * scale;
            at(next, b, a) = at(next, a, b);
        }
        at(next, a, a) = (at(w.Tsum, a, a) + at(next, a, a)) * scale;
    }
    return true;
}

// The largest change of any element from A to B.
double largest_change(const Mat& A, const Mat& B, int NA) {
    double moved = 0.0;
    for (int j = 0; j < NA; ++j) {
        for (int i = 0; i < NA; ++i) moved = larger(std::fabs(at(B, i, j) - at(A, i, j)), moved);
    }
    return moved;
}

// The step along the path S, S1, S2 into `jump`; false when it would be S2 itself (a not below
// -1), and `jump` is then left as it was.
bool extrapolate(const Mat& S, const Mat& S1, const Mat& S2, int NA, Mat& jump) {
    double rr = 0.0, vv = 0.0;
    for (int j = 0; j < NA; ++j) {
        for (int i = 0; i < NA; ++i) {
            const double r = at(S1, i, j) - at(S, i, j);
            const double v = at(S2, i, j) - 2.0 * at(S1, i, j) + at(S, i, j);
            rr += r * r;
            vv += v * v;
        }
    }
    const double a = vv > 0.0 ? -std::sqrt(rr / vv) : -1.0;
    if (!(a < -1.0)) return false;
    for (int j = 0; j < NA; ++j) {
        for (int i = 0; i < NA; ++i) {
            const double r = at(S1, i, j) - at(S, i, j);
            const double v = at(S2, i, j) - 2.0 * at(S1, i, j) + at(S, i, j);
            at(jump, i, j) = at(S, i, j) - 2.0 * a * r + a * a * v;
        }
    }
    return true;
}

}  // namespace

SeIteration settle(Mat& S, EstimateSeWork& w, const PackedSeason& season, int max_sweeps) {
    const int NA = season.NA;
    Mat& S1 = w.S1;
    Mat& S2 = w.S2;
    Mat& jump = w.jump;
    int sweeps = 0;
    const auto ended = [&](bool settled) {
        return SeIteration{.sweeps = sweeps, .settled = settled};
    };
    while (sweeps < max_sweeps) {
        // Two plain sweeps.
        if (!sweep(S, S1, w, season)) return ended(false);
        ++sweeps;
        if (!(largest_change(S, S1, NA) > kSettled)) {
            S = S1;
            return ended(true);
        }
        if (!sweep(S1, S2, w, season)) {
            S = S1;
            return ended(false);
        }
        ++sweeps;
        const double plain_change = largest_change(S1, S2, NA);
        if (!(plain_change > kSettled)) {
            S = S2;
            return ended(true);
        }
        if (!extrapolate(S, S1, S2, NA, jump)) {
            S = S2;
            continue;
        }
        // One sweep from the step; S2 where the step is not a covariance or moves more.
        if (!sweep(jump, S, w, season)) {
            S = S2;
            continue;
        }
        ++sweeps;
        const double change = largest_change(jump, S, NA);
        if (change > plain_change) {
            S = S2;
            continue;
        }
        if (!(change > kSettled)) return ended(true);
    }
    return ended(false);
}

}  // namespace rainex::se
