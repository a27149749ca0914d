// How a season's infilling converged: the change of the estimates per pass against the
// tolerance.
#pragma once

#include <string>

#include "engine/season_record.h"

namespace rainex::report {

// The change of the estimates per pass against the tolerance, on a log scale.
void convergence_trace(std::string& out, const SeasonRecord& rec);

}  // namespace rainex::report
