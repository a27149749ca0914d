// The EM infilling of one season on square roots (engine/em_infill.h gives the method).
//
// Storage: S, S_next, sum2 and every small matrix here are column-major with leading dimension
// kMaxGauges; positions 0..p-1 are the season's regressed gauges in ascending order. The values
// are centred on each gauge's mean observed square root, so that the cross products of a set
// hold no large common part.

#include "engine/em_infill.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rainex {
namespace {

constexpr int K = kMaxGauges;
using Square = std::array<double, K * K>;
using Vector = std::array<double, K>;

std::size_t at(int a, int b) { return static_cast<std::size_t>(a + b * K); }
std::size_t at(int a) { return static_cast<std::size_t>(a); }

bool observed(float v) { return v >= kMissingMark; }

// The positions a set observes (in ascending order) and those it misses.
void split(std::uint16_t mask, int p, std::array<int, K>& O, int& nO, std::array<int, K>& M,
           int& nM) {
    nO = nM = 0;
    for (int a = 0; a < p; ++a) {
        if ((mask >> a) & 1U) {
            O[at(nO++)] = a;
        } else {
            M[at(nM++)] = a;
        }
    }
}

// The lower Cholesky factor L of S(O, O); false where a pivot falls to kEmSingular of its
// diagonal or below (or is not a number).
bool cholesky(const Square& S, const std::array<int, K>& O, int nO, Square& L) {
    for (int a = 0; a < nO; ++a) {
        for (int b = 0; b <= a; ++b) {
            double v = S[at(O[at(a)], O[at(b)])];
            for (int c = 0; c < b; ++c) v -= L[at(a, c)] * L[at(b, c)];
            if (a == b) {
                const double diagonal = S[at(O[at(a)], O[at(a)])];
                if (!(v > kEmSingular * diagonal) || !std::isfinite(v)) return false;
                L[at(a, a)] = std::sqrt(v);
            } else {
                L[at(a, b)] = v / L[at(b, b)];
            }
        }
    }
    return true;
}

// y = L^-1 y, then (with back) y = L'^-1 y.
void forward(const Square& L, int n, Vector& y) {
    for (int a = 0; a < n; ++a) {
        double v = y[at(a)];
        for (int c = 0; c < a; ++c) v -= L[at(a, c)] * y[at(c)];
        y[at(a)] = v / L[at(a, a)];
    }
}
void back(const Square& L, int n, Vector& y) {
    for (int a = n - 1; a >= 0; --a) {
        double v = y[at(a)];
        for (int c = a + 1; c < n; ++c) v -= L[at(c, a)] * y[at(c)];
        y[at(a)] = v / L[at(a, a)];
    }
}

// The inverse of S from its lower Cholesky factor L (of all p positions).
void invert(const Square& L, int p, Square& inverse) {
    for (int e = 0; e < p; ++e) {
        Vector y{};
        y[at(e)] = 1.0;
        forward(L, p, y);
        back(L, p, y);
        for (int a = 0; a < p; ++a) inverse[at(a, e)] = y[at(a)];
    }
}

// The regression of the missing positions on the observed ones, from the inverse KS of S: the
// conditional covariance C (nM by nM) = S(M,M) - S(M,O) S(O,O)^-1 S(O,M) = KS(M,M)^-1 and
// B (nO by nM) = S(O,O)^-1 S(O,M) = -KS(O,M) C. False where KS(M,M) is not positive definite.
bool conditional(const Square& KS, const std::array<int, kMaxGauges>& O, int nO,
                 const std::array<int, kMaxGauges>& M, int nM, Square& B, Square& C) {
    Square L{};
    if (!cholesky(KS, M, nM, L)) return false;
    invert(L, nM, C);
    for (int e = 0; e < nM; ++e) {
        for (int c = 0; c < nO; ++c) {
            double v = 0.0;
            for (int f = 0; f < nM; ++f) v -= KS[at(O[at(c)], M[at(f)])] * C[at(f, e)];
            B[at(c, e)] = v;
        }
    }
    return true;
}

}  // namespace

const char* method_name(InfillMethod method) {
    return method == InfillMethod::em ? "em" : "regression";
}

