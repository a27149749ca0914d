/*
 * Runs each batch item as a whole gauge run on worker threads and gathers one GroupResult per
 * item, in item order. run_batch hands out item indexes from a shared atomic counter, and each
 * worker passes its item to run_group. run_group times group_run and turns any std::exception it
 * throws into a status-1 result. group_run checks the gauge list and writes the run's console to a
 * temporary file that is put in place at the end. It then forms the hold-out and sums the season
 * counts and the worst hold-out RMSE. batch_status and write_batch_table read the results only
 * after every worker has joined.
 */
#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cli/interrupted.h"
#include "cli/run_holdout.h"
#include "cli/run_summary.h"
#include "driver/dialogue.h"
#include "driver/gauge_summary.h"
#include "driver/run.h"
#include "io/files.h"
#include "io/interruption.h"
#include "io/run_stop.h"

namespace rainex::cli {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// One slot shared by every worker and every batch, empty until set_batch_worker_hook writes it;
// workers read it without a lock.
std::function<void()>& worker_hook() {
    static std::function<void()> hook;
    return hook;
}

// Wall seconds on the steady clock as a fraction, e.g. 1500 ms gives 1.5.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The group's run, its console in its file. Returns the result without its time.
GroupResult group_run(const std::string& item, const RunOptions& options, const std::string& label,
                      GroupOutputs* outputs, std::size_t k) {
    // r starts with status 1, so each early return below reports a failed group without setting
    // its status.
    GroupResult r;
    r.group = item;
    const std::string gauge_list = batch_gauge_list(item);
    // Empty means the item can be run; otherwise the group fails here with no console file made.
    r.message = not_a_gauge_list(item, gauge_list);
    if (!r.message.empty()) return r;
    RunRequest request = run_request(gauge_list, options, label);
    // The per-row fit is kept only when the batch's outputs ask for it.
    request.keep_fit = outputs != nullptr && outputs->keep_fit();
    request.keep_se = outputs != nullptr;  // the batch's table shows none; its exports and pages do
    request.season_threads = 1;  // the groups are worked at once, each its seasons in order

    // The console file must not replace a file the run reads or writes.
    const std::string console = console_file(gauge_list);
    const RunFiles files = listed_files(request.settings, request.folders);
    // A non-empty answer says how the console name collides with a file the run reads or writes.
    const std::string clash = log_clash(console, gauge_list, "", files);
    if (!clash.empty()) {
        r.message = "the console file " + console + ": " + clash;
        return r;
    }
    // The console file is written under a temporary name of its own and put in place when the
    // group ends: what stands at its name is never written through, and two batches of one group
    // at once never mix their lines in it.
    OutputFile file("console file");
    try {
        // On failure r.console stays empty, so the table names no console file for this group.
        file.create_temporary(console);
    } catch (const RunStop&) {
        r.message = "the console file " + console + " cannot be created";
        return r;
    }
    r.console = console;

    // The run's whole console goes into the temporary file's stream.
    RunOutcome outcome = run_given(request, file.stream());
    // The built-in hold-out of a finished group, before the summary that shows it.
    if (!options.no_holdout && (outcome.status == 0 || outcome.status == 3) && outcome.results) {
        try {
            // At least one job, even when holdout_jobs is zero or negative.
            form_holdout(request, outcome, {.jobs = std::max(1, options.holdout_jobs)});
        } catch (const Interrupted& stop) {
            // The signal's status replaces the run's, so batch_status treats the group as
            // interrupted.
            outcome.status = stop.status();
            outcome.message = "The run was interrupted by " + stop.by_where() +
                              " of its hold-out, once the run itself was done";
            file.stream() << outcome.message << '\n';
        } catch (const RunStop& stop) {
            // A hold-out that cannot be formed keeps the run's own status; only its figures are
            // lost.
            file.stream() << "The hold-out could not be formed (" << stop.what()
                          << "); its figures read \"-\".\n";
        }
    }
    write_gauge_summary(file.stream(), outcome);  // as `rainex run` ends its console
    r.status = outcome.status;
    r.message = outcome.message;
    try {
        // If closing or moving fails, the temporary is dropped and the status rises to at least 1:
        // a 0 or 3 becomes 1, a 130 stays 130.
        file.close();
        file.put_in_place();
    } catch (const RunStop&) {
        file.discard();
        r.status = std::max(r.status, 1);
        r.message = "the console file " + console + " could not be written in full";
    }
    r.seasons = outcome.seasons_worked;
    // Seasons are numbered from 1; with no results the loop does not run and the counts stay 0.
    for (int s = 1; outcome.results && s <= outcome.seasons_worked; ++s) {
        const SeasonRecord& season = outcome.results->season(s);
        r.infilled += season.infilled;
        r.extended += season.extended;
        r.not_estimated += season.not_estimated;
        r.observed += season.observed;
    }
    // Only a finished group gets a worst gauge; any other keeps -1 and shows "-" in the table.
    if (outcome.tables && outcome.results && (r.status == 0 || r.status == 3)) {
        const HoldoutFigures& h = outcome.results->holdout;
        // Gauges are numbered 1..NG, and only those with values and a finite RMSE count. The
        // strict > keeps the first gauge on a tie: RMSEs 2.3, 4.1, 4.1 pick gauge 2.
        for (int i = 1; h.formed && i <= outcome.tables->NG; ++i) {
            const HoldoutFigure& f = h.of(i);
            if (f.n > 0 && std::isfinite(f.rmse) && f.rmse > r.worst_holdout_rmse) {
                r.worst_holdout_rmse = f.rmse;
                r.worst_gauge = outcome.tables->station(i);
                r.worst_cover = f.cover;
            }
        }
    }
    // Called after the console file is in place, while the request and outcome are still alive.
    if (outputs != nullptr) outputs->ran(k, request, outcome);
    return r;
}

}  // namespace

