/*
 * Enters a run's files into a command's output plan, named as run_given would read and write them.
 * Both public calls go through one helper: it opens a run in the plan, records the gauge list and
 * each listed data file as read, and, when outputs are wanted, records the logs the level asks for
 * and each patched file as written, then closes the run. add_run_inputs records no writes and
 * always has the plan check the files among themselves.
 */
#include "driver/run_plan.h"

#include "driver/dialogue.h"
#include "io/files.h"
#include "io/text_input.h"

namespace rainex {
namespace {

void add_run_files(OutputPlan& plan, const RunRequest& request, const std::string& whose,
                   bool outputs, bool own_pairs) {
    plan.begin_run(own_pairs);
    const RunSettings& s = request.settings;
    const std::string gauge_list = file_name(s.FNAMES);
    plan.reads(gauge_list, "gauge list file " + rainex::quoted(gauge_list) + whose);
    const RunFiles files = listed_files(s, request.folders);
    for (std::size_t g = 0; g < files.data.size(); ++g)
        plan.reads(files.data_paths[g], "data file " + rainex::quoted(files.data[g]) + whose);
    if (outputs) {
        // The level thresholds match the logs RunContext opens: IDIAG 1 enters only the printed
        // log, 2 to 4 add the plotted log, and 0 enters neither.
        if (s.IDIAG >= 1) {
            plan.writes(request.printed_path,
                        "printed-output log " + rainex::quoted(request.printed_path) + whose);
        }
        if (s.IDIAG >= 2) {
            plan.writes(request.plotted_path,
                        "plotted-output log " + rainex::quoted(request.plotted_path) + whose);
        }
        for (std::size_t g = 0; g < files.patched.size(); ++g) {
            plan.writes(files.patched_paths[g], "patched file " + rainex::quoted(files.patched[g]) +
                                                    " of " + rainex::quoted(files.data[g]) + whose);
        }
    }
    plan.end_run();
}

}  // namespace

void add_run(OutputPlan& plan, const RunRequest& request, const std::string& whose,
             bool own_pairs) {
    add_run_files(plan, request, whose, true, own_pairs);
}

void add_run_inputs(OutputPlan& plan, const RunRequest& request, const std::string& whose) {
    add_run_files(plan, request, whose, false, true);
}

}  // namespace rainex