bool parse_method(std::string_view text, InfillMethod& method) {
    if (text == "regression") {
        method = InfillMethod::regression;
        return true;
    }
    if (text == "em") {
        method = InfillMethod::em;
        return true;
    }
    return false;
}

// A sweep works about the origin of the centred x: the sums and cross products of the observed
// values are the same in every sweep (formed once, in fixed_sum1 and fixed_sum2), so a set adds
// only what involves its missing gauges. For a set observing O and missing M, with B the
// regression of M on O and C its residual covariance, a row of month k has the expected missing
// values c_k + B' x_O, c_k = mu_k(M) - B' mu_k(O). Over the set's rows, with T the cross products
// of the observed x and, per run g of n_g rows of month k, s_g the sums of its observed x:
//   sum1(k, M) += n_g c_k + B' s_g
//   sum2(M, O) += W + B' T,                   W = sum over g of c_k s_g'
//   sum2(M, M) += sum over g of n_g c_k c_k' + W B + B' W' + B' T B + n C.
bool em_sweep(EmWork& w) {
    const int p = w.p;
    std::array<int, K> all{};
    for (int a = 0; a < p; ++a) all[at(a)] = a;
    Square L{};
    if (!cholesky(w.S, all, p, L)) return false;
    invert(L, p, w.precision);
    const Square& KS = w.precision;
    const auto mean_values = static_cast<std::size_t>(w.months * K);
    std::copy(w.fixed_sum1.begin(), w.fixed_sum1.begin() + mean_values, w.sum1.begin());
    w.sum2 = w.fixed_sum2;
    // Per set, compact over its gauges: KS(O,M) (column f at f * K); Bt = B', G and W, nM by nO
    // (row e at e * K); Kmm, C and MM, nM by nM.
    Square Kmm{}, Kom{}, C{}, Bt{}, G{}, W{}, MM{};
    for (int P = 0; P < w.n_patterns; ++P) {
        const int nO = w.n_observed[at(P)];
        const int nM = p - nO;
        if (nM == 0) continue;
        const std::int8_t* pos = &w.positions[static_cast<std::size_t>(P * K)];
        const std::int8_t* mis = pos + nO;
        const double* T = &w.products[static_cast<std::size_t>(P * K * K)];
        // C = KS(M,M)^-1 by its Cholesky factor (lower, in Kmm); B' = -C KS(M,O).
        for (int e = 0; e < nM; ++e) {
            for (int f = 0; f <= e; ++f) {
                double v = KS[at(mis[e], mis[f])];
                for (int c = 0; c < f; ++c) v -= Kmm[at(e, c)] * Kmm[at(f, c)];
                if (e == f) {
                    const double diagonal = KS[at(mis[e], mis[e])];
                    if (!(v > kEmSingular * diagonal) || !std::isfinite(v)) return false;
                    Kmm[at(e, e)] = std::sqrt(v);
                } else {
                    Kmm[at(e, f)] = v / Kmm[at(f, f)];
                }
            }
        }
        // The inverse of the factor (lower, in G), then C = L^-T L^-1.
        for (int e = 0; e < nM; ++e) {
            G[at(e, e)] = 1.0 / Kmm[at(e, e)];
            for (int f = e + 1; f < nM; ++f) {
                double v = 0.0;
                for (int c = e; c < f; ++c) v -= Kmm[at(f, c)] * G[at(c, e)];
                G[at(f, e)] = v / Kmm[at(f, f)];
            }
        }
        for (int e = 0; e < nM; ++e) {
            for (int f = 0; f <= e; ++f) {
                double v = 0.0;
                for (int c = e; c < nM; ++c) v += G[at(c, e)] * G[at(c, f)];
                C[at(e, f)] = v;
                C[at(f, e)] = v;
            }
        }
        for (int f = 0; f < nM; ++f) {
            const double* k = &KS[at(0, mis[f])];
            double* kf = &Kom[at(0, f)];
            for (int c = 0; c < nO; ++c) kf[c] = k[pos[c]];
        }
        for (int e = 0; e < nM; ++e) {
            double* b = &Bt[at(0, e)];
            for (int c = 0; c < nO; ++c) b[c] = 0.0;
            for (int f = 0; f < nM; ++f) {
                const double cf = C[at(f, e)];
                const double* kf = &Kom[at(0, f)];
                for (int c = 0; c < nO; ++c) b[c] -= cf * kf[c];
            }
        }
        // The runs of one month: W, the sum of n_g c c' (in MM) and the means' sums.
        for (int e = 0; e < nM; ++e) {
            for (int c = 0; c < nO; ++c) W[at(c, e)] = 0.0;
            for (int f = 0; f <= e; ++f) MM[at(f, e)] = 0.0;
        }
        for (int g = w.seg_start[at(P)]; g < w.seg_start[at(P + 1)]; ++g) {
            const int k = w.seg_month[at(g)];
            const auto n = static_cast<double>(w.seg_rows[at(g)]);
            const double* sg = &w.seg_sums[static_cast<std::size_t>(g * K)];
            const double* m = &w.mu[static_cast<std::size_t>(k * K)];
            double* sum = &w.sum1[static_cast<std::size_t>(k * K)];
            Vector mo, ck;
            for (int c = 0; c < nO; ++c) mo[at(c)] = m[pos[c]];
            for (int e = 0; e < nM; ++e) {
                const double* b = &Bt[at(0, e)];
                double bm = 0.0, bs = 0.0;
                for (int c = 0; c < nO; ++c) {
                    bm += b[c] * mo[at(c)];
                    bs += b[c] * sg[c];
                }
                ck[at(e)] = m[mis[e]] - bm;
                sum[mis[e]] += n * ck[at(e)] + bs;
                double* we = &W[at(0, e)];
                for (int c = 0; c < nO; ++c) we[c] += ck[at(e)] * sg[c];
            }
            for (int e = 0; e < nM; ++e) {
                for (int f = 0; f <= e; ++f) MM[at(f, e)] += n * ck[at(e)] * ck[at(f)];
            }
        }
        // G = W + B' T, row e at e * K.
        for (int e = 0; e < nM; ++e) {
            const double* b = &Bt[at(0, e)];
            double* ge = &G[at(0, e)];
            const double* we = &W[at(0, e)];
            for (int c = 0; c < nO; ++c) ge[c] = we[c];
            for (int d = 0; d < nO; ++d) {
                const double bd = b[d];
                const double* t = &T[at(0, d)];
                for (int c = 0; c < nO; ++c) ge[c] += bd * t[c];
            }
            for (int c = 0; c < nO; ++c) {
                w.sum2[at(mis[e], pos[c])] += ge[c];
                w.sum2[at(pos[c], mis[e])] += ge[c];
            }
        }
        // MM += G B + (W B)' + n C: (G B)(e, f) = row e of G times row f of B'.
        const auto rows = static_cast<double>(w.start[at(P + 1)] - w.start[at(P)]);
        for (int e = 0; e < nM; ++e) {
            for (int f = 0; f <= e; ++f) {
                const double* ge = &G[at(0, e)];
                const double* bf = &Bt[at(0, f)];
                const double* wf = &W[at(0, f)];
                const double* be = &Bt[at(0, e)];
                double v = MM[at(f, e)] + rows * C[at(e, f)];
                for (int c = 0; c < nO; ++c) v += ge[c] * bf[c] + wf[c] * be[c];
                w.sum2[at(mis[e], mis[f])] += v;
                if (f != e) w.sum2[at(mis[f], mis[e])] += v;
            }
        }
    }
    // The means are those of the completed rows of each month; S the pooled covariance about
    // them.
    const auto N = static_cast<double>(w.n_fit);
    for (int k = 0; k < w.months; ++k) {
        const auto rows = static_cast<double>(w.month_rows[at(k)]);
        for (int a = 0; a < p; ++a) {
            w.mu_next[at(k * K + a)] = w.sum1[at(k * K + a)] / rows;
        }
    }
    for (int b = 0; b < p; ++b) {
        for (int a = b; a < p; ++a) {
            double v = w.sum2[at(a, b)] / N;
            for (int k = 0; k < w.months; ++k) {
                v -= w.month_rows[at(k)] / N * w.mu_next[at(k * K + a)] * w.mu_next[at(k * K + b)];
            }
            w.S_next[at(a, b)] = v;
            w.S_next[at(b, a)] = v;
        }
    }
    return true;
}

