// Standard errors of the estimated values of one season (the method is described in the header).
//
// The work is in double precision over the gauges of the regression, packed to indices 0..NA-1
// in ascending gauge order. Rows are grouped by the set of gauges observed in them (a bit mask),
// so that each set's algebra is done once however many rows share it. The regressions of a set's
// estimated gauges M on its observed gauges O are taken from the inverse P of the covariance:
// B = -P(O,M) P(M,M)^-1 and the conditional covariance P(M,M)^-1, which costs a factorization of
// the few estimated gauges rather than of the many observed ones. A tiny ridge (kRidge, in units
// of the gauges' variances) keeps P finite when a gauge is an exact combination of others; such a
// gauge then has (almost) no conditional variance, as the decomposition of the infilling leaves
// the direction out.

#include "engine/estimate_se.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "io/limits.h"

namespace rainex {
namespace {

constexpr int N = kMaxGauges;
using Mat = std::array<double, static_cast<std::size_t>(N* N)>;

// The iteration of S stops when no element moves by more than this (the covariances are about 1
// in standardized units), or after kMaxSweeps.
constexpr double kSettled = 1.0e-7;
constexpr int kMaxSweeps = 500;
// Added to the diagonal before inverting, in units of the gauges' variances.
constexpr double kRidge = 1.0e-9;
// The least share of the mean squared error a row keeps however small its estimate: a month
// estimated dry may still have had a tenth of the usual rain.
constexpr double kLeastShare = 0.1;

bool estimated(float v) { return !(v >= kMissingMark); }

double& at(Mat& m, int i, int j) { return m[static_cast<std::size_t>(i + j * N)]; }
double at(const Mat& m, int i, int j) { return m[static_cast<std::size_t>(i + j * N)]; }

// In place: the inverse of the symmetric positive definite n by n matrix M (Cholesky), after
// adding kRidge times the mean diagonal. False when it is not positive definite even then.
bool invert(Mat& M, int n) {
    double mean_diag = 0.0;
    for (int i = 0; i < n; ++i) mean_diag += at(M, i, i);
    mean_diag = n > 0 ? mean_diag / n : 0.0;
    const double ridge = kRidge * (mean_diag > 0.0 ? mean_diag : 1.0);
    Mat L;  // only the lower triangle in use is read
    for (int c = 0; c < n; ++c) {
        double d = at(M, c, c) + ridge;
        for (int k = 0; k < c; ++k) d -= at(L, c, k) * at(L, c, k);
        if (!(d > 0.0)) return false;
        const double root = std::sqrt(d);
        at(L, c, c) = root;
        for (int r = c + 1; r < n; ++r) {
            double s = at(M, r, c);
            for (int k = 0; k < c; ++k) s -= at(L, r, k) * at(L, c, k);
            at(L, r, c) = s / root;
        }
    }
    // L^-1, then M^-1 = L^-T L^-1.
    Mat Li;  // likewise
    for (int c = 0; c < n; ++c) {
        at(Li, c, c) = 1.0 / at(L, c, c);
        for (int r = c + 1; r < n; ++r) {
            double s = 0.0;
            for (int k = c; k < r; ++k) s -= at(L, r, k) * at(Li, k, c);
            at(Li, r, c) = s / at(L, r, r);
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            double s = 0.0;
            for (int k = i; k < n; ++k) s += at(Li, k, i) * at(Li, k, j);
            at(M, i, j) = s;
            at(M, j, i) = s;
        }
    }
    return true;
}

// The packed indices of the gauges observed (in_set) or estimated (!in_set) in a set.
int members(unsigned pattern, int NA, bool in_set, int* idx) {
    int q = 0;
    for (int a = 0; a < NA; ++a) {
        if (((pattern >> a) & 1u) == (in_set ? 1u : 0u)) idx[q++] = a;
    }
    return q;
}

// For the set (obs, est) and the inverse covariance P: B(k, e), the weight of observed gauge
// obs[k] in the regression of est[e], and C, the conditional covariance of the estimated gauges.
// False when P(M,M) cannot be inverted.
bool regressions(const Mat& P, const int* obs, int q, const int* est, int m, Mat& B, Mat& C) {
    for (int e = 0; e < m; ++e) {
        for (int f = 0; f < m; ++f) at(C, e, f) = at(P, est[e], est[f]);
    }
    if (!invert(C, m)) return false;
    for (int k = 0; k < q; ++k) {
        for (int e = 0; e < m; ++e) {
            double s = 0.0;
            for (int f = 0; f < m; ++f) s -= at(P, obs[k], est[f]) * at(C, f, e);
            at(B, k, e) = s;
        }
    }
    return true;
}

// The share of the season's mean squared error that falls to a row estimated at z (standardized):
// the estimate over the gauge's mean, at least kLeastShare. A month's rain is the sum of a random
// number of falls, so the scatter of its total about its expectation grows in proportion to the
// expectation; the average weight over the season is about 1. A gauge whose mean is not positive
// (not rainfall) keeps weight 1.
double amount_weight(float z, double sd, float mean) {
    const double mu = static_cast<double>(mean);
    if (!(mu > 0.0)) return 1.0;
    const double estimate = static_cast<double>(z) * sd + mu;
    return std::fmax(estimate / mu, kLeastShare);
}

}  // namespace

int observed_neighbours(Table2<const float> ZOR, Table2<const float> STATS, int r, int j, int NG) {
    int n = 0;
    for (int k = 1; k <= NG; ++k) {
        if (k != j && STATS(3, k) > 0.0f && !estimated(ZOR(r, k))) ++n;
    }
    return n;
}

void estimate_se(Table2<const float> ZOR, Table2<const float> ZOLD, Table2<const float> STATS,
                 int NROWS, int NG, Table2<float> SE, EstimateSeWork& work) {
    const float not_formed = std::numeric_limits<float>::quiet_NaN();
    // The gauges of the regression, packed; the others get NaN where estimated.
    int col[N];
    int NA = 0;
    for (int j = 1; j <= NG; ++j) {
        const bool regressed = STATS(3, j) > 0.0f;
        if (regressed) col[NA++] = j;
        for (int r = 1; r <= NROWS; ++r) {
            SE(r, j) = estimated(ZOR(r, j)) && !regressed ? not_formed : 0.0f;
        }
    }
    if (NA == 0 || NROWS < 1) return;

    // Rows grouped by the set of regressed gauges observed in them (a counting sort).
    const int patterns = 1 << NA;
    const unsigned all = static_cast<unsigned>(patterns - 1);
    for (int p = 0; p <= patterns; ++p) work.start[static_cast<std::size_t>(p)] = 0;
    for (int r = 1; r <= NROWS; ++r) {
        unsigned pattern = 0;
        for (int a = 0; a < NA; ++a) {
            if (!estimated(ZOR(r, col[a]))) pattern |= 1u << a;
        }
        work.mask[static_cast<std::size_t>(r - 1)] = static_cast<std::uint16_t>(pattern);
        ++work.start[pattern + 1];
    }
    for (int p = 0; p < patterns; ++p) {
        work.start[static_cast<std::size_t>(p + 1)] += work.start[static_cast<std::size_t>(p)];
    }
    for (int r = 1; r <= NROWS; ++r) {
        const unsigned p = work.mask[static_cast<std::size_t>(r - 1)];
        work.order[static_cast<std::size_t>(work.start[p]++)] = static_cast<std::int16_t>(r);
    }
    for (int p = patterns; p >= 1; --p) {
        work.start[static_cast<std::size_t>(p)] = work.start[static_cast<std::size_t>(p - 1)];
    }
    work.start[0] = 0;
    const auto rows_of = [&](unsigned p) { return work.start[p + 1] - work.start[p]; };
    // The sets present with an estimated gauge, and the slot of each one's cross products.
    int n_sets = 0;
    for (unsigned p = 0; p < all; ++p) {
        if (rows_of(p) > 0)
            work.sets[static_cast<std::size_t>(n_sets++)] = static_cast<std::uint16_t>(p);
    }
    const auto T_of = [&](int s) { return work.T.data() + static_cast<std::size_t>(s) * N * N; };

    // 1. S0 = Z'Z / NROWS; Tsum, the observed values' cross products; T of each set.
    Mat& S0 = work.S0;
    Mat& Tsum = work.Tsum;
    S0.fill(0.0);
    Tsum.fill(0.0);
    const double n_rows = static_cast<double>(NROWS);
    for (int r = 1; r <= NROWS; ++r) {
        double z[N];
        for (int a = 0; a < NA; ++a) z[a] = static_cast<double>(ZOLD(r, col[a]));
        const unsigned p = work.mask[static_cast<std::size_t>(r - 1)];
        for (int a = 0; a < NA; ++a) {
            for (int b = 0; b <= a; ++b) {
                const double v = z[a] * z[b];
                at(S0, a, b) += v;
                if (((p >> a) & (p >> b) & 1u) != 0u) at(Tsum, a, b) += v;
            }
        }
    }
    for (int a = 0; a < NA; ++a) {
        for (int b = 0; b <= a; ++b) {
            at(S0, a, b) /= n_rows;
            at(S0, b, a) = at(S0, a, b);
            at(Tsum, b, a) = at(Tsum, a, b);
        }
    }
    for (int s = 0; s < n_sets; ++s) {
        const unsigned p = work.sets[static_cast<std::size_t>(s)];
        int obs[N];
        const int q = members(p, NA, true, obs);
        double* T = T_of(s);
        for (int k = 0; k < q * q; ++k) T[k] = 0.0;
        for (int i = work.start[p]; i < work.start[p + 1]; ++i) {
            const int r = work.order[static_cast<std::size_t>(i)];
            double z[N];
            for (int k = 0; k < q; ++k) z[k] = static_cast<double>(ZOLD(r, col[obs[k]]));
            for (int k = 0; k < q; ++k) {
                for (int l = 0; l < q; ++l) T[k + l * q] += z[k] * z[l];
            }
        }
    }

    // 2. S: the season's covariance by EM from the observed values alone. For each set of rows
    // (count of them, T = the sum of z_O z_O' over them) the expectation step gives, with the
    // regressions B and conditional covariance C under S: sum z_O z_O' = T, sum z_O z_M' = T B,
    // sum z_M z_M' = B'T B + count C.
    Mat& S = work.S;
    Mat& P = work.P;
    Mat& next = work.next;
    S = S0;
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        P = S;
        if (!invert(P, NA)) break;
        next = Tsum;
        bool formed = true;
        for (int s = 0; s < n_sets && formed; ++s) {
            const unsigned p = work.sets[static_cast<std::size_t>(s)];
            int obs[N], est[N];
            const int q = members(p, NA, true, obs);
            const int m = members(p, NA, false, est);
            Mat B, C;  // filled by regressions for the gauges of the set
            formed = regressions(P, obs, q, est, m, B, C);
            const double* T = T_of(s);
            const double count = static_cast<double>(rows_of(p));
            double TB[N][N];  // TB[e][k] = (T B)(k, e)
            for (int e = 0; e < m; ++e) {
                for (int k = 0; k < q; ++k) {
                    double v = 0.0;
                    for (int l = 0; l < q; ++l) v += T[k + l * q] * at(B, l, e);
                    TB[e][k] = v;
                    at(next, obs[k], est[e]) += v;
                    at(next, est[e], obs[k]) += v;
                }
            }
            for (int e = 0; e < m; ++e) {
                for (int f = 0; f <= e; ++f) {
                    double v = count * at(C, e, f);
                    for (int k = 0; k < q; ++k) v += at(B, k, e) * TB[f][k];
                    at(next, est[e], est[f]) += v;
                    if (f != e) at(next, est[f], est[e]) += v;
                }
            }
        }
        if (!formed) break;
        double moved = 0.0;
        for (int a = 0; a < NA; ++a) {
            for (int b = 0; b < NA; ++b) {
                const double v = at(next, a, b) / n_rows;
                moved = std::fmax(moved, std::fabs(v - at(S, a, b)));
                at(S, a, b) = v;
            }
        }
        if (!(moved > kSettled)) break;
    }

