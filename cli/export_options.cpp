#include "cli/export_options.h"

#include <CLI/CLI.hpp>

#include "io/text_input.h"

namespace rainex::cli {
namespace {

std::string clash_message(const std::string& file, const std::string& what,
                          const std::string& why) {
    return "The " + what + " " + rainex::quoted(file) + " would replace another file of the run (" +
           why + "); nothing was written to it.";
}

}  // namespace

void add_export_options(CLI::App& command, ExportFiles& files, bool combined) {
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

bool exports_free(const ExportFiles& files, const RunRequest& request, std::ostream& out) {
    for (const auto& [file, what] :
         {std::pair{&files.csv, "CSV file"}, {&files.json, "JSON file"}}) {
        const std::string why = export_clash(*file, files, request, nullptr);
        if (!why.empty()) {
            out << clash_message(*file, what, why) << '\n';
            out.flush();
            return false;
        }
    }
    return true;
}

int finish_exports(const ExportFiles& files, const std::vector<ExportedRun>& runs,
                   const std::vector<const RunRequest*>& requests, int status, std::ostream& out) {
    if (files.csv.empty() && files.json.empty()) return status;
    for (std::size_t n = 0; n < runs.size() && n < requests.size(); ++n) {
        const RunTables* t = runs[n].outcome->tables.get();
        for (const auto& [file, what] :
             {std::pair{&files.csv, "CSV file"}, {&files.json, "JSON file"}}) {
            const std::string why = export_clash(*file, files, *requests[n], t);
            if (!why.empty()) {
                out << clash_message(*file, what, why) << '\n';
                out.flush();
                return 1;
            }
        }
    }
    const std::string failed = write_exports(files, runs);
    if (!failed.empty()) {
        out << failed << '\n';
        out.flush();
        return 1;
    }
    return status;
}

}  // namespace rainex::cli
