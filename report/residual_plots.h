// A gauge's fit in one season: its leave-one-out estimates against the observed values, and the
// half-normal plot of its studentized residuals with the flagged values labelled.
#pragma once

#include <string>

#include "engine/season_record.h"

namespace rainex::report {

// Leave-one-out estimates of gauge i's observed values in one season against the values, with
// the 1:1 line.
void loo_scatter(std::string& out, const SeasonRecord& rec, int i, const std::string& name);

// The half-normal plot of the absolute studentized residuals of gauge i in one season; points
// beyond the cut-offs are ringed and labelled with their month and year.
void half_normal(std::string& out, const SeasonRecord& rec, int i, const std::string& name);

}  // namespace rainex::report
