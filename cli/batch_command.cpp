// rainex batch LIST... [--jobs N] [options]: many gauge groups at once, each as `rainex run`
// would run it with the same options, its console output in a file beside its gauge list. A
// progress line is kept current on standard error when that is a terminal (and not --quiet); the
// batch ends with a table of the groups on standard output and the batch status (see
// batch_status). What keeps the batch from starting or its outputs from being written goes to
// standard error.
#include <CLI/CLI.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "cli/batch_outputs.h"
#include "cli/commands.h"
#include "cli/export_options.h"
#include "cli/interrupted.h"
#include "cli/run_options.h"
#include "driver/run_plan.h"
#include "io/files.h"
#include "io/interruption.h"
#include "io/output_plan.h"
#include "io/text_input.h"

namespace rainex::cli {
namespace {

using Clock = std::chrono::steady_clock;

struct BatchCommand {
    std::vector<std::string> items;
    int jobs = 0;
    RunOptions options;
    ExportFiles exports;
    std::string report;  // --report DIR: a page per group and index.html; empty for none
    bool quiet = false;  // no progress line: only the table and the errors
};

int default_jobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

// The progress line: groups done of the total, the failures, the time so far.
class Progress {
public:
    Progress(std::ostream& err, bool shown, std::size_t total)
        : err_(err), shown_(shown), total_(total), start_(Clock::now()) {}

    void group_done(const GroupResult& r) {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (r.status != 0 && r.status != 3) ++failed_;
        changed_.notify_all();
    }

    // Redraws the line about twice a second until every group is done.
    void keep_current() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (done_ < total_) {
            draw();
            changed_.wait_for(lock, std::chrono::milliseconds(500));
        }
        draw();
        if (shown_) err_ << '\n' << std::flush;
    }

private:
    void draw() {
        if (!shown_) return;
        const auto elapsed = static_cast<long>(
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start_).count());
        char line[120];
        std::snprintf(line, sizeof line,
                      "\r %zu of %zu groups done, %zu failed, %ld:%02ld elapsed ", done_, total_,
                      failed_, elapsed / 60, elapsed % 60);
        err_ << line << std::flush;
    }

    std::ostream& err_;
    bool shown_;
    std::size_t total_;
    Clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
};

// Two items that are one group (a folder and its GAUGES.LST, two spellings of one gauge list), or
// two gauge lists whose names give the same console file and logs in one folder, would write the
// same files at once: refused before any group is run. Each console file is resolved once and
// keyed by the file it reaches (or the place where it would be made).
void refuse_shared_files(const std::vector<std::string>& items) {
    std::map<std::string, std::size_t> first_of;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string console = console_file(batch_gauge_list(items[k]));
        const FileIdentity id = file_identity(console);
        const std::string key =
            id.exists ? "file " + std::to_string(id.device) + ":" + std::to_string(id.number)
            : !id.place.empty() ? "place " + id.place
                                : "name " + id.name;
        const auto [at, added] = first_of.emplace(key, k);
        if (!added)
            throw CLI::ValidationError("LIST", "the groups " + items[at->second] + " and " +
                                                   items[k] + " would write the same files (" +
                                                   console + " and its logs); give each once");
    }
}

// What a batch stopped by a signal left unfinished: the groups that did not run to their end
// (each stopped where its run says, or never started) and the outputs it did not write.
std::string interrupted_account(const BatchCommand& c, const std::vector<GroupResult>& results,
                                int signal) {
    std::vector<std::string> stopped;
    std::vector<std::string> not_started;
    for (const GroupResult& r : results) {
        if (!interrupted_status_of(r.status)) continue;
        if (r.message == kNotStarted) {
            not_started.push_back(r.group);
        } else {
            std::string why = r.message;
            if (!why.empty() && why.back() == '.') why.pop_back();
            stopped.push_back(r.group + " (" + why + ")");
        }
    }
    const std::size_t finished = results.size() - stopped.size() - not_started.size();
    std::string text = std::string("The batch was interrupted by ") + signal_name(signal) + ": " +
                       std::to_string(finished) + " of " + std::to_string(results.size()) +
                       " groups ran to their end";
    auto list = [](const std::vector<std::string>& names) {
        std::string joined;
        for (std::size_t k = 0; k < names.size(); ++k) joined += (k > 0 ? ", " : "") + names[k];
        return joined;
    };
    if (!stopped.empty()) text += "; stopped unfinished: " + list(stopped);
    if (!not_started.empty()) text += "; not started: " + list(not_started);
    text += ".";
    const std::string index = c.report.empty()
                                  ? std::string()
                                  : (std::filesystem::path(c.report) / "index.html").string();
    return text + outputs_not_written({{"the CSV file", c.exports.csv},
                                       {"the JSON file", c.exports.json},
                                       {"the report index", index}});
}

