// How well the season's final regressions reproduce the observed values: per gauge, the
// leave-one-out errors of its regression on the other gauges over the rows where it was
// observed. Each residual e of an observed row is turned into the error the row would have had
// had it been left out of the fit, e / (1 - h), with h the row's leverage (the same leverage as
// the outlier tables print from).
#pragma once

#include "io/table.h"

namespace rainex {

// Skill of one gauge's regression in one season, in mm. formed is false for a gauge that makfil
// left out of the regression, or that has no observed row whose leverage is below 1; the other
// fields are then NaN.
struct GaugeSkill {
    bool formed = false;
    int n = 0;           // observed rows that entered the scores
    float loo_rmse = 0;  // root mean square of the leave-one-out errors
    float bias = 0;      // mean leave-one-out estimate minus the observed value
    float nse = 0;       // Nash-Sutcliffe efficiency of the leave-one-out estimates
};

// ZOR is the season matrix as handed to makfil (a value below -900.0 is not observed); ZOLD,
// STATS and A are what makfil returned. Fills SKILL(j) for gauges 1..NG. Allocates nothing.
void season_skill(Table2<const float> ZOR, Table2<const float> ZOLD, Table2<const float> STATS,
                  Table2<const float> A, int NROWS, int NG, Table1<GaugeSkill> SKILL);

// Per observed row of every gauge of the regression, for the report's plots: YOBS(i, j) the value
// (ZOR), LOO(i, j) its leave-one-out estimate in mm (the row's value less its leave-one-out
// error), RSTAR(i, j) its studentized residual r* as the outlier tables define it (in double
// precision here, so it may differ from a printed r* in the last digit). NaN where the row is
// not observed, the gauge is not regressed, or the measure cannot be formed. Allocates nothing.
void season_fit(Table2<const float> ZOR, Table2<const float> ZOLD, Table2<const float> STATS,
                Table2<const float> A, int NROWS, int NG, Table2<float> YOBS, Table2<float> LOO,
                Table2<float> RSTAR);

}  // namespace rainex