// The error_code overload keeps a missing or unreadable path from throwing; its status then reads
// as not existing.
std::string not_a_gauge_list(const std::string& item, const std::string& gauge_list) {
    std::error_code ec;
    const fs::file_status status = fs::status(gauge_list, ec);
    if (fs::is_regular_file(status)) return csv_not_gauge_list(gauge_list);
    // The first matching kind names what stands at the path; an empty kind means nothing is there.
    const std::string kind = fs::is_directory(status) ? "a folder"
                             : fs::is_fifo(status)    ? "a named pipe"
                             : fs::is_block_file(status) || fs::is_character_file(status)
                                 ? "a device"
                             : fs::is_socket(status) ? "a socket"
                             : fs::exists(status)    ? "something other than a file"
                                                     : "";
    if (!kind.empty()) return "the gauge list " + gauge_list + " is " + kind + ", not a plain file";
    // A gauge list different from the item means the item was a folder, so the folder lacks
    // GAUGES.LST.
    if (gauge_list != item) return "the folder holds no GAUGES.LST";
    return "no gauge list file of that name";
}

std::string batch_gauge_list(const std::string& item) {
    std::error_code ec;
    // A missing or unreadable item is not a folder, so it is taken as a gauge list itself.
    if (fs::is_directory(item, ec)) return (fs::path(item) / "GAUGES.LST").string();
    return item;
}

std::string console_file(const std::string& gauge_list) {
    return default_log(gauge_list, "CONSOLE");
}

GroupResult run_group(const std::string& item, const RunOptions& options, const std::string& label,
                      GroupOutputs* outputs, std::size_t k) {
    // The clock starts before the checks, so a group's time includes its console file's move.
    const Clock::time_point start = Clock::now();
    GroupResult r;
    try {
        r = group_run(item, options, label, outputs, k);
    } catch (const std::exception& e) {
        r.group = item;
        r.status = 1;
        r.message = std::string("the group stopped on an unexpected fault: ") + e.what();
    }
    r.seconds = seconds_since(start);
    return r;
}

