// Leave-one-out skill of the season's final regressions.
//
// For gauge j and an observed row i, in standardized units: the residual e = ZOLD(i,j) - y-hat of
// the regression of j on the other gauges, y-hat = sum over the others k of ZOLD(i,k) BETA(k,j),
// and the leverage h of the row in that regression, z'A(-j,-j)z - y-hat^2 A(j,j) as the outlier
// tables form it (A the inverse cross-product matrix, z the row's values of the other gauges).
// Both come from one product per row: with w = A z over all the gauges of the regression,
// e = w(j) / A(j,j) (as BETA(k,j) = -A(k,j) / A(j,j)) and h = z'A z - w(j)^2 / A(j,j). The
// leave-one-out error is e / (1 - h); it is taken to mm by the gauge's standard deviation. The
// Nash-Sutcliffe efficiency compares the squared errors with the spread of the gauge's observed
// values about their mean. The sums are in double precision.

#include "engine/skill.h"

#include <cmath>
#include <limits>

#include "io/limits.h"

namespace rainex {
namespace {

constexpr float kMissingMark = -900.0f;
bool observed(float v) { return v >= kMissingMark; }

// The gauges of a season's regression and, for every observed row of each, its residual e and
// leverage h in standardized units, handed to `take(p, i, z_p, e, h)` where p indexes `col`.
// Rows whose leverage is 1 or more, or not finite, are skipped.
template <class Take>
int each_observed_row(Table2<const float> ZOR, Table2<const float> ZOLD, Table2<const float> STATS,
                      Table2<const float> A, int NROWS, int NG, int (&col)[kMaxGauges], Take take) {
    // The gauges of the regression and A over them, in double.
    int NA = 0;
    for (int j = 1; j <= NG; ++j) {
        if (STATS(3, j) > 0.0f) col[NA++] = j;
    }
    // at[q][p] = A(p, q), zero beyond the NA gauges, so that w = A z is formed a column at a
    // time over all the lanes of p (each w(p) still sums its products in ascending q).
    double at[kMaxGauges][kMaxGauges] = {};
    double a[kMaxGauges];  // the diagonal
    for (int p = 0; p < NA; ++p) {
        for (int q = 0; q < NA; ++q) at[q][p] = static_cast<double>(A(col[p], col[q]));
        a[p] = at[p][p];
    }
    for (int i = 1; i <= NROWS; ++i) {
        // w = A z and the row's quadratic form z'A z over the gauges of the regression.
        double z[kMaxGauges], w[kMaxGauges] = {};
        for (int p = 0; p < NA; ++p) z[p] = static_cast<double>(ZOLD(i, col[p]));
        for (int q = 0; q < NA; ++q) {
            const double zq = z[q];
            for (int p = 0; p < kMaxGauges; ++p) w[p] += at[q][p] * zq;
        }
        double Q = 0.0;
        for (int p = 0; p < NA; ++p) Q += z[p] * w[p];
        for (int p = 0; p < NA; ++p) {
            if (!observed(ZOR(i, col[p]))) continue;
            const double ajj = a[p];
            if (!(ajj > 0.0)) continue;
            // The residual of gauge p's regression on the others is w_p / A(p,p), and the
            // row's leverage in that regression z'Az - w_p^2 / A(p,p).
            const double e = w[p] / ajj;
            const double h = Q - w[p] * e;
            if (!(h < 1.0) || !std::isfinite(h)) continue;
            take(p, i, z[p], e, h);
        }
    }
    return NA;
}

}  // namespace

void season_skill(Table2<const float> ZOR, Table2<const float> ZOLD, Table2<const float> STATS,
                  Table2<const float> A, int NROWS, int NG, Table1<GaugeSkill> SKILL) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int col[kMaxGauges];
    double sum_e[kMaxGauges] = {}, sum_e2[kMaxGauges] = {}, sum_y[kMaxGauges] = {},
           sum_y2[kMaxGauges] = {};
    int n[kMaxGauges] = {};
    const int NA = each_observed_row(ZOR, ZOLD, STATS, A, NROWS, NG, col,
                                     [&](int p, int, double z, double e, double h) {
                                         const double loo = e / (1.0 - h);
                                         ++n[p];
                                         sum_e[p] += loo;
                                         sum_e2[p] += loo * loo;
                                         sum_y[p] += z;
                                         sum_y2[p] += z * z;
                                     });
    for (int j = 1; j <= NG; ++j) SKILL(j) = GaugeSkill{false, 0, nan, nan, nan};
    for (int p = 0; p < NA; ++p) {
        if (n[p] == 0) continue;
        GaugeSkill& s = SKILL(col[p]);
        const double count = static_cast<double>(n[p]);
        const double sd = static_cast<double>(STATS(3, col[p]));
        const double spread = sum_y2[p] - sum_y[p] * sum_y[p] / count;
        s.formed = true;
        s.n = n[p];
        s.loo_rmse = static_cast<float>(std::sqrt(sum_e2[p] / count) * sd);
        s.bias = static_cast<float>(-sum_e[p] / count * sd);
        s.nse = spread > 0.0 ? static_cast<float>(1.0 - sum_e2[p] / spread) : nan;
    }
}

void season_fit(Table2<const float> ZOR, Table2<const float> ZOLD, Table2<const float> STATS,
                Table2<const float> A, int NROWS, int NG, Table2<float> YOBS, Table2<float> LOO,
                Table2<float> RSTAR) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int j = 1; j <= NG; ++j) {
        for (int i = 1; i <= NROWS; ++i) {
            YOBS(i, j) = observed(ZOR(i, j)) ? ZOR(i, j) : nan;
            LOO(i, j) = nan;
            RSTAR(i, j) = nan;
        }
    }
    int col[kMaxGauges];
    // The residual variance of each regression as the outlier tables form it: RSS = 1 / A(j,j)
    // over NROWS - NA + 1 degrees of freedom, and without the row over one fewer.
    int NA = 0;
    for (int j = 1; j <= NG; ++j) NA += STATS(3, j) > 0.0f ? 1 : 0;
    const double dof = static_cast<double>(NROWS - NA + 1);
    each_observed_row(ZOR, ZOLD, STATS, A, NROWS, NG, col,
                      [&](int p, int i, double z, double e, double h) {
                          const int j = col[p];
                          const double mean = static_cast<double>(STATS(2, j));
                          const double sd = static_cast<double>(STATS(3, j));
                          LOO(i, j) = static_cast<float>(mean + (z - e / (1.0 - h)) * sd);
                          const double rss = 1.0 / static_cast<double>(A(j, j));
                          const double s2 = rss / dof;
                          const double v = (1.0 - h) * s2;
                          if (!(v > 0.0) || !(dof > 1.0)) return;
                          const double r = e / std::sqrt(v);
                          const double s2i = (rss - r * r * s2) / (dof - 1.0);
                          if (!(s2i > 0.0)) return;
                          const double rstar = r * std::sqrt(s2 / s2i);
                          if (std::isfinite(rstar)) RSTAR(i, j) = static_cast<float>(rstar);
                      });
}

}  // namespace rainex
