// The pivots and regressions of the standard errors' sets of observed gauges, and the order the
// sets are worked in (se_algebra.h says how the algebra goes).

#include "engine/se_algebra.h"

#include <bit>
#include <cmath>
#include <cstddef>

namespace rainex::se {

// Cholesky factor L of S plus the ridge, one column at a time, then P = L^-T L^-1 from the inverse
// of L; L and Li are lower triangular and their upper parts are never written or read.
bool invert(const Mat& S, int NA, Mat& P) {
    double L[N * N], inv_diag[N];  // packed, element (i, j) at i + j * NA
    double mean_diag = 0.0;
    for (int i = 0; i < NA; ++i) mean_diag += at(S, i, i);
    mean_diag /= NA;
    // A mean diagonal of zero or below (or not a number) falls back to kRidge itself; a mean of
    // 2.0 gives a ridge of 2e-9.
    const double ridge = kRidge * (mean_diag > 0.0 ? mean_diag : 1.0);
    for (int c = 0; c < NA; ++c) {
        double d = at(S, c, c) + ridge;
        for (int k = 0; k < c; ++k) d -= L[c + k * NA] * L[c + k * NA];
        // The negated test also rejects a d that is not a number, so it never reaches sqrt.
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
            // Forward substitution: Li(r, c) uses only Li(k, c) for k = c..r-1, already formed
            // higher in the same column.
            for (int k = c; k < r; ++k) s -= L[r + k * NA] * Li[k + c * NA];
            Li[r + c * NA] = s * inv_diag[r];
        }
    }
    for (int i = 0; i < NA; ++i) {
        for (int j = 0; j <= i; ++j) {
            double s = 0.0;
            // P(i, j) sums Li(k, i) Li(k, j) over k; since Li is lower triangular and j <= i, only
            // k >= i contribute.
            for (int k = i; k < NA; ++k) s += Li[k + i * NA] * Li[k + j * NA];
            at(P, i, j) = s;
            at(P, j, i) = s;
        }
    }
    return true;
}

// Each column is worked down all N rows (those past the gauges of the season hold what the
// matrices were given there, zeros, and are never read for a result): a loop of a fixed length
// runs as straight vector code.
bool pivot_columns(const Mat& from, int k, double scale, unsigned columns, Mat& to) {
    // The caller passes the base's diagonal as scale, so the ridge stays in units of the gauge's
    // variance at every level.
    const double d = at(from, k, k) + kRidge * scale;
    if (!(d > 0.0)) return false;
    const double inv = 1.0 / d;
    double c[N];
    for (int i = 0; i < N; ++i) c[i] = at(from, i, k);
    // Visits the set bits other than k, lowest first, clearing one per step: columns 0b1011 with k
    // = 1 gives j = 0, then j = 3.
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

SetOf set_of(const EstimateSeWork& w, int s) {
    const auto us = static_cast<std::size_t>(s);
    SetOf v{};
    v.pattern = w.sets[us];
    v.q = w.observed_count[us];
    v.m = w.estimated_count[us];
    v.obs = w.members.data() + us * N;
    // A set's row of members holds its q observed gauges, then its m estimated ones.
    v.est = v.obs + v.q;
    v.first = w.start[v.pattern];
    v.last = w.start[v.pattern + 1];
    v.keep = w.keep[us];
    v.by_rows = w.by_rows[us] != 0;
    v.from_P = v.m <= v.q;
    v.T = w.T.data() + us * N * N;
    return v;
}

const Mat* Pivots::on(const std::int8_t* idx, int n, const std::uint16_t* columns) {
    int same = 0;
    while (same < depth_ && same < n && path_[same] == idx[same]) ++same;
    for (int d = same; d < n; ++d) {
        const int k = idx[d];
        const double scale = at(levels_[0], k, k);
        if (!pivot_columns(levels_[d], k, scale, columns[d + 1], levels_[d + 1])) {
            // On failure the levels 0..d stay valid for the next call, which compares only that
            // far.
            depth_ = d;
            return nullptr;
        }
        path_[d] = k;
    }
    depth_ = n;
    return &levels_[n];
}

void regressions(const Mat& A, const SetOf& v, double* B) {
    const double sign = sign_of(v);
    for (int e = 0; e < v.m; ++e) {
        const double* a = A.data() + static_cast<std::ptrdiff_t>(v.est[e]) * N;
        // Multiplying by the sign turns the -B that P leaves into B.
        for (int k = 0; k < v.q; ++k) B[k + e * v.q] = sign * a[v.obs[k]];
    }
}

std::uint64_t work_order_key(unsigned pattern, int NA) {
    const int q = std::popcount(pattern);
    const bool from_P = NA - q <= q;
    // NA = 3, pattern 0b011: q = 2, one estimated gauge, so from P; pivoted = 0b100, whose digit
    // is 3.
    unsigned pivoted = from_P ? ((1u << NA) - 1u) & ~pattern : pattern;
    std::uint64_t key = from_P ? 0u : 1u;
    for (int d = 0; d < N; ++d) {
        std::uint64_t digit = 0;
        if (pivoted != 0u) {
            digit = static_cast<std::uint64_t>(std::countr_zero(pivoted)) + 1u;
            pivoted &= pivoted - 1u;
        }
        // Trailing 0 digits put a list before every list that extends it, and the leading 1 puts
        // every set from S after the sets from P.
        key = key * (N + 1) + digit;
    }
    return (key << N) | pattern;
}

void needed_columns(const EstimateSeWork& w, int n_sets, int NA, bool observed,
                    std::uint16_t* needed) {
    const unsigned all = (1u << NA) - 1u;
    // Backwards, because each set ORs in the masks of the set after it, which must be complete
    // first.
    for (int t = n_sets - 1; t >= 0; --t) {
        const SetOf v = set_of(w, t);
        const std::int8_t* idx = v.from_P ? v.est : v.obs;
        const int n = v.from_P ? v.m : v.q;
        // Levels below `same` are formed by the set before, whose masks take this set's through
        // its own `shared`.
        const int same = t > 0 ? w.keep[static_cast<std::size_t>(t - 1)] : 0;
        const int shared = t + 1 < n_sets ? v.keep : -1;
        std::uint16_t* here = needed + static_cast<std::size_t>(t) * (N + 1);
        const std::uint16_t* after = here + (N + 1);
        for (int L = n; L >= 0; --L) {
            unsigned read = 0;
            if (L == n) {
                read = observed ? v.pattern : all & ~v.pattern;
            } else if (L >= same) {
                // Forming level L + 1 on idx[L] reads the same columns at level L and the pivot's
                // column.
                read = here[L + 1] | (1u << idx[L]);
            }
            if (L <= shared) read |= after[L];
            here[L] = static_cast<std::uint16_t>(read);
        }
    }
}

}  // namespace rainex::se