std::vector<GroupResult> run_batch(const std::vector<std::string>& items, const RunOptions& options,
                                   const std::string& label, int jobs,
                                   const std::function<void(const GroupResult&)>& done,
                                   GroupOutputs* outputs) {
    // Presized so that each worker writes only the index it took; no two workers share an element.
    std::vector<GroupResult> results(items.size());
    // Each next++ gives one index to exactly one worker; indexes past the end stop it.
    std::atomic<std::size_t> next{0};
    std::mutex reporting;
    // The cores are shared among the groups worked at once; each group's hold-out works its
    // repeats on its share.
    RunOptions group_options = options;
    // The hold-out jobs are figured from the number of groups worked at once, e.g. jobs 8 with 3
    // items gives 3.
    group_options.holdout_jobs =
        holdout_jobs(static_cast<int>(std::min<std::size_t>(std::max(1, jobs), items.size())));
    auto worker = [&] {
        if (worker_hook()) worker_hook()();
        // Each worker keeps taking indexes until the counter passes the last item.
        for (std::size_t k = next++; k < items.size(); k = next++) {
            // Once a signal has come no group is started; every group still gets its result.
            if (const int signal = interruption_signal()) {
                results[k].group = items[k];
                results[k].status = interrupted_status(signal);
                results[k].message = kNotStarted;
            } else {
                results[k] = run_group(items[k], group_options, label, outputs, k);
            }
            // Called outside the reporting lock, so several workers may call it at once.
            if (outputs != nullptr) outputs->done(k, results[k]);
            if (done) {
                // The lock makes the done callbacks run one at a time.
                const std::lock_guard<std::mutex> lock(reporting);
                done(results[k]);
            }
        }
    };
    // At least one worker and never more threads than items; with no items no thread starts and
    // the results are empty.
    const auto workers = static_cast<std::size_t>(std::max(1, jobs));
    std::vector<std::thread> threads;
    threads.reserve(std::min(workers, items.size()));
    for (std::size_t w = 0; w < workers && w < items.size(); ++w) threads.emplace_back(worker);
    // Every worker is joined before the results are returned, so each one is filled.
    for (std::thread& t : threads) t.join();
    return results;
}

void set_batch_worker_hook(std::function<void()> hook) { worker_hook() = std::move(hook); }

// Any interrupted status wins, the first in item order. Otherwise any status other than 0 or 3
// gives 1, else the largest: {0,3,0} gives 3, {3,2} gives 1, and none gives 0.
int batch_status(const std::vector<GroupResult>& results) {
    for (const GroupResult& r : results)
        if (interrupted_status_of(r.status)) return r.status;
    int status = 0;
    for (const GroupResult& r : results) {
        if (r.status != 0 && r.status != 3) return 1;
        status = std::max(status, r.status);
    }
    return status;
}

void write_batch_table(std::ostream& out, const std::vector<GroupResult>& results, double seconds) {
    // snprintf truncates at the buffer's size rather than overrunning it.
    char line[200];
    out << " status seasons observed infilled extended not estimated  worst hold-out RMSE mm"
           "  cover     time  group (worst gauge)\n";
    int failed = 0;
    for (const GroupResult& r : results) {
        if (r.status != 0 && r.status != 3) ++failed;
        // The placeholders are as wide as the formats they stand in for: 22 and 6 characters.
        char worst[32] = "                     -";
        char cover[16] = "     -";
        // A negative RMSE means none was formed. Cover is shown only when finite and non-negative,
        // e.g. 0.87 prints " 87%".
        if (r.worst_holdout_rmse >= 0.0) {
            std::snprintf(worst, sizeof worst, "%22.1f", r.worst_holdout_rmse);
            if (std::isfinite(r.worst_cover) && r.worst_cover >= 0.0)
                std::snprintf(cover, sizeof cover, "%5.0f%%", 100.0 * r.worst_cover);
        }
        // The counts are long, hence %ld.
        std::snprintf(line, sizeof line, " %6d %7d %8ld %8ld %8ld %13ld  %s %s %7.2fs  ", r.status,
                      r.seasons, r.observed, r.infilled, r.extended, r.not_estimated, worst, cover,
                      r.seconds);
        out << line << r.group;
        if (!r.worst_gauge.empty()) out << " (" << r.worst_gauge << ")";
        // Only failed groups show their message and console file.
        if (r.status != 0 && r.status != 3) {
            out << ": " << r.message;
            if (!r.console.empty()) out << " (see " << r.console << ")";
        }
        out << '\n';
    }
    // The failed count includes interrupted groups, since they are neither 0 nor 3.
    std::snprintf(line, sizeof line, " %zu groups, %d failed, in %.2fs; batch status %d\n",
                  results.size(), failed, seconds, batch_status(results));
    out << line;
}

}  // namespace rainex::cli
