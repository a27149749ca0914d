// Standard errors of the estimated values of one season (the method is described in the header,
// the algebra in se_algebra.h). This file groups the rows by the set of gauges observed in them
// and plans the order the sets are worked in, forms the cross products (step 1), runs the EM
// iteration of the covariance (step 2, se_covariance.cpp) and forms the errors of each set's
// rows (steps 3 to 6; the rows' own part in row_errors.cpp).

#include "engine/estimate_se.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "engine/cross_products.h"
#include "engine/row_errors.h"
#include "engine/se_algebra.h"
#include "io/contract.h"
#include "io/limits.h"

namespace rainex {
namespace {

using se::at;
using se::estimated;
using se::larger;
using se::Mat;
using se::N;
using se::PackedSeason;
using se::SetOf;

const float kNotFormed = std::numeric_limits<float>::quiet_NaN();

// The rows in which exactly the gauges of the bit mask p were observed (after group_rows).
int rows_of(const EstimateSeWork& w, unsigned p) { return w.start[p + 1] - w.start[p]; }

// The gauges of the regression packed into col[0..NA-1] (returns NA), and the first mark of
// every value of SE: 0 where observed, NaN where estimated for a gauge outside the regression,
// 0 where estimated for one in it (formed later).
int pack_gauges(Table2<const float> ZOR, Table2<const float> STATS, int NROWS, int NG,
                Table2<float> SE, int* col) {
    int NA = 0;
    for (int j = 1; j <= NG; ++j) {
        const bool regressed = STATS(3, j) > 0.0f;
        if (regressed) col[NA++] = j;
        const float unformed = regressed ? 0.0f : kNotFormed;
        const float* zor = &ZOR(1, j);
        float* se = &SE(1, j);
        for (int r = 0; r < NROWS; ++r) se[r] = estimated(zor[r]) ? unformed : 0.0f;
    }
    return NA;
}

// Rows grouped by the set of regressed gauges observed in them (a counting sort): w.mask per
// row, the rows of set p at positions w.start[p]..w.start[p + 1]-1 of w.order.
void group_rows(Table2<const float> ZOR, int NROWS, const int* col, int NA, EstimateSeWork& w) {
    const int patterns = 1 << NA;
    for (int p = 0; p <= patterns; ++p) w.start[static_cast<std::size_t>(p)] = 0;
    std::uint16_t* mask = w.mask.data();
    for (int r = 0; r < NROWS; ++r) mask[r] = 0;
    for (int a = 0; a < NA; ++a) {
        const float* zor = &ZOR(1, col[a]);
        const auto bit = static_cast<std::uint16_t>(1u << a);
        for (int r = 0; r < NROWS; ++r) {
            mask[r] = static_cast<std::uint16_t>(mask[r] | (estimated(zor[r]) ? 0u : bit));
        }
    }
    for (int r = 0; r < NROWS; ++r) ++w.start[mask[r] + 1u];
    for (int p = 0; p < patterns; ++p) {
        w.start[static_cast<std::size_t>(p + 1)] += w.start[static_cast<std::size_t>(p)];
    }
    for (int r = 1; r <= NROWS; ++r) {
        const unsigned p = w.mask[static_cast<std::size_t>(r - 1)];
        w.order[static_cast<std::size_t>(w.start[p]++)] = static_cast<std::int16_t>(r);
    }
    for (int p = patterns; p >= 1; --p) {
        w.start[static_cast<std::size_t>(p)] = w.start[static_cast<std::size_t>(p - 1)];
    }
    w.start[0] = 0;
}

// The sets present with an estimated gauge, in the order they are worked (se::work_order_key):
// w.sets, and per set its members (observed, then estimated) and their counts. Returns how many.
int list_sets(EstimateSeWork& w, int NA) {
    const unsigned all = (1u << NA) - 1u;
    int n_sets = 0;
    for (unsigned p = 0; p < all; ++p) {
        if (rows_of(w, p) > 0)
            w.set_keys[static_cast<std::size_t>(n_sets++)] = se::work_order_key(p, NA);
    }
    std::sort(w.set_keys.begin(), w.set_keys.begin() + n_sets);
    for (int s = 0; s < n_sets; ++s) {
        const auto us = static_cast<std::size_t>(s);
        w.sets[us] = static_cast<std::uint16_t>(w.set_keys[us] & all);
    }
    for (int s = 0; s < n_sets; ++s) {
        const auto us = static_cast<std::size_t>(s);
        const unsigned p = w.sets[us];
        std::int8_t* obs = w.members.data() + us * N;
        int q = 0;
        for (int a = 0; a < NA; ++a) {
            if (((p >> a) & 1u) != 0u) obs[q++] = static_cast<std::int8_t>(a);
        }
        int m = 0;
        for (int a = 0; a < NA; ++a) {
            if (((p >> a) & 1u) == 0u) obs[q + m++] = static_cast<std::int8_t>(a);
        }
        w.observed_count[us] = static_cast<std::int8_t>(q);
        w.estimated_count[us] = static_cast<std::int8_t>(m);
    }
    return n_sets;
}

// How the listed sets are worked: w.keep, the leading gauges each set pivots on in common with
// the next set (when worked the same way), the levels of pivots the next set starts from;
// w.by_rows, whether a sweep works a set row by row or from its cross products T (whichever
// takes fewer products); and the columns each level of the pivots is formed in.
void plan_pivots(EstimateSeWork& w, int n_sets, int NA) {
    // The gauges a set pivots on, from its members: the estimated ones when it is worked from P
    // (no more estimated than observed), else the observed ones.
    const auto pivoted = [&](std::size_t t, int& n) {
        const int q = w.observed_count[t], m = w.estimated_count[t];
        const bool from_P = m <= q;
        n = from_P ? m : q;
        return std::pair(from_P, w.members.data() + t * N + (from_P ? q : 0));
    };
    for (int s = 0; s < n_sets; ++s) {
        const auto us = static_cast<std::size_t>(s);
        int keep = 0;
        if (s + 1 < n_sets) {
            int n = 0, n_next = 0;
            const auto [from_P, a] = pivoted(us, n);
            const auto [next_from_P, b] = pivoted(us + 1, n_next);
            if (from_P == next_from_P) {
                while (keep < std::min(n, n_next) && a[keep] == b[keep]) ++keep;
            }
        }
        w.keep[us] = static_cast<std::int8_t>(keep);
    }
    for (int s = 0; s < n_sets; ++s) {
        const auto us = static_cast<std::size_t>(s);
        const int q = w.observed_count[us];
        const int m = w.estimated_count[us];
        const int per_row = 2 * q * m + m * (m + 1) / 2;
        const int from_T = q * q * m + q * m * (m + 1) / 2;
        w.by_rows[us] = static_cast<std::uint8_t>(rows_of(w, w.sets[us]) * per_row < from_T);
    }
    se::needed_columns(w, n_sets, NA, false, w.est_columns.data());
    se::needed_columns(w, n_sets, NA, true, w.obs_columns.data());
}

// Step 1: S0 = Z'Z / NROWS; Tsum, the observed values' cross products over all rows; and T of
// each set that a sweep works from its cross products.
void season_cross_products(const PackedSeason& season, int NROWS, EstimateSeWork& w) {
    const int NA = season.NA;
    const int* col = season.col;
    const Table2<const float> ZOLD = season.ZOLD;
    Mat& S0 = w.S0;
    Mat& Tsum = w.Tsum;
    for (int a = 0; a < NA; ++a) {
        const float* z = &ZOLD(1, col[a]);
        float* observed = w.observed_z.data() + static_cast<std::size_t>(a) * kMaxRows;
        for (int r = 0; r < NROWS; ++r) {
            const auto keep = static_cast<float>((w.mask[static_cast<std::size_t>(r)] >> a) & 1u);
            observed[r] = z[r] * keep;
        }
    }
    const float* all_values[N] = {};
    const float* observed_values[N] = {};
    for (int a = 0; a < NA; ++a) {
        all_values[a] = &ZOLD(1, col[a]);
        observed_values[a] = w.observed_z.data() + static_cast<std::size_t>(a) * kMaxRows;
    }
    double zz[N * N], oo[N * N];  // lower triangles, (a, b) at a + b NA
    cross_products(season.unit, all_values, observed_values, NA, NROWS, zz, oo);
    for (int a = 0; a < NA; ++a) {
        for (int b = 0; b <= a; ++b) {
            at(S0, a, b) = zz[a + b * NA] / season.n_rows;
            at(S0, b, a) = at(S0, a, b);
            at(Tsum, a, b) = oo[a + b * NA];
            at(Tsum, b, a) = at(Tsum, a, b);
        }
    }
    for (int s = 0; s < season.n_sets; ++s) {
        const SetOf v = se::set_of(w, s);
        if (v.by_rows) continue;
        const float* observed_columns[N];
        for (int k = 0; k < v.q; ++k) observed_columns[k] = &ZOLD(1, col[v.obs[k]]);
        set_cross_products(season.unit, v.q, observed_columns, w.order.data() + v.first,
                           v.last - v.first, w.T.data() + static_cast<std::size_t>(s) * N * N);
    }
}

// For every set of gauges, the rows in which all of them were observed (w.with_all): the sum of
// the rows of the sets that hold it (over each gauge in turn, the sets without it take in the
// same set with it).
void count_rows_with_all(EstimateSeWork& w, int NA) {
    const int patterns = 1 << NA;
    for (int p = 0; p < patterns; ++p)
        w.with_all[static_cast<std::size_t>(p)] = rows_of(w, static_cast<unsigned>(p));
    for (int a = 0; a < NA; ++a) {
        for (int p = 0; p < patterns; ++p) {
            if (((p >> a) & 1) == 0) {
                w.with_all[static_cast<std::size_t>(p)] +=
                    w.with_all[static_cast<std::size_t>(p | (1 << a))];
            }
        }
    }
}

// Per estimated gauge of a set: its variance in mm^2 before the row's spread and weight, 1 / n
// (n the rows behind its regression; 0 when there are none), its sd over its mean, and whether
// its regression left no residual degrees of freedom.
struct GaugeParts {
    double base[N], per_row[N], relative[N];
    bool no_residual[N];
};

// Steps 3 and 4 (and 5's sd over mean) for the estimated gauges of set v, with B0 its
// regressions under S0 (the coefficients the infilling used).
void gauge_parts(const SetOf& v, const double* B0, const Mat& S, const int* col,
                 Table2<const float> STATS, const EstimateSeWork& w, GaugeParts& out) {
    const int q = v.q;
    for (int e = 0; e < v.m; ++e) {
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
        const int c = w.with_all[v.pattern | (1u << v.est[e])];
        const double n = static_cast<double>(c);
        // The rule for a regression with no residual left: when these rows are no more than its
        // parameters (the q weights and the mean), c - q - 1 < 1, it fits them exactly and
        // nothing is left to measure its error by. The algebra would still give a number, often
        // near 0, which is a promise the data cannot keep; such an estimate gets no SE
        // (kSeNoResidual) instead. With one residual degree of freedom or more the SE is formed
        // as below.
        out.no_residual[e] = n - static_cast<double>(q) - 1.0 < 1.0;
        const double dof = larger(n - static_cast<double>(q) - 1.0, 1.0);
        const int j = col[v.est[e]];
        const double sd = static_cast<double>(STATS(3, j));
        const double mean = static_cast<double>(STATS(2, j));
        out.base[e] = sd * sd * larger(var, 0.0) * (larger(n, 1.0) / dof);
        out.per_row[e] = c > 0 ? 1.0 / n : 0.0;
        out.relative[e] = mean > 0.0 ? sd / mean : 0.0;
    }
}

// Steps 3 to 6 for the rows of set v, from A0 (the base S0 or P0 pivoted for the set) and A (the
// same of S or P): the coefficients the infilling used, their mean squared error under S, and
// per row the spread of the prediction (G = S(O,O)^-1) and the weight of its estimate.
void set_errors(const SetOf& v, const Mat& A0, const Mat& A, const Mat& S, const int* col,
                Table2<const float> ZOLD, Table2<const float> STATS, Table2<float> SE,
                const EstimateSeWork& w, VectorUnit unit) {
    const int q = v.q, m = v.m;
    double B0[N * N], G[N * N];
    se::regressions(A0, v, B0);
    const double g_sign = v.from_P ? 1.0 : -1.0;
    for (int l = 0; l < q; ++l) {
        for (int k = 0; k < q; ++k) G[k + l * q] = g_sign * at(A, v.obs[k], v.obs[l]);
    }
    GaugeParts parts;
    gauge_parts(v, B0, S, col, STATS, w, parts);
    // Per row: its spread (1 + d2) / n and the weight of its estimate (the method's steps 4 and
    // 5), eight rows at a time.
    const float* observed_columns[N];
    const float* estimated_columns[N];
    float* se_columns[N];
    for (int k = 0; k < q; ++k) observed_columns[k] = &ZOLD(1, col[v.obs[k]]);
    for (int e = 0; e < m; ++e) {
        estimated_columns[e] = &ZOLD(1, col[v.est[e]]);
        se_columns[e] = &SE(1, col[v.est[e]]);
    }
    row_errors(
        unit, RowErrors{q, m, G, observed_columns, estimated_columns, se_columns, parts.base,
                        parts.per_row, parts.relative, w.order.data() + v.first, v.last - v.first});
    for (int e = 0; e < m; ++e) {
        if (!parts.no_residual[e]) continue;
        for (int i = v.first; i < v.last; ++i)
            SE(w.order[static_cast<std::size_t>(i)], col[v.est[e]]) = kSeNoResidual;
    }
}

// Steps 3 to 6 for every set, the sets in their order of work. A set whose pivots are not
// positive gets NaN for its estimates.
void all_set_errors(const PackedSeason& season, Table2<const float> STATS, Table2<float> SE,
                    EstimateSeWork& w) {
    const int* col = season.col;
    se::Pivots under_S0(w.levels.data());
    se::Pivots under_S(w.levels.data() + (N + 1));
    bool from_P = false;
    for (int s = 0; s < season.n_sets; ++s) {
        const SetOf v = se::set_of(w, s);
        if (s == 0 || v.from_P != from_P) {
            from_P = v.from_P;
            under_S0.start(from_P ? w.P0 : w.S0);
            under_S.start(from_P ? w.P : w.S);
        }
        // The regressions under S0 are read from the columns of the estimated gauges, G under S
        // from those of the observed ones.
        const std::size_t at_set = static_cast<std::size_t>(s) * (N + 1);
        const std::uint16_t* est_columns = w.est_columns.data() + at_set;
        const std::uint16_t* obs_columns = w.obs_columns.data() + at_set;
        const Mat* A0 =
            from_P ? under_S0.on(v.est, v.m, est_columns) : under_S0.on(v.obs, v.q, est_columns);
        const Mat* A =
            from_P ? under_S.on(v.est, v.m, obs_columns) : under_S.on(v.obs, v.q, obs_columns);
        if (A0 == nullptr || A == nullptr) {
            for (int i = v.first; i < v.last; ++i) {
                const int r = w.order[static_cast<std::size_t>(i)];
                for (int e = 0; e < v.m; ++e) SE(r, col[v.est[e]]) = kNotFormed;
            }
            continue;
        }
        set_errors(v, *A0, *A, w.S, col, season.ZOLD, STATS, SE, w, season.unit);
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

SeIteration estimate_se(Table2<const float> ZOR, Table2<const float> ZOLD,
                        Table2<const float> STATS, int NROWS, int NG, Table2<float> SE,
                        EstimateSeWork& work) {
    return estimate_se(ZOR, ZOLD, STATS, NROWS, NG, SE, work, vector_unit());
}

SeIteration estimate_se(Table2<const float> ZOR, Table2<const float> ZOLD,
                        Table2<const float> STATS, int NROWS, int NG, Table2<float> SE,
                        EstimateSeWork& work, VectorUnit unit, int max_sweeps) {
    RAINEX_REQUIRE(NROWS >= 0 && NROWS <= kMaxRows, "estimate_se: 0 <= NROWS <= 2400");
    RAINEX_REQUIRE(NG >= 0 && NG <= kMaxGauges, "estimate_se: 0 <= NG <= 10");
    RAINEX_REQUIRE(max_sweeps >= 1, "estimate_se: max_sweeps >= 1");
    int col[N];
    const int NA = pack_gauges(ZOR, STATS, NROWS, NG, SE, col);
    if (NA == 0 || NROWS < 1) return SeIteration{};
    // Elements beyond the NA gauges are copied along with the matrices, never used.
    for (Mat* m :
         {&work.S0, &work.S, &work.P, &work.P0, &work.S1, &work.S2, &work.jump, &work.Tsum})
        m->fill(0.0);

    group_rows(ZOR, NROWS, col, NA, work);
    const int n_sets = list_sets(work, NA);
    plan_pivots(work, n_sets, NA);
    const PackedSeason season{.ZOLD = ZOLD,
                              .col = col,
                              .NA = NA,
                              .n_sets = n_sets,
                              .n_rows = static_cast<double>(NROWS),
                              .unit = unit};
    // 1. S0 and the observed values' cross products.
    season_cross_products(season, NROWS, work);
    // 2. S: the season's covariance by EM from the observed values alone.
    work.S = work.S0;
    const SeIteration how = se::settle(work.S, work, season, max_sweeps);
    count_rows_with_all(work, NA);
    // 3-6. Per set, the errors of its estimates.
    if (!se::invert(work.S0, NA, work.P0) || !se::invert(work.S, NA, work.P)) {
        for (int r = 1; r <= NROWS; ++r) {
            for (int a = 0; a < NA; ++a) {
                if (estimated(ZOR(r, col[a]))) SE(r, col[a]) = kNotFormed;
            }
        }
        return how;
    }
    all_set_errors(season, STATS, SE, work);
    return how;
}

}  // namespace rainex
