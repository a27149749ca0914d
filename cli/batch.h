// Many gauge groups run at once: each group a whole run (as `rainex run` makes it) on one of a
// number of worker threads in this process, its console output in a file of its own folder.
// Runs share nothing but the list of groups still to do, so one group's fault never reaches
// another's outputs, and a group that stops does not stop the others.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/run_options.h"
#include "driver/run.h"

namespace rainex::cli {

// What one group of a batch did.
struct GroupResult {
    std::string group;       // as given: a gauge list file, or a folder holding GAUGES.LST
    std::string console;     // the file that holds its console output (empty when not made)
    int status = 1;          // the run's exit status
    std::string message;     // the run's last console line ("There you go!" or why it stopped)
    int seasons = 0;         // the seasons worked
    long infilled = 0;       // values estimated within the gauges' records, over all seasons
    long extended = 0;       // values estimated where no value was read
    long not_estimated = 0;  // values of gauges the engine could not infill
    long observed = 0;       // values observed, over all seasons
    // The largest of the gauges' hold-out RMSEs in mm (each over every season, as the run's
    // summary per gauge gives it), that gauge's name and its cover (0..1, NaN where none);
    // negative where no gauge's was formed (--no-holdout, or a group that stopped).
    double worst_holdout_rmse = -1.0;
    std::string worst_gauge;
    double worst_cover = -1.0;
    double seconds = 0.0;  // wall time of the group
};

// What a batch does with its groups' runs beside its table: the results as data and the report
// pages (cli/batch_outputs.h). Called on the worker that ran the group.
class GroupOutputs {
public:
    virtual ~GroupOutputs() = default;
    // Whether the runs are to keep each season's per-row fit (the report's plots need it).
    virtual bool keep_fit() const = 0;
    // Group k's run has ended, whatever its status: its request and outcome are still there.
    virtual void ran(std::size_t k, const RunRequest& request, const RunOutcome& outcome) = 0;
    // Group k is done, whether it ran or not: its row of the table.
    virtual void done(std::size_t k, const GroupResult& result) = 0;
};

// The gauge list of a batch item: the item itself, or GAUGES.LST in it when it is a folder.
std::string batch_gauge_list(const std::string& item);

// Why a batch item cannot be run as a group, before anything of it is made: its gauge list (see
// batch_gauge_list) is missing, is not a plain file (a folder, a named pipe, a device), or is a
// CSV file to be imported first. Empty when it can be run.
std::string not_a_gauge_list(const std::string& item, const std::string& gauge_list);

// The file a group's console output goes to: beside its gauge list, GAUGES-CONSOLE.LOG for
// GAUGES.LST.
std::string console_file(const std::string& gauge_list);

// Runs one group; never throws. outputs, when given, is told of the run as group k.
GroupResult run_group(const std::string& item, const RunOptions& options, const std::string& label,
                      GroupOutputs* outputs = nullptr, std::size_t k = 0);

// The message of a group a signal kept from starting (its status 130 or 143).
inline constexpr const char* kNotStarted = "not started: the batch was interrupted";

// Runs every item on `jobs` worker threads (at least 1) and returns the results in the order
// of the items. Once a signal has come (io/interruption.h) no further group is started: each
// such group's result is its status 130 or 143 and kNotStarted. done, when given, is called after
// each group (from the worker that ran it, one call at a time) with the result.
std::vector<GroupResult> run_batch(const std::vector<std::string>& items, const RunOptions& options,
                                   const std::string& label, int jobs,
                                   const std::function<void(const GroupResult&)>& done = {},
                                   GroupOutputs* outputs = nullptr);

// Called on each worker thread of run_batch as it starts, before it takes a group, so that a
// test can count the workers and hold them; none by default. Set it while no batch runs.
void set_batch_worker_hook(std::function<void()> hook);

// The final table: a heading, one row per group, a closing line with the counts and the batch
// status (see batch_status). A group's row gives its seasons, its values
// observed, infilled, extended and not estimated over the seasons, the largest leave-one-out
// RMSE of its gauges ("-" for none) and its time, and for a group that stopped why it stopped
// and its console file; the summary per gauge is in its console file.
void write_batch_table(std::ostream& out, const std::vector<GroupResult>& results, double seconds);

// The batch's exit status: 130 or 143 when a signal stopped a group or kept it from starting
// (the batch was stopped from outside), else 1 when any group stopped on an error, else 3 when
// any group has months not estimated, else 0 (also for no group). A stop outranks a 3, so that
// a script or a scheduler that takes 3 as done never misses a group that failed.
int batch_status(const std::vector<GroupResult>& results);

}  // namespace rainex::cli
