// Writing a finished run's CSV and JSON files (--csv and --json of `run` and `batch`).
#pragma once

#include <string>
#include <vector>

#include "driver/run.h"
#include "export/run_json.h"

namespace rainex {

// The export files asked for; an empty name asks for none.
struct ExportFiles {
    std::string csv;
    std::string json;
};

// One finished run as the exports take it.
struct ExportedRun {
    std::string group;  // the first column of the CSV and the JSON's "group"
    RunPaths paths;
    const RunOutcome* outcome;
};

// The group name of a gauge list: its file name up to the first "." (the whole name when that
// leaves nothing).
std::string group_name(const std::string& gauge_list);

// Whether a run ended "There you go!" (status 0 or 3) with its tables and results.
bool run_finished(const RunOutcome& outcome);

// The JSON account of a run: the whole account when it finished, else its group, gauge list,
// exit status and message.
Json run_account(const ExportedRun& run);

// Writes the CSV of the runs (one header, then each run's rows in order) and, for a single run,
// its JSON; for several runs the JSON holds {"groups": [...]} with one account per run. Runs that
// did not end "There you go!" have no rows and, in the JSON, only their group, exit status and
// message. Each file is written under a temporary name and renamed into place. Returns an empty
// string, or the message of the first failure (naming the file). (A batch writes its files as
// its groups finish: export/batch_exports.h.)
std::string write_exports(const ExportFiles& files, const std::vector<ExportedRun>& runs);

}  // namespace rainex
