// Standard errors of the estimated values of one season (the method is described in the header).
//
// The work is in double precision over the gauges of the regression, packed to indices 0..NA-1
// in ascending gauge order. Rows are grouped by the set of gauges observed in them (a bit mask),
// so that each set's factorizations are made once however many rows share it. A gauge that is
// an exact combination of others in a set is dropped from that set's factorization (its pivot
// vanishes), as the decomposition leaves such a direction out of the regressions.

#include "engine/estimate_se.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace rainex {
namespace {

constexpr int N = kMaxGauges;
using Mat = std::array<double, static_cast<std::size_t>(N * N)>;

// The iteration of S stops when no element moves by more than this, or after kMaxSweeps.
constexpr double kSettled = 1.0e-9;
constexpr int kMaxSweeps = 500;
// A pivot at or below this share of its diagonal element marks a dependent gauge.
constexpr double kDependent = 1.0e-10;
// The least share of the mean squared error a row keeps however small its estimate: a month
// estimated dry may still have had a tenth of the usual rain.
constexpr double kLeastShare = 0.1;

constexpr float kMissingMark = -900.0f;
bool estimated(float v) { return !(v >= kMissingMark); }

double& at(Mat& m, int i, int j) { return m[static_cast<std::size_t>(i + j * N)]; }
double at(const Mat& m, int i, int j) { return m[static_cast<std::size_t>(i + j * N)]; }

// The lower Cholesky factor L of S(idx, idx), q by q; a dependent variable gets a zero column.
void cholesky(const Mat& S, const int* idx, int q, Mat& L) {
    for (int c = 0; c < q; ++c) {
        double d = at(S, idx[c], idx[c]);
        for (int k = 0; k < c; ++k) d -= at(L, c, k) * at(L, c, k);
        const double scale = at(S, idx[c], idx[c]);
        const bool independent = d > kDependent * scale && scale > 0.0;
        const double root = independent ? std::sqrt(d) : 0.0;
        at(L, c, c) = root;
        for (int r = c + 1; r < q; ++r) {
            if (!independent) {
                at(L, r, c) = 0.0;
                continue;
            }
            double s = at(S, idx[r], idx[c]);
            for (int k = 0; k < c; ++k) s -= at(L, r, k) * at(L, c, k);
            at(L, r, c) = s / root;
        }
    }
}

// x = L^-1 x (forward substitution); a dependent variable's component becomes 0.
void forward(const Mat& L, int q, double* x) {
    for (int r = 0; r < q; ++r) {
        if (at(L, r, r) == 0.0) {
            x[r] = 0.0;
            continue;
        }
        double s = x[r];
        for (int k = 0; k < r; ++k) s -= at(L, r, k) * x[k];
        x[r] = s / at(L, r, r);
    }
}

// x = L'^-1 x (back substitution), dependent components 0.
void backward(const Mat& L, int q, double* x) {
    for (int r = q - 1; r >= 0; --r) {
        if (at(L, r, r) == 0.0) {
            x[r] = 0.0;
            continue;
        }
        double s = x[r];
        for (int k = r + 1; k < q; ++k) s -= at(L, k, r) * x[k];
        x[r] = s / at(L, r, r);
    }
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

// The packed indices of the gauges observed (in_set) or estimated (!in_set) in a pattern.
int members(unsigned pattern, int NA, bool in_set, int* idx) {
    int q = 0;
    for (int a = 0; a < NA; ++a) {
        if (((pattern >> a) & 1u) == (in_set ? 1u : 0u)) idx[q++] = a;
    }
    return q;
}

// Adds the expected cross products of the rows of one set of observed gauges under S into acc:
// T (the observed values' own cross products, packed indices) as it stands, the estimated values
// by their regression B on the observed ones plus count times their conditional covariance.
void add_expected(const Mat& S, unsigned pattern, int NA, int count, const double* T, Mat& acc) {
    int obs[N], est[N];
    const int q = members(pattern, NA, true, obs);
    const int m = members(pattern, NA, false, est);
    const auto t = [&](int k, int l) { return T[obs[k] + obs[l] * N]; };
    for (int k = 0; k < q; ++k) {
        for (int l = 0; l < q; ++l) at(acc, obs[k], obs[l]) += t(k, l);
    }
    if (m == 0) return;
    Mat L{};
    cholesky(S, obs, q, L);
    double B[N][N];  // B[e] = S(O,O)^-1 S(O, est[e])
    for (int e = 0; e < m; ++e) {
        for (int k = 0; k < q; ++k) B[e][k] = at(S, obs[k], est[e]);
        forward(L, q, B[e]);
        backward(L, q, B[e]);
    }
    double TB[N][N];  // TB[e] = T B[e]
    for (int e = 0; e < m; ++e) {
        for (int k = 0; k < q; ++k) {
            double v = 0.0;
            for (int l = 0; l < q; ++l) v += t(k, l) * B[e][l];
            TB[e][k] = v;
        }
    }
    const double c = static_cast<double>(count);
    for (int e = 0; e < m; ++e) {
        for (int k = 0; k < q; ++k) {
            at(acc, obs[k], est[e]) += TB[e][k];
            at(acc, est[e], obs[k]) += TB[e][k];
        }
        for (int f = 0; f < m; ++f) {
            double btb = 0.0, sb = 0.0;
            for (int k = 0; k < q; ++k) {
                btb += B[e][k] * TB[f][k];
                sb += at(S, est[e], obs[k]) * B[f][k];
            }
            at(acc, est[e], est[f]) += btb + c * (at(S, est[e], est[f]) - sb);
        }
    }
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

    // Rows grouped by the set of regressed gauges observed in them.
    const int patterns = 1 << NA;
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
    {
        // Counting sort; start[p] is moved on while filling and restored after.
        for (int r = 1; r <= NROWS; ++r) {
            const unsigned p = work.mask[static_cast<std::size_t>(r - 1)];
            work.order[static_cast<std::size_t>(work.start[p]++)] = static_cast<std::int16_t>(r);
        }
        for (int p = patterns; p >= 1; --p) {
            work.start[static_cast<std::size_t>(p)] = work.start[static_cast<std::size_t>(p - 1)];
        }
        work.start[0] = 0;
    }
    const auto rows_of = [&](unsigned p) {
        return work.start[p + 1] - work.start[p];
    };
    const auto p_slot = [](unsigned p) { return static_cast<std::size_t>(p) * N * N; };

    // 1. S0 = Z'Z / NROWS.
    Mat& S0 = work.S0;
    const double n_rows = static_cast<double>(NROWS);
    for (int a = 0; a < NA; ++a) {
        for (int b = 0; b <= a; ++b) {
            double s = 0.0;
            for (int r = 1; r <= NROWS; ++r) {
                s += static_cast<double>(ZOLD(r, col[a])) * static_cast<double>(ZOLD(r, col[b]));
            }
            at(S0, a, b) = s / n_rows;
            at(S0, b, a) = s / n_rows;
        }
    }

    // The observed values' cross products of each set, in packed indices.
    for (unsigned p = 0; p < static_cast<unsigned>(patterns); ++p) {
        if (rows_of(p) == 0) continue;
        double* T = work.T.data() + p_slot(p);
        for (int a = 0; a < NA; ++a) {
            for (int b = 0; b < NA; ++b) T[a + b * N] = 0.0;
        }
        for (int i = work.start[p]; i < work.start[p + 1]; ++i) {
            const int r = work.order[static_cast<std::size_t>(i)];
            for (int a = 0; a < NA; ++a) {
                if (((p >> a) & 1u) == 0u) continue;
                const double za = static_cast<double>(ZOLD(r, col[a]));
                for (int b = 0; b < NA; ++b) {
                    if (((p >> b) & 1u) == 0u) continue;
                    T[a + b * N] += za * static_cast<double>(ZOLD(r, col[b]));
                }
            }
        }
    }

    // 2. S: the season's covariance by EM from the observed values alone. For each set of
    // observed gauges O (rows of the set: count, and T = the sum of z_O z_O' over them) the
    // expectation step gives, with B = S(O,O)^-1 S(O,M): sum z_O z_O' = T, sum z_O z_M' = T B,
    // sum z_M z_M' = B'T B + count (S(M,M) - S(M,O) B).
    Mat& S = work.S;
    Mat& next = work.next;
    S = S0;
    const unsigned all = static_cast<unsigned>(patterns - 1);
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        next.fill(0.0);
        for (unsigned p = 0; p <= all; ++p) {
            const int count = rows_of(p);
            if (count > 0) add_expected(S, p, NA, count, work.T.data() + p_slot(p), next);
        }
        double moved = 0.0;
        for (int a = 0; a < NA; ++a) {
            for (int b = 0; b < NA; ++b) {
                const double v = at(next, a, b) / n_rows;
                moved = std::fmax(moved, std::fabs(v - at(S, a, b)));
                at(next, a, b) = v;
            }
        }
        S = next;
        if (!(moved > kSettled)) break;
    }

    // 3-5. Per pattern with an estimated gauge: the coefficients used, their error under S, and
    // per row the spread of the prediction.
    for (unsigned p = 0; p < all; ++p) {
        if (rows_of(p) == 0) continue;
        int obs[N], est[N];
        const int q = members(p, NA, true, obs);
        const int m = members(p, NA, false, est);
        Mat L0{}, L{};
        cholesky(S0, obs, q, L0);
        cholesky(S, obs, q, L);
        double mse[N];
        // The rows behind each estimated gauge's regression on O: those where it was observed
        // together with every gauge of O.
        int overlap[N];
        for (int e = 0; e < m; ++e) {
            const unsigned need = p | (1u << est[e]);
            int c = 0;
            for (unsigned p2 = need; p2 <= all; p2 = (p2 + 1) | need) c += rows_of(p2);
            overlap[e] = c;
        }
        for (int e = 0; e < m; ++e) {
            double b[N];
            for (int k = 0; k < q; ++k) b[k] = at(S0, obs[k], est[e]);
            forward(L0, q, b);
            backward(L0, q, b);
            double v = at(S, est[e], est[e]);
            for (int k = 0; k < q; ++k) {
                v -= 2.0 * b[k] * at(S, obs[k], est[e]);
                for (int l = 0; l < q; ++l) v += b[k] * at(S, obs[k], obs[l]) * b[l];
            }
            mse[e] = std::fmax(v, 0.0);
        }
        for (int i = work.start[p]; i < work.start[p + 1]; ++i) {
            const int r = work.order[static_cast<std::size_t>(i)];
            double x[N];
            for (int k = 0; k < q; ++k) x[k] = static_cast<double>(ZOLD(r, col[obs[k]]));
            forward(L, q, x);
            double d2 = 0.0;
            for (int k = 0; k < q; ++k) d2 += x[k] * x[k];
            for (int e = 0; e < m; ++e) {
                const int j = col[est[e]];
                const double n = static_cast<double>(overlap[e]);
                const double dof = std::fmax(n - static_cast<double>(q) - 1.0, 1.0);
                const double sd = static_cast<double>(STATS(3, j));
                const double var = mse[e] * (n / dof) * (1.0 + (1.0 + d2) / n) *
                                   amount_weight(ZOLD(r, j), sd, STATS(2, j));
                SE(r, j) = static_cast<float>(sd * std::sqrt(var));
            }
        }
    }
}

}  // namespace rainex