    // 3-6. Per set: the coefficients the infilling used (the regressions under S0), their mean
    // squared error under S, and per row the spread of the prediction.
    Mat& P0 = work.P0;
    P0 = S0;
    P = S;
    if (!invert(P0, NA) || !invert(P, NA)) {
        for (int r = 1; r <= NROWS; ++r) {
            for (int a = 0; a < NA; ++a) {
                if (estimated(ZOR(r, col[a]))) SE(r, col[a]) = not_formed;
            }
        }
        return;
    }
    for (int s = 0; s < n_sets; ++s) {
        const unsigned p = work.sets[static_cast<std::size_t>(s)];
        int obs[N], est[N];
        const int q = members(p, NA, true, obs);
        const int m = members(p, NA, false, est);
        Mat B0, C0, B, C;  // filled by regressions for the gauges of the set
        const bool formed =
            regressions(P0, obs, q, est, m, B0, C0) && regressions(P, obs, q, est, m, B, C);
        // G = S(O,O)^-1 = P(O,O) - P(O,M) P(M,M)^-1 P(M,O) = P(O,O) + B P(M,O).
        Mat G;
        for (int k = 0; k < q; ++k) {
            for (int l = 0; l < q; ++l) {
                double v = at(P, obs[k], obs[l]);
                for (int e = 0; e < m; ++e) v += at(B, k, e) * at(P, est[e], obs[l]);
                at(G, k, l) = v;
            }
        }
        double mse[N];
        int overlap[N];
        for (int e = 0; e < m; ++e) {
            // The error of z_m - B0' z_O under S.
            double v = at(S, est[e], est[e]);
            for (int k = 0; k < q; ++k) {
                v -= 2.0 * at(B0, k, e) * at(S, obs[k], est[e]);
                double t = 0.0;
                for (int l = 0; l < q; ++l) t += at(S, obs[k], obs[l]) * at(B0, l, e);
                v += at(B0, k, e) * t;
            }
            mse[e] = std::fmax(v, 0.0);
            // The rows behind the regression: those where the gauge was observed together with
            // every gauge of O.
            const unsigned need = p | (1u << est[e]);
            int c = 0;
            for (unsigned p2 = need; p2 <= all; p2 = (p2 + 1) | need) c += rows_of(p2);
            overlap[e] = c;
        }
        for (int i = work.start[p]; i < work.start[p + 1]; ++i) {
            const int r = work.order[static_cast<std::size_t>(i)];
            double z[N];
            for (int k = 0; k < q; ++k) z[k] = static_cast<double>(ZOLD(r, col[obs[k]]));
            double d2 = 0.0;
            for (int k = 0; k < q; ++k) {
                double t = 0.0;
                for (int l = 0; l < q; ++l) t += at(G, k, l) * z[l];
                d2 += z[k] * t;
            }
            for (int e = 0; e < m; ++e) {
                const int j = col[est[e]];
                if (!formed) {
                    SE(r, j) = not_formed;
                    continue;
                }
                const double n = static_cast<double>(overlap[e]);
                const double dof = std::fmax(n - static_cast<double>(q) - 1.0, 1.0);
                const double spread = n > 0.0 ? (1.0 + std::fmax(d2, 0.0)) / n : 1.0;
                const double sd = static_cast<double>(STATS(3, j));
                const double var = mse[e] * (std::fmax(n, 1.0) / dof) * (1.0 + spread) *
                                   amount_weight(ZOLD(r, j), sd, STATS(2, j));
                SE(r, j) = static_cast<float>(sd * std::sqrt(var));
            }
        }
    }
}

}  // namespace rainex
