// --csv FILE and --json FILE: the results of a run as data, shared by `run` and `batch`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "export/exports.h"
#include "io/output_plan.h"

namespace CLI {
class App;
}

namespace rainex::cli {

// Adds --csv and --json to a command; combined says whether one file takes several groups
// (batch) or one (run).
void add_export_options(CLI::App& command, ExportFiles& files, bool combined);

// Adds the export files asked for to a command's plan of its outputs.
void plan_exports(OutputPlan& plan, const ExportFiles& files);

// Checks a command's plan of its outputs before anything is written: on a fault, writes its
// message, ended by ending ("; nothing was written."), to err and returns false.
bool plan_sound(const OutputPlan& plan, const std::string& ending, std::ostream& err);

// After the runs (whose export files were checked in the command's plan before them): writes the
// export files. Returns the status to end with: the runs' status when the files were written (or
// none was asked for), 1 with a message on out when they could not be.
int finish_exports(const ExportFiles& files, const std::vector<ExportedRun>& runs, int status,
                   std::ostream& out);

}  // namespace rainex::cli
