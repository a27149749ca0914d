/*
 * Gathers the batch's outputs beside its table as groups finish: a report page per finished group,
 * index.html, and the CSV and JSON exports. plan records every file in an OutputPlan before any
 * group runs. begin makes the report folder and opens the exports. Workers call ran and done for
 * each group k, and finish writes the index and closes the exports once the workers are joined.
 * The per-group state in groups_ is presized to the items and guarded by mutex_, and finish
 * returns 1 if any output failed, else the batch status.
 */
#include "cli/batch_outputs.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "cli/export_options.h"
#include "driver/dialogue.h"
#include "io/files.h"
#include "io/text_input.h"
#include "report/page.h"

namespace rainex::cli {
namespace fs = std::filesystem;
namespace {

std::string of_group(const std::string& item) { return " of the group " + rainex::quoted(item); }

// A message of the output-file helper, which ends a run, as a batch says it: the other groups go
// on.
std::string batch_message(std::string message) {
    // E.g. "X cannot be written; the run stops here." becomes "X cannot be written."; other
    // messages pass unchanged.
    constexpr std::string_view kRunStops = "; the run stops here.";
    if (message.size() >= kRunStops.size() &&
        message.compare(message.size() - kRunStops.size(), kRunStops.size(), kRunStops) == 0)
        message.replace(message.size() - kRunStops.size(), kRunStops.size(), ".");
    return message;
}

// The first data file of a group's gauge list that is not there, as the gauge list names it;
// empty when every one is (or the gauge list cannot be read so far).
std::string missing_data_file(const RunRequest& request) {
    const RunFiles files = listed_files(request.settings, request.folders);
    // Bounded by both lists; names are right-trimmed, and blank names are skipped.
    for (std::size_t k = 0; k < files.data.size() && k < files.data_paths.size(); ++k) {
        const std::string name(trim_right(files.data[k]));
        if (!name.empty() && !file_exists(files.data_paths[k])) return name;
    }
    return {};
}

}  // namespace

BatchOutputs::BatchOutputs(const ExportFiles& files, std::string report_dir,
                           const std::vector<std::string>& items, std::string date)
    : files_(files),
      dir_(std::move(report_dir)),
      items_(items),
      date_(std::move(date)),
      groups_(items.size()) {
    // Worked out once in item order, so index k means the same group everywhere.
    for (const std::string& item : items_) gauge_lists_.push_back(batch_gauge_list(item));
    // Page names exist only when a report folder is given; every use of page_names_ is behind that
    // same check.
    if (!dir_.empty()) page_names_ = report::page_file_names(gauge_lists_);
}

void BatchOutputs::plan(OutputPlan& plan) const {
    plan_exports(plan, files_);
    if (dir_.empty()) return;
    plan.writes_into(dir_, "report folder " + rainex::quoted(dir_));
    const std::string index = (fs::path(dir_) / "index.html").string();
    plan.writes(index, "index page " + rainex::quoted(index));
    // Every item gets a planned page, even one that may not finish, so clashes are found before
    // any group runs.
    for (std::size_t k = 0; k < items_.size(); ++k) {
        const std::string page = (fs::path(dir_) / page_names_[k]).string();
        plan.writes(page, "report page " + rainex::quoted(page) + of_group(items_[k]));
    }
}

bool BatchOutputs::begin(std::ostream& out) {
    if (!wanted()) return true;
    if (!dir_.empty()) {
        std::error_code ec;
        // The is_directory check also catches a file already standing at that name; the message
        // uses the error's text when one is set.
        fs::create_directories(dir_, ec);
        if (ec || !fs::is_directory(dir_, ec)) {
            out << "The report folder " << rainex::quoted(dir_) << " cannot be made ("
                << (ec ? ec.message() : std::string("a file of that name is in the way"))
                << "); no group was run.\n";
            out.flush();
            return false;
        }
    }
    if (!files_.csv.empty() || !files_.json.empty()) {
        // exports_ stays null when neither file is asked for; ran and done check it.
        exports_ = std::make_unique<BatchExports>(files_, items_.size());
        const std::string failed = exports_->open();
        if (!failed.empty()) {
            out << failed << '\n';
            out.flush();
            return false;
        }
    }
    return true;
}

// g is built without the lock; only its store into groups_ is locked, and page writing fails into
// a message rather than throwing.
void BatchOutputs::ran(std::size_t k, const RunRequest& request, const RunOutcome& outcome) {
    Group g;
    g.ran = true;
    const bool finished = run_finished(outcome);
    if (!dir_.empty() && finished) {
        const std::string page = report::report_page(outcome, {gauge_lists_[k], date_});
        std::string why;
        if (report::write_page((fs::path(dir_) / page_names_[k]).string(), page, why)) {
            g.page = page_names_[k];
        } else {
            g.page_failed = batch_message(why);
        }
    }
    // For an unfinished run, the first missing data file is recorded for its index row.
    if (!finished) g.missing = missing_data_file(request);
    if (exports_) {
        const ExportedRun run{
            items_[k],
            {gauge_lists_[k], request.printed_path, request.plotted_path, request.folders.patched},
            &outcome};
        // Groups that ran add their part here, so done skips them.
        exports_->add(k, batch_part(files_, run));
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    groups_[k] = std::move(g);
}

void BatchOutputs::done(std::size_t k, const GroupResult& result) {
    bool ran = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ran = groups_[k].ran;
    }
    // Only a group that never ran gets a stopped part, from its status and message.
    if (ran || !exports_) return;
    try {
        exports_->add(k, stopped_batch_part(files_, items_[k], gauge_lists_[k], result.status,
                                            result.message));
    } catch (const std::exception& e) {
        // A part that cannot be formed refuses the whole export rather than leaving a gap.
        exports_->refuse(std::string("The batch's results as data could not be formed (") +
                         e.what() + "); nothing was written.");
    }
}

int BatchOutputs::finish(const std::vector<GroupResult>& results, int status, std::ostream& out) {
    if (!wanted()) return status;
    bool failed = false;
    // The lock is held throughout, while groups_ is read.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!dir_.empty()) {
        std::vector<report::IndexRow> rows;
        for (std::size_t k = 0; k < items_.size() && k < results.size(); ++k) {
            const GroupResult& r = results[k];
            const Group& g = groups_[k];
            report::IndexRow row;
            row.group = items_[k];
            row.page = g.page;
            row.status = r.status;
            row.seasons = r.seasons;
            row.observed = r.observed;
            row.infilled = r.infilled;
            row.extended = r.extended;
            row.not_estimated = r.not_estimated;
            row.worst_holdout_rmse = r.worst_holdout_rmse;
            row.worst_gauge = r.worst_gauge;
            // A NaN cover reads -1 in the index, as for none.
            row.worst_cover = std::isfinite(r.worst_cover) ? r.worst_cover : -1.0;
            // A failed page's message replaces the run's in the index row.
            row.message = g.page_failed.empty() ? r.message : g.page_failed;
            row.missing = g.missing;
            row.seconds = r.seconds;
            rows.push_back(std::move(row));
            if (!g.page_failed.empty()) {
                out << g.page_failed << '\n';
                failed = true;
            }
        }
        std::string why;
        const std::string index = (fs::path(dir_) / "index.html").string();
        if (!report::write_page(index, report::index_page(rows, date_, status), why)) {
            out << why << '\n';
            failed = true;
        }
    }
    if (exports_) {
        const std::string why = exports_->finish(status);
        if (!why.empty()) {
            out << why << '\n';
            failed = true;
        }
    }
    out.flush();
    // The batch status stands only when every output was written; any failure gives 1.
    return failed ? 1 : status;
}

}  // namespace rainex::cli
