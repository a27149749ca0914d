/*
 * Turns runs into export text: run_finished decides whether a run has results, run_account builds
 * either its full JSON or a short account of how it ended, and write_exports gathers every run's
 * CSV rows and JSON into whole files.
 */
#include "export/exports.h"

#include <filesystem>

#include "driver/patched_files.h"
#include "export/results_csv.h"
#include "io/files.h"
#include "io/text_input.h"

namespace rainex {

bool run_finished(const RunOutcome& o) {
    return (o.status == 0 || o.status == 3) && o.tables != nullptr && o.results != nullptr;
}

Json run_account(const ExportedRun& run) {
    if (run_finished(*run.outcome)) {
        Json j = run_json(run.group, run.paths, *run.outcome);
        make_texts_utf8(j);
        return j;
    }
    Json j;
    j["program"] = "rainex";
    j["group"] = run.group;
    j["gauge_list"] = run.paths.gauge_list;
    j["exit_status"] = run.outcome->status;
    j["message"] = run.outcome->message;
    make_texts_utf8(j);
    return j;
}

std::string group_name(const std::string& gauge_list) {
    const std::string file = std::filesystem::path(gauge_list).filename().string();
    // The stem ends at the first dot, so "north.v2.txt" gives "north"; a name starting with a dot,
    // such as ".list", leaves an empty stem, and the whole name is kept.
    const std::string stem = file.substr(0, file.find('.'));
    return stem.empty() ? file : stem;
}

std::string write_exports(const ExportFiles& files, const std::vector<ExportedRun>& runs) {
    if (!files.csv.empty()) {
        std::string text(results_csv_header());
        for (const ExportedRun& run : runs) {
            if (run_finished(*run.outcome))
                append_results_csv(text, run.group, *run.outcome->tables, *run.outcome->results,
                                   run.outcome->settings.leave.min_neighbours);
        }
        std::string failed = write_whole_file(files.csv, "CSV file", text);
        // A failed CSV returns here, so the JSON is not written.
        if (!failed.empty()) return failed;
    }
    if (!files.json.empty()) {
        Json doc;
        // A single run's account is the document itself, not wrapped in "groups".
        if (runs.size() == 1) {
            doc = run_account(runs.front());
        } else {
            doc["groups"] = Json::array();
            for (const ExportedRun& run : runs) doc["groups"].push_back(run_account(run));
        }
        std::string text = json_text(doc);
        text.push_back('\n');
        std::string failed = write_whole_file(files.json, "JSON file", text);
        if (!failed.empty()) return failed;
    }
    return {};
}

}  // namespace rainex