EmOutcome em_infill(Table2<const float> ZOR, Table2<const float> STATS, int NROWS, int NMON, int NG,
                    Table2<float> Z, Table2<float> SE, EmWork& w) {
    EmOutcome out;
    // The months: blocks of equal rows (a season matrix whose rows do not divide into them is
    // taken as one block).
    w.months = NMON >= 1 && NMON <= kMaxMonths && NROWS % NMON == 0 ? NMON : 1;
    w.years = NROWS / w.months;
    const int months = w.months;
    const auto month_of = [&](int r) { return (r - 1) / w.years; };
    // The regressed gauges and their observed values.
    int p = 0;
    for (int j = 1; j <= NG; ++j) {
        if (STATS(3, j) > 0.0f) w.gauges[at(p++)] = static_cast<std::int8_t>(j);
    }
    w.p = p;
    std::array<int, K> count{};
    for (int a = 0; a < p; ++a) {
        const int j = w.gauges[at(a)];
        double sum = 0.0;
        std::array<double, kMaxMonths> month_sum{};
        std::array<int, kMaxMonths> month_count{};
        // The square roots, centred below once the centres are known.
        double* x = &w.x[static_cast<std::size_t>(a * kMaxRows)];
        for (int k = 0; k < months; ++k) {
            for (int r = k * w.years + 1; r <= (k + 1) * w.years; ++r) {
                const float v = ZOR(r, j);
                x[r - 1] = 0.0;
                if (!observed(v)) continue;
                if (v < 0.0f) {
                    out.fallback = "a negative value has no square root";
                    return out;
                }
                const double root = std::sqrt(static_cast<double>(v));
                x[r - 1] = root;
                month_sum[at(k)] += root;
                ++month_count[at(k)];
            }
            sum += month_sum[at(k)];
            count[at(a)] += month_count[at(k)];
        }
        if (count[at(a)] < kEmMinObserved) {
            out.fallback = "a gauge has fewer than 10 observed values in the season";
            return out;
        }
        for (int k = 0; k < months; ++k) {
            w.centre[at(k * K + a)] =
                month_count[at(k)] > 0 ? month_sum[at(k)] / month_count[at(k)] : sum / count[at(a)];
        }
    }

    // The rows: their centred square roots and the set of gauges each observes; the sets, those
    // observing some gauge first, in order of their first row; the rows grouped by set.
    std::fill(w.pattern_of.begin(), w.pattern_of.end(), std::int16_t{-1});
    std::fill(w.month_rows.begin(), w.month_rows.end(), 0);
    const std::uint16_t none = 0;
    bool any_empty = false;
    int n_patterns = 0;
    w.n_fit = 0;
    for (int r = 1; r <= NROWS; ++r) {
        std::uint16_t mask = 0;
        const double* centre = &w.centre[static_cast<std::size_t>(month_of(r) * K)];
        for (int a = 0; a < p; ++a) {
            if (observed(ZOR(r, w.gauges[at(a)]))) {
                mask = static_cast<std::uint16_t>(mask | (1U << a));
                w.x[static_cast<std::size_t>((r - 1) + a * kMaxRows)] -= centre[a];
            }
        }
        w.mask[at(r - 1)] = mask;
        if (mask == none) {
            any_empty = true;
            continue;
        }
        ++w.n_fit;
        ++w.month_rows[at(month_of(r))];
        if (w.pattern_of[mask] < 0) {
            w.pattern_of[mask] = static_cast<std::int16_t>(n_patterns);
            w.patterns[at(n_patterns++)] = mask;
        }
    }
    for (int k = 0; k < months; ++k) {
        if (w.month_rows[at(k)] == 0) {
            out.fallback = "a month of the season has no observed value";
            return out;
        }
    }
    w.n_patterns = n_patterns;
    const int all_patterns = n_patterns + (any_empty ? 1 : 0);
    if (any_empty) {
        w.pattern_of[none] = static_cast<std::int16_t>(n_patterns);
        w.patterns[at(n_patterns)] = none;
    }
    std::fill(w.start.begin(), w.start.begin() + all_patterns + 1, 0);
    for (int r = 1; r <= NROWS; ++r) ++w.start[at(w.pattern_of[w.mask[at(r - 1)]] + 1)];
    for (int P = 0; P < all_patterns; ++P) w.start[at(P + 1)] += w.start[at(P)];
    {
        std::array<std::int32_t, EmWork::kPatterns> next{};
        std::copy(w.start.begin(), w.start.begin() + all_patterns, next.begin());
        for (int r = 1; r <= NROWS; ++r) {
            const int P = w.pattern_of[w.mask[at(r - 1)]];
            w.order[static_cast<std::size_t>(next[at(P)]++)] = static_cast<std::int16_t>(r);
        }
    }
    const auto xv = [&](int r, int a) {
        return w.x[static_cast<std::size_t>((r - 1) + a * kMaxRows)];
    };
    // Per set: its gauges (observed, then missing), the cross products of its rows' observed x,
    // and its runs of rows of one month (the rows of a set are in row order, so a month's rows
    // follow one another) with their sums, all compact over the observed gauges; over all sets,
    // the sums and cross products of the observed x, which every sweep starts from.
    int segments = 0;
    std::fill(w.fixed_sum1.begin(), w.fixed_sum1.end(), 0.0);
    std::fill(w.fixed_sum2.begin(), w.fixed_sum2.end(), 0.0);
    for (int P = 0; P < n_patterns; ++P) {
        double* T = &w.products[static_cast<std::size_t>(P * K * K)];
        std::fill(T, T + K * K, 0.0);
        std::array<int, K> O{}, M{};
        int nO = 0, nM = 0;
        split(w.patterns[at(P)], p, O, nO, M, nM);
        std::int8_t* pos = &w.positions[static_cast<std::size_t>(P * K)];
        for (int c = 0; c < nO; ++c) pos[c] = static_cast<std::int8_t>(O[at(c)]);
        for (int e = 0; e < nM; ++e) pos[nO + e] = static_cast<std::int8_t>(M[at(e)]);
        w.n_observed[at(P)] = static_cast<std::int8_t>(nO);
        w.seg_start[at(P)] = segments;
        for (int i = w.start[at(P)]; i < w.start[at(P + 1)]; ++i) {
            const int r = w.order[at(i)];
            const int k = month_of(r);
            if (segments == w.seg_start[at(P)] || w.seg_month[at(segments - 1)] != k) {
                w.seg_month[at(segments)] = static_cast<std::int8_t>(k);
                w.seg_rows[at(segments)] = 0;
                std::fill_n(&w.seg_sums[static_cast<std::size_t>(segments * K)], K, 0.0);
                ++segments;
            }
            double* s = &w.seg_sums[static_cast<std::size_t>((segments - 1) * K)];
            double* sum1 = &w.fixed_sum1[static_cast<std::size_t>(k * K)];
            ++w.seg_rows[at(segments - 1)];
            Vector xo{};
            for (int c = 0; c < nO; ++c) {
                xo[at(c)] = xv(r, O[at(c)]);
                s[c] += xo[at(c)];
                sum1[O[at(c)]] += xo[at(c)];
            }
            for (int d = 0; d < nO; ++d) {
                for (int c = d; c < nO; ++c) T[at(c, d)] += xo[at(c)] * xo[at(d)];
            }
        }
        for (int d = 0; d < nO; ++d) {
            for (int c = d + 1; c < nO; ++c) T[at(d, c)] = T[at(c, d)];
        }
        for (int d = 0; d < nO; ++d) {
            for (int c = 0; c < nO; ++c) w.fixed_sum2[at(O[at(c)], O[at(d)])] += T[at(c, d)];
        }
    }
    w.seg_start[at(n_patterns)] = segments;

    // The fit starts from the means and pooled covariance of the season's square roots completed
    // with the estimates Z holds on entry (the regression's, in a run), which lie close to EM's
    // fixed point; where that covariance is not positive definite, from each month's observed
    // means and each gauge's own variance with no covariance. Either way the sweeps lead to the
    // same fixed point.
    {
        // The sums and cross products of the observed values are known; the completed rows add
        // those of their filled values, A (filled by observed, at (missing, observed)) and the
        // filled values' own.
        std::copy(w.fixed_sum1.begin(), w.fixed_sum1.begin() + months * K, w.mu.begin());
        w.S = w.fixed_sum2;
        Square A{};
        for (int P = 0; P < n_patterns; ++P) {
            const int nO = w.n_observed[at(P)];
            const int nM = p - nO;
            if (nM == 0) continue;
            const std::int8_t* pos = &w.positions[static_cast<std::size_t>(P * K)];
            const std::int8_t* mis = pos + nO;
            for (int i = w.start[at(P)]; i < w.start[at(P + 1)]; ++i) {
                const int r = w.order[at(i)];
                const int k = month_of(r);
                Vector f;
                for (int e = 0; e < nM; ++e) {
                    const float z = Z(r, w.gauges[at(mis[e])]);
                    const double filled = z > 0.0f && std::isfinite(z) ? z : 0.0;
                    f[at(e)] = std::sqrt(filled) - w.centre[at(k * K + mis[e])];
                    w.mu[at(k * K + mis[e])] += f[at(e)];
                }
                for (int e = 0; e < nM; ++e) {
                    double* a = &A[at(0, mis[e])];
                    for (int c = 0; c < nO; ++c) a[pos[c]] += f[at(e)] * xv(r, pos[c]);
                    for (int g = 0; g <= e; ++g) a[mis[g]] += f[at(e)] * f[at(g)];
                }
            }
        }
        // A holds each product once: at (b, a) for a filled and b observed, at (the lesser, the
        // greater) for two filled gauges, on the diagonal for a filled gauge's own.
        for (int a = 0; a < p; ++a) {
            w.S[at(a, a)] += A[at(a, a)];
            for (int b = 0; b < a; ++b) w.S[at(a, b)] += A[at(a, b)] + A[at(b, a)];
        }
        const auto N = static_cast<double>(w.n_fit);
        for (int k = 0; k < months; ++k) {
            const auto rows = static_cast<double>(w.month_rows[at(k)]);
            for (int a = 0; a < p; ++a) w.mu[at(k * K + a)] /= rows;
        }
        for (int a = 0; a < p; ++a) {
            for (int b = 0; b <= a; ++b) {
                double v = w.S[at(a, b)] / N;
                for (int k = 0; k < months; ++k) {
                    v -= w.month_rows[at(k)] / N * w.mu[at(k * K + a)] * w.mu[at(k * K + b)];
                }
                w.S[at(a, b)] = v;
                w.S[at(b, a)] = v;
            }
        }
        std::array<int, K> all{};
        for (int a = 0; a < p; ++a) all[at(a)] = a;
        Square L{};
        if (!cholesky(w.S, all, p, L)) {
            std::fill(w.S.begin(), w.S.end(), 0.0);
            std::fill(w.mu.begin(), w.mu.begin() + months * K, 0.0);
            for (int a = 0; a < p; ++a) {
                double ss = 0.0;
                for (int r = 1; r <= NROWS; ++r) {
                    if ((w.mask[at(r - 1)] >> a) & 1U) ss += xv(r, a) * xv(r, a);
                }
                w.S[at(a, a)] = ss / count[at(a)];
            }
        }
    }
    // The sweeps, accelerated by squared extrapolation: from the fit t0, t1 = F(t0) and t2 =
    // F(t1), with r = t1 - t0 and v = t2 - t1 - r, the step t0 - 2 a r + a^2 v (a = -|r| / |v|,
    // at most -1) goes on along the path of the sweeps, and one sweep from there is the next fit.
    // Where the step's covariance is not positive definite, or the sweep from it moves more than
    // the last plain sweep did, the sweeps go on from t2. The fit has converged when one sweep
    // moved nothing beyond kEmTolerance; it is that sweep's result.
    const auto change_of = [&](const EmWork::Means& mu0, const EmWork::Square& S0,
                               const EmWork::Means& mu1, const EmWork::Square& S1) {
        double change = 0.0;
        for (int a = 0; a < p; ++a) {
            const double sa = std::sqrt(S1[at(a, a)]);
            if (!(sa > 0.0) || !std::isfinite(sa)) return std::numeric_limits<double>::quiet_NaN();
            for (int k = 0; k < months; ++k) {
                const std::size_t i = at(k * K + a);
                change = std::max(change, std::fabs(mu1[i] - mu0[i]) / sa);
            }
            for (int b = 0; b < p; ++b) {
                const double sb = std::sqrt(S1[at(b, b)]);
                change = std::max(change, std::fabs(S1[at(a, b)] - S0[at(a, b)]) / (sa * sb));
            }
        }
        // NaN where a variance or a change is not a (positive) number: the fit has failed.
        return std::isfinite(change) ? change : std::numeric_limits<double>::quiet_NaN();
    };
    bool singular = false, failed = false;
    // One plain sweep from (mu, S) into (mu_next, S_next); its change, NaN when it cannot be made.
    const auto sweep = [&]() {
        if (!em_sweep(w)) {
            singular = true;
            return std::numeric_limits<double>::quiet_NaN();
        }
        ++out.sweeps;
        return change_of(w.mu, w.S, w.mu_next, w.S_next);
    };
    const auto settled = [&](double change) {
        if (std::isnan(change)) {
            failed = true;
            return true;
        }
        if (change <= kEmTolerance) out.converged = true;
        return out.converged;
    };
    while (out.sweeps < kEmMaxSweeps) {
        // Two plain sweeps: t0 kept, t1, t2.
        w.mu0 = w.mu;
        w.S0 = w.S;
        const double change1 = sweep();
        std::swap(w.mu, w.mu_next);
        std::swap(w.S, w.S_next);
        if (settled(change1) || out.sweeps >= kEmMaxSweeps) break;
        const double change2 = sweep();
        if (settled(change2)) {
            std::swap(w.mu, w.mu_next);
            std::swap(w.S, w.S_next);
            break;
        }
        // Now (mu, S) = t1, (mu_next, S_next) = t2.
        double rr = 0.0, vv = 0.0;
        const auto norms = [&](double t0, double t1, double t2) {
            rr += (t1 - t0) * (t1 - t0);
            vv += (t2 - 2.0 * t1 + t0) * (t2 - 2.0 * t1 + t0);
        };
        // Over the entries in use: month k's means of the p gauges, S's p by p.
        const auto each = [&](auto&& f) {
            for (int k = 0; k < months; ++k) {
                for (int a = 0; a < p; ++a) f(w.mu0, w.mu, w.mu_next, at(k * K + a));
            }
            for (int b = 0; b < p; ++b) {
                for (int a = 0; a < p; ++a) f(w.S0, w.S, w.S_next, at(a, b));
            }
        };
        each([&](const auto& t0, const auto& t1, const auto& t2, std::size_t i) {
            norms(t0[i], t1[i], t2[i]);
        });
        const double alpha = vv > 0.0 ? -std::sqrt(rr / vv) : -1.0;
        w.mu1 = w.mu_next;  // t2, where the step fails
        w.S1 = w.S_next;
        if (!(alpha < -1.0) || out.sweeps >= kEmMaxSweeps) {
            std::swap(w.mu, w.mu_next);
            std::swap(w.S, w.S_next);
            continue;
        }
        const auto step = [&](double t0, double t1, double t2) {
            return t0 - 2.0 * alpha * (t1 - t0) + alpha * alpha * (t2 - 2.0 * t1 + t0);
        };
        each([&](const auto& t0, auto& t1, const auto& t2, std::size_t i) {
            t1[i] = step(t0[i], t1[i], t2[i]);
        });
        const double change3 = em_sweep(w) ? change_of(w.mu, w.S, w.mu_next, w.S_next)
                                           : std::numeric_limits<double>::quiet_NaN();
        if (!(change3 <= change2)) {
            // Not a covariance, or no better than the plain sweeps: on from t2.
            if (!std::isnan(change3)) ++out.sweeps;
            w.mu = w.mu1;
            w.S = w.S1;
            continue;
        }
        ++out.sweeps;
        std::swap(w.mu, w.mu_next);
        std::swap(w.S, w.S_next);
        if (settled(change3)) break;
    }
    if (failed) {
        out.fallback =
            singular ? "the covariance of the gauges is singular" : "the fit is not a number";
        return out;
    }
    if (!out.converged) {
        out.fallback = "the fit did not settle within 2000 sweeps";
        return out;
    }

    // The estimates and their errors, a set of rows at a time.
    std::array<int, K> O{}, M{}, all{};
    for (int a = 0; a < p; ++a) all[at(a)] = a;
    Square L{}, B{}, C{}, Q{};
    if (!cholesky(w.S, all, p, L)) {
        out.fallback = "the covariance of the gauges is singular";
        return out;
    }
    invert(L, p, w.precision);
    const Square& KS = w.precision;
    const bool errors_wanted = SE.data() != nullptr;
    for (int P = 0; P < all_patterns; ++P) {
        int nO = 0, nM = 0;
        split(w.patterns[at(P)], p, O, nO, M, nM);
        if (nM == 0) continue;
        if (!conditional(KS, O, nO, M, nM, B, C)) {
            out.fallback = "the covariance of the gauges is singular";
            return out;
        }
        // Q = S(O,O)^-1 = K(O,O) + B K(M,O), for the rows' Mahalanobis distances (which only
        // the errors need).
        for (int a = 0; errors_wanted && a < nO; ++a) {
            for (int b = 0; b < nO; ++b) {
                double v = KS[at(O[at(a)], O[at(b)])];
                for (int e = 0; e < nM; ++e) v += B[at(a, e)] * KS[at(M[at(e)], O[at(b)])];
                Q[at(a, b)] = v;
            }
        }
        for (int i = w.start[at(P)]; i < w.start[at(P + 1)]; ++i) {
            const int r = w.order[at(i)];
            const int k = month_of(r);
            const double* mu = &w.mu[static_cast<std::size_t>(k * K)];
            const double* centre = &w.centre[static_cast<std::size_t>(k * K)];
            Vector y{};
            for (int c = 0; c < nO; ++c) y[at(c)] = xv(r, O[at(c)]) - mu[O[at(c)]];
            double d2 = 0.0;
            for (int a = 0; errors_wanted && a < nO; ++a) {
                double v = 0.0;
                for (int b = 0; b < nO; ++b) v += Q[at(a, b)] * y[at(b)];
                d2 += y[at(a)] * v;
            }
            d2 = std::max(d2, 0.0);
            for (int e = 0; e < nM; ++e) {
                const int me = M[at(e)];
                double m = centre[me] + mu[me];
                for (int c = 0; c < nO; ++c) m += B[at(c, e)] * y[at(c)];
                const double v = std::max(C[at(e, e)], 0.0);
                const double estimate = m * m + v;
                double error = 0.0;
                if (errors_wanted) {
                    const double n = count[at(me)];
                    const double dof = std::max(n - nO - months, 1.0);
                    const double vw = v * (n / dof) * (1.0 + (months + d2) / n);
                    error = std::sqrt(4.0 * m * m * vw + 2.0 * vw * vw);
                }
                if (!std::isfinite(estimate) || !std::isfinite(error) ||
                    estimate > static_cast<double>(std::numeric_limits<float>::max())) {
                    out.fallback = "an estimate is not a number";
                    return out;
                }
                const auto cell = static_cast<std::size_t>((r - 1) + me * kMaxRows);
                w.estimate[cell] = static_cast<float>(estimate);
                w.error[cell] = static_cast<float>(error);
            }
        }
    }
    // Fitted: the season's matrix and errors.
    out.fitted = true;
    for (int a = 0; a < p; ++a) {
        const int j = w.gauges[at(a)];
        for (int r = 1; r <= NROWS; ++r) {
            const float v = ZOR(r, j);
            Z(r, j) =
                observed(v) ? v : w.estimate[static_cast<std::size_t>((r - 1) + a * kMaxRows)];
        }
    }
    if (SE.data() != nullptr) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (int j = 1; j <= NG; ++j) {
            for (int r = 1; r <= NROWS; ++r) SE(r, j) = observed(ZOR(r, j)) ? 0.0f : nan;
        }
        for (int a = 0; a < p; ++a) {
            const int j = w.gauges[at(a)];
            for (int r = 1; r <= NROWS; ++r) {
                if (!observed(ZOR(r, j)))
                    SE(r, j) = w.error[static_cast<std::size_t>((r - 1) + a * kMaxRows)];
            }
        }
    }
    return out;
}

}  // namespace rainex
