// A run's files in a command's plan of what it reads and writes (io/output_plan.h), named as
// run_given will read and write them.
#pragma once

#include <string>

#include "driver/run.h"
#include "io/output_plan.h"

namespace rainex {

// The files of a run given its settings, as run_given reads and writes them: the gauge list and
// the data files it lists read; the logs the level asks for and the patched files written. whose
// ends each description (" of the group \"g\"", or empty). With own_pairs the plan also checks
// the run's files among themselves (a batch refuses them before any group runs); without, they
// are left to the run, which refuses them with its own messages.
void add_run(OutputPlan& plan, const RunRequest& request, const std::string& whose,
             bool own_pairs = false);
// The files the run reads, alone (a command that reads a group and writes none of its files).
void add_run_inputs(OutputPlan& plan, const RunRequest& request, const std::string& whose);

}  // namespace rainex
