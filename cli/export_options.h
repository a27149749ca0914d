// --csv FILE and --json FILE: the results of a run as data, shared by `run` and `batch`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "export/exports.h"

namespace CLI {
class App;
}

namespace rainex::cli {

// Adds --csv and --json to a command; combined says whether one file takes several groups
// (batch) or one (run).
void add_export_options(CLI::App& command, ExportFiles& files, bool combined);

// Before a run: refuses export files that would replace the gauge list, a log, or each other.
// Writes the message to out and returns false when one does.
bool exports_free(const ExportFiles& files, const RunRequest& request, std::ostream& out);

// After the runs: checks the export files against the data and patched files the runs named and
// writes them. Returns the status to end with: the runs' status when the files were written (or
// none was asked for), 1 with a message on out when they could not be.
int finish_exports(const ExportFiles& files, const std::vector<ExportedRun>& runs,
                   const std::vector<const RunRequest*>& requests, int status, std::ostream& out);

}  // namespace rainex::cli
