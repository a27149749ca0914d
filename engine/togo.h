// The season engine: infills one season matrix (makfil) and, by diagnostics level, prints the
// regression coefficients and each gauge's table of potential outliers and draws its plots.
#pragma once

#include <cstdint>

#include "engine/engine_work.h"
#include "engine/season.h"
#include "engine/season_record.h"
#include "io/label.h"
#include "io/sinks.h"
#include "io/table.h"

namespace rainex {

// season.ZOR is the caller's season matrix (rows 1..NROWS, gauges 1..NG, -999.0 where not
// observed); Z receives the infilled matrix in data units. A gauge that cannot be infilled at all
// (no observed value in the season) comes back as -999.0 in every row, and the caller keeps what it
// held. JCOUNT carries the prescreening counts across seasons. At level 0 nothing is written but
// the infilling's console lines; the logs may then be NullStreams. Diagnostics that cannot be
// formed for a row or a gauge are printed as asterisks and flag nothing. When record is given, what
// the season did goes into it as well (SeasonRecord): makfil's part, then per gauge the s.e. of
// residuals (at every level) and, at level 1 or more, the cut-offs and the potential outliers.
void togo(const Season& season, Table2<float> Z, Table1<std::int32_t> JCOUNT, EngineWork& work,
          const Sinks& sinks, SeasonRecord* record = nullptr);

}  // namespace rainex
