/*
 * Implements the --csv and --json options shared by `run` and `batch`. add_export_options binds
 * both paths to an ExportFiles; the command passes it to plan_exports so the plan checks the files
 * before any run, and after the runs finish_exports writes them through write_exports. plan_sound
 * turns any fault the plan found into one line on err.
 */
#include "cli/export_options.h"

#include <CLI/CLI.hpp>

#include "io/text_input.h"

namespace rainex::cli {
void add_export_options(CLI::App& command, ExportFiles& files, bool combined) {
    // combined changes only the help text; both forms fill the same two fields of files.
    command
        .add_option("--csv", files.csv,
                    combined ? "Write every patched month of every group to one CSV file, the "
                               "group as given in its first column (README: \"The outputs of a "
                               "batch\")"
                             : "Write every patched month to a CSV file, one row per gauge and "
                               "month (README: \"The CSV of a run\")")
        ->type_name("FILE");
    command
        .add_option("--json", files.json,
                    combined ? "Write an account of every group's run to one JSON file (README: "
                               "\"The outputs of a batch\")"
                             : "Write an account of the run to a JSON file: settings, gauges, "
                               "seasons, coefficients, outliers (README: \"The JSON account of "
                               "a run\")")
        ->type_name("FILE");
}

void plan_exports(OutputPlan& plan, const ExportFiles& files) {
    plan.writes(files.csv, "CSV file " + rainex::quoted(files.csv));
    plan.writes(files.json, "JSON file " + rainex::quoted(files.json));
}

bool plan_sound(const OutputPlan& plan, const std::string& ending, std::ostream& err) {
    const std::string fault = plan.fault();
    if (fault.empty()) return true;
    // The fault and the caller's ending share one line, and err is flushed so the message is out
    // before the command returns.
    err << fault << ending << '\n';
    err.flush();
    return false;
}

int finish_exports(const ExportFiles& files, const std::vector<ExportedRun>& runs, int status,
                   std::ostream& out) {
    // With neither file asked for, write_exports is never called and the runs' status passes
    // through unchanged.
    if (files.csv.empty() && files.json.empty()) return status;
    const std::string failed = write_exports(files, runs);
    // write_exports reports failure as a non-empty message; the status then becomes 1 whatever the
    // runs ended with, so a 0 or 3 cannot hide an unwritten file.
    if (!failed.empty()) {
        out << failed << '\n';
        out.flush();
        return 1;
    }
    return status;
}

}  // namespace rainex::cli