// Every file of every group and every output of the batch, checked before any group runs: a
// group's files against another group's (two gauge lists of one folder that would write the same
// patched files) and the batch's console files, CSV, JSON and report pages against all of them.
bool batch_files_free(const BatchCommand& c, const std::string& label, const BatchOutputs& outputs,
                      CommandLine& line) {
    OutputPlan plan;
    for (const std::string& item : c.items) {
        const std::string gauge_list = batch_gauge_list(item);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(gauge_list, ec)) continue;  // fails on its own
        const std::string whose = " of the group " + rainex::quoted(item);
        add_run(plan, run_request(gauge_list, c.options, label), whose, true);
        const std::string console = console_file(gauge_list);
        plan.writes(console, "console file " + rainex::quoted(console) + whose);
    }
    outputs.plan(plan);
    return plan_sound(plan, "; no group was run.", line.err);
}

int run_all(const BatchCommand& c, CommandLine& line) {
    const Clock::time_point start = Clock::now();
    const std::string label = run_label(c.options);
    BatchOutputs outputs(c.exports, c.report, c.items, label_now());
    if (!batch_files_free(c, label, outputs, line)) return 1;
    if (!outputs.begin(line.err)) return 1;
    Progress progress(line.err, line.err_is_terminal && !c.quiet, c.items.size());
    std::vector<GroupResult> results;
    std::thread batch([&] {
        results = run_batch(
            c.items, c.options, label, c.jobs > 0 ? c.jobs : default_jobs(),
            [&progress](const GroupResult& r) { progress.group_done(r); },
            outputs.wanted() ? &outputs : nullptr);
    });
    progress.keep_current();
    batch.join();
    write_batch_table(line.out, results,
                      std::chrono::duration<double>(Clock::now() - start).count());
    line.out.flush();
    interruption_test_point("exports");
    if (const int signal = interruption_signal()) {
        // Stopped from outside: the results as data and the index are not written (their
        // temporary files go with outputs), and standard error says what was not finished.
        line.err << interrupted_account(c, results, signal) << '\n';
        line.err.flush();
        return interrupted_status(signal);
    }
    return outputs.finish(results, batch_status(results), line.err);
}

}  // namespace

void add_batch_command(CLI::App& app, CommandLine& line) {
    auto c = std::make_shared<BatchCommand>();
    CLI::App* batch = app.add_subcommand(
        "batch",
        "Run many gauge groups at once, each as 'rainex run' would with the same options. Each "
        "group's console output goes to GAUGES-CONSOLE.LOG beside its gauge list GAUGES.LST; "
        "its logs and patched files are where 'rainex run' puts them by default.");
    batch
        ->add_option("LIST", c->items,
                     "Gauge list files, or folders each holding a gauge list GAUGES.LST")
        ->required();
    batch
        ->add_option("--jobs", c->jobs,
                     "Groups run at once (default: the number of cores, " +
                         std::to_string(default_jobs()) + " here)")
        ->type_name("N")
        ->check(whole_number(1, std::numeric_limits<int>::max()));
    add_run_options(*batch, c->options, false);
    add_export_options(*batch, c->exports, true);
    batch
        ->add_option("--report", c->report,
                     "Write a report page of each group that ran to its end, and index.html "
                     "linking them with every group's status and counts, into this folder")
        ->type_name("DIR");
    add_quiet_flag(*batch, c->quiet,
                   "Write only the table of the groups and the errors: no progress line");
    batch->footer(kExitStatuses);
    batch->callback([c, &line] {
        refuse_shared_files(c->items);
        line.action = [c, &line] { return run_all(*c, line); };
    });
}

}  // namespace rainex::cli
