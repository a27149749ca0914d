// The season engine of a run that may choose its infilling method: togo as it stands for the
// regression (the program's own method), and for EM togo followed by the EM infilling of the
// season (engine/em_infill.h), which replaces the estimates of the regressed gauges where its
// model can be fitted.
//
// Under EM the logs are those of the regression method, line for line: the counts, the passes,
// the prescreening, the coefficient matrix and the outlier tables all describe the regression
// of the observed values, which both methods share; only the estimated values (and so the
// monthly tables and the patched files) are EM's. The console gains one line per season after
// the engine's own: the sweeps EM took, or why EM could not be fitted and the regression's
// estimates stand.
#pragma once

#include <cstdint>

#include "engine/em_infill.h"
#include "engine/engine_work.h"
#include "engine/season.h"
#include "engine/season_record.h"
#include "io/sinks.h"
#include "io/table.h"

namespace rainex {

// Works one season by the method given: as togo does, for every argument.
void infill_season(InfillMethod method, const Season& season, Table2<float> Z,
                   Table1<std::int32_t> JCOUNT, EngineWork& work, const Sinks& sinks,
                   SeasonRecord* record);

// The same, bound to a method, as the season loop takes an engine.
struct MethodEngine {
    InfillMethod method = InfillMethod::regression;
    void operator()(const Season& season, Table2<float> Z, Table1<std::int32_t> JCOUNT,
                    EngineWork& work, const Sinks& sinks, SeasonRecord* record) const {
        infill_season(method, season, Z, JCOUNT, work, sinks, record);
    }
};

}  // namespace rainex
