// Standard errors of the estimated values of one season (the method is described in the header).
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
// The EM estimate of the covariance is a fixed-point iteration S <- F(S) (one sweep over the
// sets). Plain sweeps converge slowly where much is missing, so the iteration is accelerated
// (squared extrapolation): from S, S1 = F(S) and S2 = F(S1), with r = S1 - S and v = S2 - S1 - r,
// the step S - 2 a r + a^2 v (a = -|r| / |v|, at most -1) goes on along the path of the sweeps,
// and one sweep from there is the next S. When the step is not positive definite, or the change
// of the sweep from it is larger than that of the last plain sweep, the iteration goes on from S2
// instead. It stops, as the plain iteration would, when a sweep moves no element by more than
// kSettled, and the covariance is that sweep's result.
//
// Every sum is formed in a fixed order over the gauges, the sets and the rows, so the standard
// errors are the same to the bit on every run.

#include "engine/estimate_se.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "engine/cross_products.h"
#include "engine/row_errors.h"
#include "io/limits.h"

namespace rainex {
namespace {

constexpr int N = kMaxGauges;
using Mat = std::array<double, static_cast<std::size_t>(N* N)>;

// The iteration of S stops when a sweep moves no element by more than this (the covariances are
// about 1 in standardized units), or after kMaxSweeps sweeps.
constexpr double kSettled = 1.0e-6;
constexpr int kMaxSweeps = 500;
// Added to each pivot and to the diagonal before inverting, in units of the gauge's variance.
constexpr double kRidge = 1.0e-9;

bool estimated(float v) { return !(v >= kMissingMark); }

double& at(Mat& m, int i, int j) { return m[static_cast<std::size_t>(i + j * N)]; }
double at(const Mat& m, int i, int j) { return m[static_cast<std::size_t>(i + j * N)]; }

// The larger of a and b; b when a is not a number.
double larger(double a, double b) { return a > b ? a : b; }

// P = S^-1 over the NA gauges (Cholesky, after adding kRidge times the mean diagonal). False when
// S is not positive definite.
bool invert(const Mat& S, int NA, Mat& P) {
    double L[N * N], inv_diag[N];  // packed, element (i, j) at i + j * NA
    double mean_diag = 0.0;
    for (int i = 0; i < NA; ++i) mean_diag += at(S, i, i);
    mean_diag /= NA;
    const double ridge = kRidge * (mean_diag > 0.0 ? mean_diag : 1.0);
    for (int c = 0; c < NA; ++c) {
        double d = at(S, c, c) + ridge;
        for (int k = 0; k < c; ++k) d -= L[c + k * NA] * L[c + k * NA];
        if (!(d > 0.0)) return false;
        const double root = std::sqrt(d);
        inv_diag[c] = 1.0 / root;
        L[c + c * NA] = root;
        for (int r = c + 1; r < NA; ++r) {
            double s = at(S, r, c);
            for (int k = 0; k < c; ++k) s -= L[r + k * NA] * L[c + k * NA];
            L[r + c * NA] = s * inv_diag[c];
        }
    }
    // L^-1, then P = L^-T L^-1.
    double Li[N * N];
    for (int c = 0; c < NA; ++c) {
        Li[c + c * NA] = inv_diag[c];
        for (int r = c + 1; r < NA; ++r) {
            double s = 0.0;
            for (int k = c; k < r; ++k) s -= L[r + k * NA] * Li[k + c * NA];
            Li[r + c * NA] = s * inv_diag[r];
        }
    }
    for (int i = 0; i < NA; ++i) {
        for (int j = 0; j <= i; ++j) {
            double s = 0.0;
            for (int k = i; k < NA; ++k) s += Li[k + i * NA] * Li[k + j * NA];
            at(P, i, j) = s;
            at(P, j, i) = s;
        }
    }
    return true;
}

// One Gauss-Jordan pivot of the matrix `from` on gauge k, into `to`, formed in the columns of the
// bit mask `columns`: with d the pivot (plus kRidge times `scale`), to(i, j) = from(i, j) -
// from(i, k) (from(j, k) / d) off row and column k, from(i, k) / d on them (row k mirrors column
// k), and -1 / d at (k, k). The other columns are left as they were. False when d is not
// positive. Each column is worked down all N rows (those past the gauges of the season hold what
// the matrices were given there, zeros, and are never read for a result): a loop of a fixed
// length runs as straight vector code.
bool pivot_columns(const Mat& from, int k, double scale, unsigned columns, Mat& to) {
    const double d = at(from, k, k) + kRidge * scale;
    if (!(d > 0.0)) return false;
    const double inv = 1.0 / d;
    double c[N];
    for (int i = 0; i < N; ++i) c[i] = at(from, i, k);
    for (unsigned rest = columns & ~(1u << k); rest != 0u; rest &= rest - 1u) {
        const int j = std::countr_zero(rest);
        const double s = c[j] * inv;
        const double* f = from.data() + static_cast<std::ptrdiff_t>(j) * N;
        double* t = to.data() + static_cast<std::ptrdiff_t>(j) * N;
        for (int i = 0; i < N; ++i) t[i] = f[i] - c[i] * s;
        t[k] = s;
    }
    if (((columns >> k) & 1u) != 0u) {
        double* t = to.data() + static_cast<std::ptrdiff_t>(k) * N;
        for (int i = 0; i < N; ++i) t[i] = c[i] * inv;
        t[k] = -inv;
    }
    return true;
}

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

SetOf set_of(const EstimateSeWork& w, int s) {
    const auto us = static_cast<std::size_t>(s);
    SetOf v{};
    v.pattern = w.sets[us];
    v.q = w.observed_count[us];
    v.m = w.estimated_count[us];
    v.obs = w.members.data() + us * N;
    v.est = v.obs + v.q;
    v.first = w.start[v.pattern];
    v.last = w.start[v.pattern + 1];
    v.keep = w.keep[us];
    v.by_rows = w.by_rows[us] != 0;
    v.from_P = v.m <= v.q;
    v.T = w.T.data() + us * N * N;
    return v;
}

// A matrix pivoted on the gauges of one set after another, keeping the pivots of the leading
// gauges the sets share: level d is the base pivoted on path[0..d-1]. A level is formed only in
// the columns that the set and the sets after it that start from it read (needed_columns).
class Pivots {
public:
    explicit Pivots(Mat* levels) : levels_(levels) {}
    void start(const Mat& base) {
        levels_[0] = base;
        depth_ = 0;
    }
    // The base pivoted on the n gauges idx, in order, level d formed in the columns of the bit
    // mask columns[d]; nullptr when a pivot is not positive.
    const Mat* on(const std::int8_t* idx, int n, const std::uint16_t* columns) {
        int same = 0;
        while (same < depth_ && same < n && path_[same] == idx[same]) ++same;
        for (int d = same; d < n; ++d) {
            const int k = idx[d];
            const double scale = at(levels_[0], k, k);
            if (!pivot_columns(levels_[d], k, scale, columns[d + 1], levels_[d + 1])) {
                depth_ = d;
                return nullptr;
            }
            path_[d] = k;
        }
        depth_ = n;
        return &levels_[n];
    }

private:
    Mat* levels_;
    int depth_ = 0;
    int path_[N] = {};
};

// The sign of the set's regressions and conditional covariance in its pivoted matrix A: -1 when
// it comes from P (A holds -B and -C), 1 from S.
double sign_of(const SetOf& v) { return v.from_P ? -1.0 : 1.0; }

// From the set's pivoted matrix A: B(k + e q), the weight of observed gauge k in the regression
// of estimated gauge e. The conditional covariance of estimated gauges e and f is sign_of(v)
// A(est[f], est[e]).
void regressions(const Mat& A, const SetOf& v, double* B) {
    const double sign = sign_of(v);
    for (int e = 0; e < v.m; ++e) {
        const double* a = A.data() + static_cast<std::ptrdiff_t>(v.est[e]) * N;
        for (int k = 0; k < v.q; ++k) B[k + e * v.q] = sign * a[v.obs[k]];
    }
}

// What a sweep and the standard errors read.
struct Season {
    Table2<const float> ZOLD;
    const int* col;
    int NA;
    int n_sets;
    double n_rows;
    VectorUnit unit;  // the vector unit the kernels run on
};

// One sweep of EM: next = F(S), the covariance expected from the observed values under S. For
// each set of rows (count of them, T = the sum of z_O z_O' over them) the expectation step gives,
// with the regressions B and conditional covariance C under S: sum z_O z_O' = T, sum z_O z_M' =
// T B, sum z_M z_M' = B'T B + count C. A set of few rows forms the last two from its rows (z_O'B
// per row) rather than from T. False when S or a set's pivot is not positive definite.
bool sweep(const Mat& S, Mat& next, EstimateSeWork& w, const Season& season) {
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
        const int q = v.q, m = v.m;
        if (s == 0 || v.from_P != from_P) {
            from_P = v.from_P;
            pivots.start(from_P ? P : S);
        }
        const std::uint16_t* columns = w.est_columns.data() + static_cast<std::size_t>(s) * (N + 1);
        const Mat* A = from_P ? pivots.on(v.est, m, columns) : pivots.on(v.obs, q, columns);
        if (A == nullptr) return false;
        double B[N * N];
        regressions(*A, v, B);
        if (v.by_rows) {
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
        } else {
            double TB[N * N], BTB[N * N];  // T B, q by m; B'T B, m by m
            expected_cross_products(season.unit, q, m, v.T, B, TB, BTB);
            for (int e = 0; e < m; ++e) {
                double* to = next.data() + static_cast<std::ptrdiff_t>(v.est[e]) * N;
                for (int k = 0; k < q; ++k) to[v.obs[k]] += TB[k + e * q];
            }
            for (int e = 0; e < m; ++e) {
                for (int f = 0; f <= e; ++f) at(next, v.est[e], v.est[f]) += BTB[e + f * m];
            }
        }
        // count C, C the conditional covariance of the estimated gauges.
        const double count = static_cast<double>(v.last - v.first);
        const double sign = sign_of(v);
        for (int e = 0; e < m; ++e) {
            const double* a = A->data() + static_cast<std::ptrdiff_t>(v.est[e]) * N;
            for (int f = 0; f <= e; ++f) {
                at(next, v.est[e], v.est[f]) += count * (sign * a[v.est[f]]);
            }
        }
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

// S: the EM estimate of the covariance from the observed values, starting from S as given.
void settle(Mat& S, EstimateSeWork& w, const Season& season) {
    const int NA = season.NA;
    Mat& S1 = w.S1;
    Mat& S2 = w.S2;
    Mat& jump = w.jump;
    int sweeps = 0;
    while (sweeps < kMaxSweeps) {
        // Two plain sweeps.
        if (!sweep(S, S1, w, season)) return;
        ++sweeps;
        if (!(largest_change(S, S1, NA) > kSettled)) {
            S = S1;
            return;
        }
        if (!sweep(S1, S2, w, season)) {
            S = S1;
            return;
        }
        ++sweeps;
        const double plain_change = largest_change(S1, S2, NA);
        if (!(plain_change > kSettled)) {
            S = S2;
            return;
        }
        // The step along their path.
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
        if (!(a < -1.0)) {
            S = S2;  // the step would be S2 itself
            continue;
        }
        for (int j = 0; j < NA; ++j) {
            for (int i = 0; i < NA; ++i) {
                const double r = at(S1, i, j) - at(S, i, j);
                const double v = at(S2, i, j) - 2.0 * at(S1, i, j) + at(S, i, j);
                at(jump, i, j) = at(S, i, j) - 2.0 * a * r + a * a * v;
            }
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
        if (!(change > kSettled)) return;
    }
}

// The place of a set of observed gauges `pattern` (a bit mask over NA gauges) in the order the
// sets are worked, as a number: the sets worked from P (no more estimated gauges than observed
// ones) come first, and within each kind the lists of gauges pivoted on (the estimated ones from
// P, else the observed ones; ascending) are in lexicographic order, so that sets sharing leading
// pivots follow one another. The list's gauges are the digits (gauge + 1) of a number in base
// N + 1, padded with 0 (before every gauge) to N digits; the pattern is in the lowest bits.
std::uint64_t work_order_key(unsigned pattern, int NA) {
    const int q = std::popcount(pattern);
    const bool from_P = NA - q <= q;
    unsigned pivoted = from_P ? ((1u << NA) - 1u) & ~pattern : pattern;
    std::uint64_t key = from_P ? 0u : 1u;
    for (int d = 0; d < N; ++d) {
        std::uint64_t digit = 0;
        if (pivoted != 0u) {
            digit = static_cast<std::uint64_t>(std::countr_zero(pivoted)) + 1u;
            pivoted &= pivoted - 1u;
        }
        key = key * (N + 1) + digit;
    }
    return (key << N) | pattern;
}

// The columns each set forms at each level of its pivots, as bit masks (set s, level L at
// s (N + 1) + L): those it reads there (at its last level the columns of its estimated gauges,
// or with `observed` of its observed ones; at a level before, the columns it forms at the next
// and that of the gauge it pivots on), and those read by the sets after it that start from the
// same level (w.keep: the leading pivots a set shares with the next). Each formed element keeps
// its expression, so the columns formed have the bits of a level formed in full.
void needed_columns(const EstimateSeWork& w, int n_sets, int NA, bool observed,
                    std::uint16_t* needed) {
    const unsigned all = (1u << NA) - 1u;
    for (int t = n_sets - 1; t >= 0; --t) {
        const SetOf v = set_of(w, t);
        const std::int8_t* idx = v.from_P ? v.est : v.obs;
        const int n = v.from_P ? v.m : v.q;
        const int same = t > 0 ? w.keep[static_cast<std::size_t>(t - 1)] : 0;
        const int shared = t + 1 < n_sets ? v.keep : -1;
        std::uint16_t* here = needed + static_cast<std::size_t>(t) * (N + 1);
        const std::uint16_t* after = here + (N + 1);
        for (int L = n; L >= 0; --L) {
            unsigned read = 0;
            if (L == n) {
                read = observed ? v.pattern : all & ~v.pattern;
            } else if (L >= same) {
                read = here[L + 1] | (1u << idx[L]);
            }
            if (L <= shared) read |= after[L];
            here[L] = static_cast<std::uint16_t>(read);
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
    estimate_se(ZOR, ZOLD, STATS, NROWS, NG, SE, work, vector_unit());
}

void estimate_se(Table2<const float> ZOR, Table2<const float> ZOLD, Table2<const float> STATS,
                 int NROWS, int NG, Table2<float> SE, EstimateSeWork& work, VectorUnit unit) {
    const float not_formed = std::numeric_limits<float>::quiet_NaN();
    // The gauges of the regression, packed; the others get NaN where estimated.
    int col[N];
    int NA = 0;
    for (int j = 1; j <= NG; ++j) {
        const bool regressed = STATS(3, j) > 0.0f;
        if (regressed) col[NA++] = j;
        const float unformed = regressed ? 0.0f : not_formed;
        const float* zor = &ZOR(1, j);
        float* se = &SE(1, j);
        for (int r = 0; r < NROWS; ++r) se[r] = estimated(zor[r]) ? unformed : 0.0f;
    }
    if (NA == 0 || NROWS < 1) return;
    // Elements beyond the NA gauges are copied along with the matrices, never used.
    for (Mat* m :
         {&work.S0, &work.S, &work.P, &work.P0, &work.S1, &work.S2, &work.jump, &work.Tsum})
        m->fill(0.0);

    // Rows grouped by the set of regressed gauges observed in them (a counting sort).
    const int patterns = 1 << NA;
    const unsigned all = static_cast<unsigned>(patterns - 1);
    for (int p = 0; p <= patterns; ++p) work.start[static_cast<std::size_t>(p)] = 0;
    std::uint16_t* mask = work.mask.data();
    for (int r = 0; r < NROWS; ++r) mask[r] = 0;
    for (int a = 0; a < NA; ++a) {
        const float* zor = &ZOR(1, col[a]);
        const auto bit = static_cast<std::uint16_t>(1u << a);
        for (int r = 0; r < NROWS; ++r) {
            mask[r] = static_cast<std::uint16_t>(mask[r] | (estimated(zor[r]) ? 0u : bit));
        }
    }
    for (int r = 0; r < NROWS; ++r) ++work.start[mask[r] + 1u];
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
    // The sets present with an estimated gauge, in the order they are worked: first those worked
    // from P (no more estimated gauges than observed ones), then those worked from S, each in
    // lexicographic order of the gauges they pivot on.
    int n_sets = 0;
    for (unsigned p = 0; p < all; ++p) {
        if (rows_of(p) > 0)
            work.set_keys[static_cast<std::size_t>(n_sets++)] = work_order_key(p, NA);
    }
    std::sort(work.set_keys.begin(), work.set_keys.begin() + n_sets);
    for (int s = 0; s < n_sets; ++s) {
        const auto us = static_cast<std::size_t>(s);
        work.sets[us] = static_cast<std::uint16_t>(work.set_keys[us] & all);
    }
    for (int s = 0; s < n_sets; ++s) {
        const auto us = static_cast<std::size_t>(s);
        const unsigned p = work.sets[us];
        std::int8_t* obs = work.members.data() + us * N;
        int q = 0;
        for (int a = 0; a < NA; ++a) {
            if (((p >> a) & 1u) != 0u) obs[q++] = static_cast<std::int8_t>(a);
        }
        int m = 0;
        for (int a = 0; a < NA; ++a) {
            if (((p >> a) & 1u) == 0u) obs[q + m++] = static_cast<std::int8_t>(a);
        }
        work.observed_count[us] = static_cast<std::int8_t>(q);
        work.estimated_count[us] = static_cast<std::int8_t>(m);
    }
    // How many leading gauges each set pivots on in common with the next set (when worked the
    // same way): the levels of pivots the next set starts from.
    for (int s = 0; s < n_sets; ++s) {
        const auto us = static_cast<std::size_t>(s);
        int keep = 0;
        if (s + 1 < n_sets) {
            // The gauges a set pivots on, from its members: the estimated ones when it is worked
            // from P (no more estimated than observed), else the observed ones.
            const auto pivoted = [&](std::size_t t, int& n) {
                const int q = work.observed_count[t], m = work.estimated_count[t];
                const bool from_P = m <= q;
                n = from_P ? m : q;
                return std::pair(from_P, work.members.data() + t * N + (from_P ? q : 0));
            };
            int n = 0, n_next = 0;
            const auto [from_P, a] = pivoted(us, n);
            const auto [next_from_P, b] = pivoted(us + 1, n_next);
            if (from_P == next_from_P) {
                while (keep < std::min(n, n_next) && a[keep] == b[keep]) ++keep;
            }
        }
        work.keep[us] = static_cast<std::int8_t>(keep);
    }
    // Whether a sweep works a set row by row or from its cross products T: whichever takes
    // fewer products.
    for (int s = 0; s < n_sets; ++s) {
        const auto us = static_cast<std::size_t>(s);
        const int q = work.observed_count[us];
        const int m = work.estimated_count[us];
        const int per_row = 2 * q * m + m * (m + 1) / 2;
        const int from_T = q * q * m + q * m * (m + 1) / 2;
        work.by_rows[us] = static_cast<std::uint8_t>(rows_of(work.sets[us]) * per_row < from_T);
    }
    // The columns each level of the pivots is formed in.
    needed_columns(work, n_sets, NA, false, work.est_columns.data());
    needed_columns(work, n_sets, NA, true, work.obs_columns.data());

    // 1. S0 = Z'Z / NROWS; Tsum, the observed values' cross products; T of each set.
    Mat& S0 = work.S0;
    Mat& Tsum = work.Tsum;
    const double n_rows = static_cast<double>(NROWS);
    for (int a = 0; a < NA; ++a) {
        const float* z = &ZOLD(1, col[a]);
        float* observed = work.observed_z.data() + static_cast<std::size_t>(a) * kMaxRows;
        for (int r = 0; r < NROWS; ++r) {
            const auto keep =
                static_cast<float>((work.mask[static_cast<std::size_t>(r)] >> a) & 1u);
            observed[r] = z[r] * keep;
        }
    }
    const float* all_values[N];
    const float* observed_values[N];
    for (int a = 0; a < NA; ++a) {
        all_values[a] = &ZOLD(1, col[a]);
        observed_values[a] = work.observed_z.data() + static_cast<std::size_t>(a) * kMaxRows;
    }
    double zz[N * N], oo[N * N];  // lower triangles, (a, b) at a + b NA
    cross_products(unit, all_values, observed_values, NA, NROWS, zz, oo);
    for (int a = 0; a < NA; ++a) {
        for (int b = 0; b <= a; ++b) {
            at(S0, a, b) = zz[a + b * NA] / n_rows;
            at(S0, b, a) = at(S0, a, b);
            at(Tsum, a, b) = oo[a + b * NA];
            at(Tsum, b, a) = at(Tsum, a, b);
        }
    }
    const Season season{ZOLD, col, NA, n_sets, n_rows, unit};
    // T of each set that a sweep works from its cross products.
    for (int s = 0; s < n_sets; ++s) {
        const SetOf v = set_of(work, s);
        if (v.by_rows) continue;
        const float* observed_columns[N];
        for (int k = 0; k < v.q; ++k) observed_columns[k] = &ZOLD(1, col[v.obs[k]]);
        set_cross_products(unit, v.q, observed_columns, work.order.data() + v.first,
                           v.last - v.first, work.T.data() + static_cast<std::size_t>(s) * N * N);
    }

    // 2. S: the season's covariance by EM from the observed values alone.
    Mat& S = work.S;
    S = S0;
    settle(S, work, season);

    // For every set of gauges, the rows in which all of them were observed: the sum of the
    // rows of the sets that hold it (over each gauge in turn, the sets without it take in the
    // same set with it).
    for (int p = 0; p < patterns; ++p)
        work.with_all[static_cast<std::size_t>(p)] = rows_of(static_cast<unsigned>(p));
    for (int a = 0; a < NA; ++a) {
        for (int p = 0; p < patterns; ++p) {
            if (((p >> a) & 1) == 0) {
                work.with_all[static_cast<std::size_t>(p)] +=
                    work.with_all[static_cast<std::size_t>(p | (1 << a))];
            }
        }
    }

    // 3-6. Per set: the coefficients the infilling used (the regressions under S0), their mean
    // squared error under S, and per row the spread of the prediction (G = S(O,O)^-1).
    Mat& P0 = work.P0;
    Mat& P = work.P;
    if (!invert(S0, NA, P0) || !invert(S, NA, P)) {
        for (int r = 1; r <= NROWS; ++r) {
            for (int a = 0; a < NA; ++a) {
                if (estimated(ZOR(r, col[a]))) SE(r, col[a]) = not_formed;
            }
        }
        return;
    }
    Pivots under_S0(work.levels.data());
    Pivots under_S(work.levels.data() + (N + 1));
    bool from_P = false;
    for (int s = 0; s < n_sets; ++s) {
        const SetOf v = set_of(work, s);
        const int q = v.q, m = v.m;
        if (s == 0 || v.from_P != from_P) {
            from_P = v.from_P;
            under_S0.start(from_P ? P0 : S0);
            under_S.start(from_P ? P : S);
        }
        // The regressions under S0 are read from the columns of the estimated gauges, G under S
        // from those of the observed ones.
        const std::size_t at_set = static_cast<std::size_t>(s) * (N + 1);
        const std::uint16_t* est_columns = work.est_columns.data() + at_set;
        const std::uint16_t* obs_columns = work.obs_columns.data() + at_set;
        const Mat* A0 =
            from_P ? under_S0.on(v.est, m, est_columns) : under_S0.on(v.obs, q, est_columns);
        const Mat* A =
            from_P ? under_S.on(v.est, m, obs_columns) : under_S.on(v.obs, q, obs_columns);
        if (A0 == nullptr || A == nullptr) {
            for (int i = v.first; i < v.last; ++i) {
                const int r = work.order[static_cast<std::size_t>(i)];
                for (int e = 0; e < m; ++e) SE(r, col[v.est[e]]) = not_formed;
            }
            continue;
        }
        double B0[N * N], G[N * N];
        regressions(*A0, v, B0);
        const double g_sign = from_P ? 1.0 : -1.0;
        for (int l = 0; l < q; ++l) {
            for (int k = 0; k < q; ++k) G[k + l * q] = g_sign * at(*A, v.obs[k], v.obs[l]);
        }
        // Per estimated gauge: its variance in mm^2 before the row's spread and weight, 1 / n
        // (n the rows behind its regression; 0 when there are none), and its sd over its mean.
        double base[N], per_row[N], relative[N];
        bool no_residual[N];
        for (int e = 0; e < m; ++e) {
            // The error of z_m - B0' z_O under S.
            double var = at(S, v.est[e], v.est[e]);
            for (int k = 0; k < q; ++k) {
                var -= 2.0 * B0[k + e * q] * at(S, v.obs[k], v.est[e]);
                double t = 0.0;
                for (int l = 0; l < q; ++l) t += at(S, v.obs[k], v.obs[l]) * B0[l + e * q];
                var += B0[k + e * q] * t;
            }
            // The rows behind the regression: those where the gauge was observed together with
            // every gauge of O.
            const int c = work.with_all[v.pattern | (1u << v.est[e])];
            const double n = static_cast<double>(c);
            // The rule for a regression with no residual left: when these rows are no more than
            // its parameters (the q weights and the mean), c - q - 1 < 1, it fits them exactly and
            // nothing is left to measure its error by. The algebra would still give a number,
            // often near 0, which is a promise the data cannot keep; such an estimate gets no
            // SE (kSeNoResidual) instead. With one residual degree of freedom or more the SE is
            // formed as below.
            no_residual[e] = n - static_cast<double>(q) - 1.0 < 1.0;
            const double dof = larger(n - static_cast<double>(q) - 1.0, 1.0);
            const int j = col[v.est[e]];
            const double sd = static_cast<double>(STATS(3, j));
            const double mean = static_cast<double>(STATS(2, j));
            base[e] = sd * sd * larger(var, 0.0) * (larger(n, 1.0) / dof);
            per_row[e] = c > 0 ? 1.0 / n : 0.0;
            relative[e] = mean > 0.0 ? sd / mean : 0.0;
        }
        // Per row: its spread (1 + d2) / n and the weight of its estimate (the method's steps 4
        // and 5), eight rows at a time.
        const float* observed_columns[N];
        const float* estimated_columns[N];
        float* se_columns[N];
        for (int k = 0; k < q; ++k) observed_columns[k] = &ZOLD(1, col[v.obs[k]]);
        for (int e = 0; e < m; ++e) {
            estimated_columns[e] = &ZOLD(1, col[v.est[e]]);
            se_columns[e] = &SE(1, col[v.est[e]]);
        }
        row_errors(
            unit, RowErrors{q, m, G, observed_columns, estimated_columns, se_columns, base, per_row,
                            relative, work.order.data() + v.first, v.last - v.first});
        for (int e = 0; e < m; ++e) {
            if (!no_residual[e]) continue;
            for (int i = v.first; i < v.last; ++i)
                SE(work.order[static_cast<std::size_t>(i)], col[v.est[e]]) = kSeNoResidual;
        }
    }
}

}  // namespace rainex
