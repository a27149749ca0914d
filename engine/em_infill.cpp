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

// The regression of the missing positions on the observed ones under S: B (nO by nM) =
// S(O,O)^-1 S(O,M), and the conditional covariance C (nM by nM) = S(M,M) - S(M,O) B.
void regression(const Square& S, const Square& L, const std::array<int, K>& O, int nO,
                const std::array<int, K>& M, int nM, Square& B, Square& C) {
    for (int e = 0; e < nM; ++e) {
        Vector col{};
        for (int a = 0; a < nO; ++a) col[at(a)] = S[at(O[at(a)], M[at(e)])];
        forward(L, nO, col);
        back(L, nO, col);
        for (int a = 0; a < nO; ++a) B[at(a, e)] = col[at(a)];
    }
    for (int e = 0; e < nM; ++e) {
        for (int f = 0; f < nM; ++f) {
            double v = S[at(M[at(e)], M[at(f)])];
            for (int a = 0; a < nO; ++a) v -= S[at(M[at(e)], O[at(a)])] * B[at(a, f)];
            C[at(e, f)] = v;
        }
    }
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

bool em_sweep(EmWork& w) {
    const int p = w.p;
    std::fill(w.sum1.begin(), w.sum1.end(), 0.0);
    std::fill(w.sum2.begin(), w.sum2.end(), 0.0);
    std::array<int, K> O{}, M{};
    Square L{}, B{}, C{}, BT{};
    for (int P = 0; P < w.n_patterns; ++P) {
        const auto n = static_cast<double>(w.start[at(P + 1)] - w.start[at(P)]);
        const double* s = &w.sums[static_cast<std::size_t>(P * K)];
        const double* T = &w.products[static_cast<std::size_t>(P * K * K)];
        int nO = 0, nM = 0;
        split(w.patterns[at(P)], p, O, nO, M, nM);
        for (int a = 0; a < nO; ++a) {
            w.sum1[at(O[at(a)])] += s[O[at(a)]];
            for (int b = 0; b < nO; ++b)
                w.sum2[at(O[at(a)], O[at(b)])] += T[at(O[at(a)], O[at(b)])];
        }
        if (nM == 0) continue;
        if (!cholesky(w.S, O, nO, L)) return false;
        regression(w.S, L, O, nO, M, nM, B, C);
        // The expected missing values of a row are a + B' x_O, so their sums over the set's rows
        // follow from the set's sums and cross products of the observed values.
        Vector a{}, Bs{};
        for (int e = 0; e < nM; ++e) {
            double v = w.mu[at(M[at(e)])];
            double bs = 0.0;
            for (int c = 0; c < nO; ++c) {
                v -= B[at(c, e)] * w.mu[at(O[at(c)])];
                bs += B[at(c, e)] * s[O[at(c)]];
            }
            a[at(e)] = v;
            Bs[at(e)] = bs;
        }
        for (int e = 0; e < nM; ++e) {
            for (int b = 0; b < nO; ++b) {
                double v = 0.0;
                for (int c = 0; c < nO; ++c) v += B[at(c, e)] * T[at(O[at(c)], O[at(b)])];
                BT[at(e, b)] = v;
            }
        }
        for (int e = 0; e < nM; ++e) {
            const int me = M[at(e)];
            w.sum1[at(me)] += n * a[at(e)] + Bs[at(e)];
            for (int b = 0; b < nO; ++b) {
                const double v = a[at(e)] * s[O[at(b)]] + BT[at(e, b)];
                w.sum2[at(me, O[at(b)])] += v;
                w.sum2[at(O[at(b)], me)] += v;
            }
            for (int f = 0; f < nM; ++f) {
                double btb = 0.0;
                for (int b = 0; b < nO; ++b) btb += BT[at(e, b)] * B[at(b, f)];
                w.sum2[at(me, M[at(f)])] += n * a[at(e)] * a[at(f)] + a[at(e)] * Bs[at(f)] +
                                            Bs[at(e)] * a[at(f)] + btb + n * C[at(e, f)];
            }
        }
    }
    const auto N = static_cast<double>(w.n_fit);
    for (int a = 0; a < p; ++a) w.mu_next[at(a)] = w.sum1[at(a)] / N;
    for (int b = 0; b < p; ++b) {
        for (int a = 0; a < p; ++a) {
            w.S_next[at(a, b)] = w.sum2[at(a, b)] / N - w.mu_next[at(a)] * w.mu_next[at(b)];
        }
    }
    return true;
}

EmOutcome em_infill(Table2<const float> ZOR, Table2<const float> STATS, int NROWS, int NG,
                    Table2<float> Z, Table2<float> SE, EmWork& w) {
    EmOutcome out;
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
        for (int r = 1; r <= NROWS; ++r) {
            const float v = ZOR(r, j);
            if (!observed(v)) continue;
            if (v < 0.0f) {
                out.fallback = "a negative value has no square root";
                return out;
            }
            ++count[at(a)];
            sum += std::sqrt(static_cast<double>(v));
        }
        if (count[at(a)] < kEmMinObserved) {
            out.fallback = "a gauge has fewer than 10 observed values in the season";
            return out;
        }
        w.centre[at(a)] = sum / count[at(a)];
    }

    // The rows: their centred square roots and the set of gauges each observes; the sets, those
    // observing some gauge first, in order of their first row; the rows grouped by set.
    std::fill(w.pattern_of.begin(), w.pattern_of.end(), std::int16_t{-1});
    const std::uint16_t none = 0;
    bool any_empty = false;
    int n_patterns = 0;
    w.n_fit = 0;
    for (int r = 1; r <= NROWS; ++r) {
        std::uint16_t mask = 0;
        for (int a = 0; a < p; ++a) {
            const float v = ZOR(r, w.gauges[at(a)]);
            double x = 0.0;
            if (observed(v)) {
                mask = static_cast<std::uint16_t>(mask | (1U << a));
                x = std::sqrt(static_cast<double>(v)) - w.centre[at(a)];
            }
            w.x[static_cast<std::size_t>((r - 1) + a * kMaxRows)] = x;
        }
        w.mask[at(r - 1)] = mask;
        if (mask == none) {
            any_empty = true;
            continue;
        }
        ++w.n_fit;
        if (w.pattern_of[mask] < 0) {
            w.pattern_of[mask] = static_cast<std::int16_t>(n_patterns);
            w.patterns[at(n_patterns++)] = mask;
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
    for (int P = 0; P < n_patterns; ++P) {
        double* s = &w.sums[static_cast<std::size_t>(P * K)];
        double* T = &w.products[static_cast<std::size_t>(P * K * K)];
        std::fill(s, s + K, 0.0);
        std::fill(T, T + K * K, 0.0);
        const std::uint16_t mask = w.patterns[at(P)];
        for (int k = w.start[at(P)]; k < w.start[at(P + 1)]; ++k) {
            const int r = w.order[at(k)];
            for (int a = 0; a < p; ++a) {
                if (!((mask >> a) & 1U)) continue;
                s[a] += xv(r, a);
                for (int b = 0; b < p; ++b) {
                    if ((mask >> b) & 1U) T[at(a, b)] += xv(r, a) * xv(r, b);
                }
            }
        }
    }

    // The fit starts from the mean and covariance of the season's square roots completed with
    // the estimates Z holds on entry (the regression's, in a run), which lie close to EM's fixed
    // point; where that covariance is not positive definite, from each gauge's own mean and
    // variance with no covariance. Either way the sweeps lead to the same fixed point.
    {
        Vector sum{};
        std::fill(w.S.begin(), w.S.end(), 0.0);
        std::array<double, K> row{};
        for (int r = 1; r <= NROWS; ++r) {
            const std::uint16_t mask = w.mask[at(r - 1)];
            if (mask == none) continue;
            for (int a = 0; a < p; ++a) {
                if ((mask >> a) & 1U) {
                    row[at(a)] = xv(r, a);
                } else {
                    const float z = Z(r, w.gauges[at(a)]);
                    const double filled = z > 0.0f && std::isfinite(z) ? z : 0.0;
                    row[at(a)] = std::sqrt(filled) - w.centre[at(a)];
                }
            }
            for (int a = 0; a < p; ++a) {
                sum[at(a)] += row[at(a)];
                for (int b = 0; b <= a; ++b) w.S[at(a, b)] += row[at(a)] * row[at(b)];
            }
        }
        const auto N = static_cast<double>(std::max(w.n_fit, 1));
        for (int a = 0; a < p; ++a) w.mu[at(a)] = sum[at(a)] / N;
        for (int a = 0; a < p; ++a) {
            for (int b = 0; b <= a; ++b) {
                w.S[at(a, b)] = w.S[at(a, b)] / N - w.mu[at(a)] * w.mu[at(b)];
                w.S[at(b, a)] = w.S[at(a, b)];
            }
        }
        std::array<int, K> all{};
        for (int a = 0; a < p; ++a) all[at(a)] = a;
        Square L{};
        if (!cholesky(w.S, all, p, L)) {
            std::fill(w.S.begin(), w.S.end(), 0.0);
            for (int a = 0; a < p; ++a) {
                double ss = 0.0;
                for (int r = 1; r <= NROWS; ++r) {
                    if ((w.mask[at(r - 1)] >> a) & 1U) ss += xv(r, a) * xv(r, a);
                }
                w.mu[at(a)] = 0.0;
                w.S[at(a, a)] = ss / count[at(a)];
            }
        }
    }
    while (out.sweeps < kEmMaxSweeps) {
        if (!em_sweep(w)) {
            out.fallback = "the covariance of the gauges is singular";
            return out;
        }
        ++out.sweeps;
        double change = 0.0;
        for (int a = 0; a < p; ++a) {
            const double sa = std::sqrt(w.S_next[at(a, a)]);
            change = std::max(change, std::fabs(w.mu_next[at(a)] - w.mu[at(a)]) / sa);
            for (int b = 0; b < p; ++b) {
                const double sb = std::sqrt(w.S_next[at(b, b)]);
                change =
                    std::max(change, std::fabs(w.S_next[at(a, b)] - w.S[at(a, b)]) / (sa * sb));
            }
        }
        std::swap(w.mu, w.mu_next);
        std::swap(w.S, w.S_next);
        if (!std::isfinite(change)) {
            out.fallback = "the fit is not a number";
            return out;
        }
        if (change <= kEmTolerance) {
            out.converged = true;
            break;
        }
    }
    if (!out.converged) {
        out.fallback = "the fit did not settle within 2000 sweeps";
        return out;
    }

    // The estimates and their errors, a set of rows at a time.
    std::array<int, K> O{}, M{}, all{};
    for (int a = 0; a < p; ++a) all[at(a)] = a;
    Square L{}, B{}, C{};
    if (!cholesky(w.S, all, p, L)) {
        out.fallback = "the covariance of the gauges is singular";
        return out;
    }
    for (int P = 0; P < all_patterns; ++P) {
        int nO = 0, nM = 0;
        split(w.patterns[at(P)], p, O, nO, M, nM);
        if (nM == 0) continue;
        if (!cholesky(w.S, O, nO, L)) {
            out.fallback = "the covariance of the gauges is singular";
            return out;
        }
        regression(w.S, L, O, nO, M, nM, B, C);
        for (int k = w.start[at(P)]; k < w.start[at(P + 1)]; ++k) {
            const int r = w.order[at(k)];
            Vector y{};
            for (int c = 0; c < nO; ++c) y[at(c)] = xv(r, O[at(c)]) - w.mu[at(O[at(c)])];
            forward(L, nO, y);
            double d2 = 0.0;
            for (int c = 0; c < nO; ++c) d2 += y[at(c)] * y[at(c)];
            back(L, nO, y);  // now S(O,O)^-1 (x_O - mu_O)
            for (int e = 0; e < nM; ++e) {
                const int me = M[at(e)];
                double m = w.centre[at(me)] + w.mu[at(me)];
                for (int c = 0; c < nO; ++c) m += w.S[at(me, O[at(c)])] * y[at(c)];
                const double v = std::max(C[at(e, e)], 0.0);
                const double n = count[at(me)];
                const double dof = std::max(n - nO - 1.0, 1.0);
                const double vw = v * (n / dof) * (1.0 + (1.0 + d2) / n);
                const double estimate = m * m + v;
                const double error = std::sqrt(4.0 * m * m * vw + 2.0 * vw * vw);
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
