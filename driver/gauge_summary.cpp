/*
 * Counts one gauge's months over every run year and calendar month by the origin the results give
 * each month, so a month is counted once whatever seasons it belongs to. It also keeps the fewest
 * neighbours behind any infilled or extended value. Each season's leave-one-out RMSE is pooled
 * into one figure, weighted by that season's observed-month count.
 */
#include "driver/gauge_summary.h"

#include <cmath>

namespace rainex {

GaugeSummary gauge_summary(const RunTables& t, const RunResults& r, int i) {
    GaugeSummary g;
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
        for (int m = 1; m <= 12; ++m) {
            const MonthResult& mr = r.month(j, i, m);
            switch (mr.origin) {
                case Origin::observed:
                    ++g.observed;
                    break;
                case Origin::infilled:
                    ++g.infilled;
                    break;
                case Origin::extended:
                    ++g.extended;
                    break;
                case Origin::not_estimated:
                    ++g.not_estimated;
                    break;
                case Origin::not_covered:
                    ++g.not_covered;
                    break;
            }
            const bool estimate = mr.origin == Origin::infilled || mr.origin == Origin::extended;
            // Observed and unestimated months never set fewest, and neither does a negative
            // neighbour count.
            if (estimate && mr.neighbours >= 0 && (g.fewest < 0 || mr.neighbours < g.fewest)) {
                g.fewest = mr.neighbours;
            }
        }
    }
    // Each season's RMSE squared, weighted by its observed rows: the mean of all the squares.
    double sum = 0.0;
    for (int s = 1; s <= r.seasons(); ++s) {
        const SeasonRecord& rec = r.season(s);
        if (!rec.skill_filled || i > rec.NG) continue;
        const GaugeSkill& k = rec.skill(i);
        if (!k.formed || !std::isfinite(k.loo_rmse)) continue;
        const double rmse = static_cast<double>(k.loo_rmse);
        // Example: RMSE 2 over 3 months and RMSE 4 over 1 month give 3·4 + 1·16 = 28 over 4, so
        // the result is √7 ≈ 2.65.
        sum += static_cast<double>(k.n) * rmse * rmse;
        g.loo_n += k.n;
    }
    // With no season formed, loo_rmse keeps its default 0.
    if (g.loo_n > 0) g.loo_rmse = std::sqrt(sum / g.loo_n);
    return g;
}

}  // namespace rainex
