// Leave-one-out skill of the season's final regressions.
//
// For gauge j and an observed row i, in standardized units: y-hat = sum over the other gauges k of
// ZOLD(i,k) BETA(k,j), e = ZOLD(i,j) - y-hat and the leverage h = z'A(-j,-j)z - y-hat^2 A(j,j),
// z the row's values of the other gauges of the regression, A the inverse cross-product matrix
// (the leverage of the row in the regression of j on the other gauges, as the outlier tables
// form it). The leave-one-out error is e / (1 - h); it is taken to mm by the gauge's standard
// deviation. The Nash-Sutcliffe efficiency compares the squared errors with the spread of the
// gauge's observed values about their mean. The sums are in double precision.

#include "engine/skill.h"

#include <cmath>
#include <limits>

#include "io/limits.h"

namespace rainex {
namespace {

constexpr float kMissingMark = -900.0f;
bool observed(float v) { return v >= kMissingMark; }

}  // namespace

void season_skill(Table2<const float> ZOR, Table2<const float> ZOLD, Table2<const float> STATS,
                  Table2<const float> A, Table2<const float> BETA, int NROWS, int NG,
                  Table1<GaugeSkill> SKILL) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int j = 1; j <= NG; ++j) {
        GaugeSkill& s = SKILL(j);
        s = GaugeSkill{false, 0, nan, nan, nan};
        if (!(STATS(3, j) > 0.0f)) continue;
        int others[kMaxGauges];
        int n_others = 0;
        for (int k = 1; k <= NG; ++k) {
            if (k != j && STATS(3, k) > 0.0f) others[n_others++] = k;
        }
        const double ajj = static_cast<double>(A(j, j));
        int n = 0;
        double sum_e = 0.0, sum_e2 = 0.0, sum_y = 0.0, sum_y2 = 0.0;
        for (int i = 1; i <= NROWS; ++i) {
            if (!observed(ZOR(i, j))) continue;
            double yhat = 0.0;
            double Q = 0.0;
            for (int q = 0; q < n_others; ++q) {
                const int k = others[q];
                const double zk = static_cast<double>(ZOLD(i, k));
                yhat += zk * static_cast<double>(BETA(k, j));
                double T = 0.0;
                for (int p = 0; p < n_others; ++p) {
                    T += static_cast<double>(A(k, others[p])) *
                         static_cast<double>(ZOLD(i, others[p]));
                }
                Q += zk * T;
            }
            const double h = Q - yhat * yhat * ajj;
            if (!(h < 1.0) || !std::isfinite(h)) continue;
            const double y = static_cast<double>(ZOLD(i, j));
            const double e = (y - yhat) / (1.0 - h);
            ++n;
            sum_e += e;
            sum_e2 += e * e;
            sum_y += y;
            sum_y2 += y * y;
        }
        if (n == 0) continue;
        const double count = static_cast<double>(n);
        const double sd = static_cast<double>(STATS(3, j));
        const double spread = sum_y2 - sum_y * sum_y / count;
        s.formed = true;
        s.n = n;
        s.loo_rmse = static_cast<float>(std::sqrt(sum_e2 / count) * sd);
        s.bias = static_cast<float>(-sum_e / count * sd);
        s.nse = spread > 0.0 ? static_cast<float>(1.0 - sum_e2 / spread) : nan;
    }
}

}  // namespace rainex
