// The pseudo-EM infilling of one season: standardizes every gauge, lists suspicious values,
// then re-estimates every missing value by regression on the other gauges, one decomposition
// per pass, until the estimates settle (at least 2, at most 26 passes).
#pragma once

#include <cstdint>

#include "engine/convergence.h"
#include "engine/season_record.h"
#include "engine/season.h"
#include "io/label.h"
#include "io/sinks.h"
#include "io/table.h"

namespace rainex {

// The tables makfil fills: Z receives the season matrix infilled, in data units; ZOLD the same
// standardized. U is work space; W, V, STATS, BETA and A receive the results of the last pass.
struct InfillTables {
    Table2<float> Z;
    Table2<float> ZOLD;
    Table2<float> U;
    Table1<float> W;
    Table2<float> V;
    Table2<float> STATS;
    Table2<float> BETA;
    Table2<float> A;
};

// season.ZOR is the season matrix (a value below -900.0 is missing), rows in NMON blocks of
// NROWS / NMON years; LCZN is the 12 by 12 season table. The passes stop when the summed change
// of the missing values falls to CONFAC times their number; singular values below SVTOL are
// left out of A. JCOUNT(j) grows by the prescreening flags of gauge j (IDIAG > 0).
//
// A gauge whose present values are all equal, or number one, takes no part in the regression:
// its missing values become its mean. A gauge with no present value is not infilled and comes
// back as -999.0 in every row. Either gets a warning line on the console and the printed log,
// STATS(3, j) = 0, weight 0 in the other gauges' equations and 0 in its rows and columns of A;
// W and V then hold the decomposition of the gauges in the regression, in ascending order.
//
// Returns the measured passes and whether the last one settled within the tolerance; a season
// that the pass limit stopped first also gets a line saying so on the printed log and the
// console.
//
// When record is given, the season's counts, passes, gauge roles, statistics, coefficients and
// (IDIAG > 0) prescreening list go into it as well (SeasonRecord); makfil begins it afresh.
//
// A call whose counts do not fit the tables (NG outside 1..10, NROWS outside 1..2400 or not a
// whole number of years of NMON months, ISEAS or NMON outside the season table) throws RunStop.
Convergence makfil(const Season& season, const InfillTables& tables, float CONFAC, float SVTOL,
                   Table1<std::int32_t> JCOUNT, const Sinks& sinks,
                   SeasonRecord* record = nullptr);

}  // namespace rainex
