#include "cli/batch_outputs.h"

#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "driver/dialogue.h"
#include "driver/files.h"
#include "io/text_input.h"
#include "report/page.h"

namespace rainex::cli {
namespace fs = std::filesystem;
namespace {

// The files of every group that an output of the batch must not replace, by what their names
// reach (each name resolved once, so that a batch of many groups is checked in one pass).
class GroupFiles {
public:
    void add(const std::string& path, const std::string& what) {
        const FileIdentity id = file_identity(path);
        if (id.name.empty()) return;
        if (id.exists) {
            existing_.emplace(std::pair{id.device, id.number}, what);
        } else {
            by_place_.emplace(id.place.empty() ? id.name : id.place, what);
        }
    }
    // What stands at (or will be written to) the place the name reaches; empty for nothing.
    std::string find(const FileIdentity& id) const {
        if (id.name.empty()) return {};
        if (id.exists) {
            const auto it = existing_.find({id.device, id.number});
            return it == existing_.end() ? std::string() : it->second;
        }
        const auto it = by_place_.find(id.place.empty() ? id.name : id.place);
        return it == by_place_.end() ? std::string() : it->second;
    }

private:
    std::map<std::pair<unsigned long long, unsigned long long>, std::string> existing_;
    std::map<std::string, std::string> by_place_;
};

std::string of_group(const std::string& item) { return " of the group " + rainex::quoted(item); }

// A message of the output-file helper, which ends a run, as a batch says it: the other groups go
// on.
std::string batch_message(std::string message) {
    constexpr std::string_view kRunStops = "; the run stops here.";
    if (message.size() >= kRunStops.size() &&
        message.compare(message.size() - kRunStops.size(), kRunStops.size(), kRunStops) == 0)
        message.replace(message.size() - kRunStops.size(), kRunStops.size(), ".");
    return message;
}

}  // namespace

BatchOutputs::BatchOutputs(const ExportFiles& files, std::string report_dir,
                           const std::vector<std::string>& items, std::string date)
    : files_(files),
      dir_(std::move(report_dir)),
      items_(items),
      date_(std::move(date)),
      groups_(items.size()) {
    for (const std::string& item : items_) gauge_lists_.push_back(batch_gauge_list(item));
    if (!dir_.empty()) page_names_ = report::page_file_names(gauge_lists_);
}

bool BatchOutputs::begin(const RunOptions& options, const std::string& label, std::ostream& out) {
    if (!wanted()) return true;
    // The outputs: what each is called in a message, its path, and whose it is.
    struct Output {
        std::string what, path, whose;
    };
    std::vector<Output> outputs;
    if (!files_.csv.empty()) outputs.push_back({"CSV file", files_.csv, ""});
    if (!files_.json.empty()) outputs.push_back({"JSON file", files_.json, ""});
    if (!dir_.empty()) {
        outputs.push_back({"index page", (fs::path(dir_) / "index.html").string(), ""});
        for (std::size_t k = 0; k < items_.size(); ++k) {
            outputs.push_back(
                {"report page", (fs::path(dir_) / page_names_[k]).string(), of_group(items_[k])});
        }
    }
    GroupFiles taken;
    for (std::size_t k = 0; k < items_.size(); ++k) {
        std::error_code ec;
        if (!fs::is_regular_file(gauge_lists_[k], ec)) continue;  // the group fails on its own
        const RunRequest request = run_request(gauge_lists_[k], options, label);
        const std::string group = of_group(items_[k]);
        taken.add(gauge_lists_[k], "the gauge list" + group);
        taken.add(console_file(gauge_lists_[k]), "the console file" + group);
        if (request.settings.IDIAG >= 1)
            taken.add(request.printed_path, "the printed-output log" + group);
        if (request.settings.IDIAG >= 2)
            taken.add(request.plotted_path, "the plotted-output log" + group);
        const RunFiles files = listed_files(request.settings, request.folders);
        for (std::size_t g = 0; g < files.data.size(); ++g)
            taken.add(files.data_paths[g],
                      "the data file " + rainex::quoted(files.data[g]) + group);
        for (std::size_t g = 0; g < files.patched.size(); ++g) {
            taken.add(files.patched_paths[g],
                      "the patched file " + rainex::quoted(files.patched[g]) + group);
        }
    }
    // Each output against the groups' files and the outputs before it.
    GroupFiles before;
    for (const Output& o : outputs) {
        const FileIdentity id = file_identity(o.path);
        std::string there = taken.find(id);
        if (there.empty()) there = before.find(id);
        if (!there.empty()) {
            out << "The " << o.what << " " << rainex::quoted(o.path) << o.whose
                << " would replace another file of the batch (" << there
                << "); no group was run.\n";
            out.flush();
            return false;
        }
        before.add(o.path, "the " + o.what + o.whose);
    }
    if (!dir_.empty()) {
        std::error_code ec;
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
    if (exports_) {
        const ExportedRun run{
            items_[k],
            {gauge_lists_[k], request.printed_path, request.plotted_path, request.folders.patched},
            &outcome};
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
    if (ran || !exports_) return;
    try {
        exports_->add(k, stopped_batch_part(files_, items_[k], gauge_lists_[k], result.status,
                                            result.message));
    } catch (const std::exception& e) {
        exports_->refuse(std::string("The batch's results as data could not be formed (") +
                         e.what() + "); nothing was written.");
    }
}

int BatchOutputs::finish(const std::vector<GroupResult>& results, int status, std::ostream& out) {
    if (!wanted()) return status;
    bool failed = false;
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
            row.message = g.page_failed.empty() ? r.message : g.page_failed;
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
    return failed ? 1 : status;
}

}  // namespace rainex::cli
