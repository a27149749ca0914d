// What `batch` writes beside its table when asked: --csv FILE (one CSV of every group's months,
// the group column telling them apart), --json FILE (one document holding every group's
// account) and --report DIR (one page per group that ended "There you go!" and an index.html
// linking them, with every group's status and counts). Each group's part is made on the worker
// that ran it, while its run is in memory; a group that fails leaves its status and message in
// the JSON and the index and stops nothing else. Every file is written under a temporary name
// and renamed into place.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "export/batch_exports.h"
#include "export/exports.h"
#include "io/output_plan.h"

namespace rainex::cli {

class BatchOutputs final : public GroupOutputs {
public:
    // items as given to the batch; report_dir empty for no pages; date heads the pages.
    BatchOutputs(const ExportFiles& files, std::string report_dir,
                 const std::vector<std::string>& items, std::string date);

    // Whether anything was asked for.
    bool wanted() const { return !files_.csv.empty() || !files_.json.empty() || !dir_.empty(); }

    // Adds every file the batch's outputs write to the batch's plan: the CSV and JSON, the report
    // folder, its index and the page of each group.
    void plan(OutputPlan& plan) const;

    // Before any group runs, once the batch's plan is found sound: makes the report folder and
    // opens the export files. False, with the message written to out, when the batch cannot
    // start.
    bool begin(std::ostream& out);

    bool keep_fit() const override { return !dir_.empty(); }
    void ran(std::size_t k, const RunRequest& request, const RunOutcome& outcome) override;
    void done(std::size_t k, const GroupResult& result) override;

    // After every group: writes the index page, puts the export files in place and says on out
    // what could not be written. Returns the status to end with: the batch's status, or 1 when an
    // output could not be written.
    int finish(const std::vector<GroupResult>& results, int status, std::ostream& out);

private:
    struct Group {
        bool ran = false;
        std::string page;         // its page's file name once written
        std::string page_failed;  // why its page could not be written
        std::string missing;      // the data file its run did not find, when it stopped
    };

    ExportFiles files_;
    std::string dir_;
    std::vector<std::string> items_;
    std::vector<std::string> gauge_lists_;
    std::vector<std::string> page_names_;
    std::string date_;
    std::unique_ptr<BatchExports> exports_;
    std::mutex mutex_;
    std::vector<Group> groups_;
};

}  // namespace rainex::cli
