// The pseudo-EM infilling of one season: standardizes every gauge, lists suspicious values,
// then re-estimates every missing value by regression on the other gauges, one decomposition
// per pass, until the estimates settle (at least 2, at most 26 passes).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/convergence.h"
#include "engine/season.h"
#include "engine/season_record.h"
#include "engine/svd.h"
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
// So does a pass whose decomposition does not converge (svd's IERR): the regression of that
// pass, and so every estimate after it, would rest on values that are not singular values. The
// message names the season, the pass (the first decomposition is pass 1) and the value.
//
// decompose is the decomposition of each pass, svd in a run; a test may put a stand-in in its
// place to force what svd cannot be made to do on demand, such as a value that does not
// converge (a lambda may keep what it saw in the test's own locals).
using Decomposition =
    std::function<void(Table2<const float> A, int M, int N, Table2<float> U, Table1<float> W,
                       Table2<float> V, bool wantu, bool wantv, std::int32_t& IERR)>;
Convergence makfil(const Season& season, const InfillTables& tables, float CONFAC, float SVTOL,
                   Table1<std::int32_t> JCOUNT, const Sinks& sinks, SeasonRecord* record = nullptr,
                   const Decomposition& decompose = svd);

}  // namespace rainex
