// rainex run GAUGES.LST [options]: one gauge group, with no question asked. The console output
// goes to standard output, and what stops the run to standard error; the logs and patched files are
// those of the dialogue's run with the same answers.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/export_options.h"
#include "cli/interrupted.h"
#include "cli/run_holdout.h"
#include "cli/run_options.h"
#include "cli/run_summary.h"
#include "driver/run.h"
#include "driver/run_plan.h"
#include "driver/season_workers.h"
#include "io/interruption.h"
#include "io/output_plan.h"
#include "io/run_stop.h"
#include "io/sinks.h"
#include "io/text_input.h"
#include "report/page.h"

namespace rainex::cli {
namespace {

struct RunCommand {
    std::string gauge_list;  // as given: a gauge list file, or a folder holding GAUGES.LST
    RunOptions options;
    ExportFiles exports;
    std::string report;  // --report FILE.html: the run's page; empty for none
    bool quiet = false;  // only the summary per gauge and the errors
};

// Every file the command reads and writes, checked before anything is written: the run's own
// files, the CSV and JSON and the report. The run checks its own files among themselves.
bool outputs_free(const RunCommand& c, const RunRequest& request, CommandLine& line) {
    OutputPlan plan;
    add_run(plan, request, "");
    plan_exports(plan, c.exports);
    plan.writes(c.report, "report " + rainex::quoted(c.report));
    return plan_sound(plan, "; nothing was written.", line.err);
}

// The console lines of the run go to line.out, unless quiet; its errors to line.err.
int run_one(const RunCommand& c, CommandLine& line) {
    const std::string gauge_list = batch_gauge_list(c.gauge_list);
    RunRequest request = run_request(gauge_list, c.options, run_label(c.options));
    request.keep_fit = !c.report.empty();
    // The standard errors are shown by the CSV, the JSON's flag and the report; the patched
    // files and the summary need none.
    request.keep_se = !c.report.empty() || !c.exports.csv.empty() || !c.exports.json.empty();
    request.season_threads = season_threads_from_environment();
    request.stop_messages = &line.err;
    if (!outputs_free(c, request, line)) return 1;
    if (!c.options.out.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(c.options.out, ec);
        if (ec) {
            line.err << "The folder " << c.options.out << " for the patched files cannot be made ("
                     << ec.message() << "); the run stops here.\n";
            line.err.flush();
            return 1;
        }
    }
    NullStream unheard;
    std::ostream& console = c.quiet ? static_cast<std::ostream&>(unheard) : line.out;
    // The built-in hold-out is begun once the run has read the group, and worked beside it.
    std::optional<HoldoutBeside> holdout;
    if (!c.options.no_holdout) {
        holdout.emplace(HoldoutSettings{.jobs = holdout_jobs(1)});
        holdout->attach(request);
    }
    RunOutcome outcome = run_given(request, console);
    // Stopped from outside: the run's message, and what it did not write, on standard error.
    const std::string later_outputs = outputs_not_written({{"the CSV file", c.exports.csv},
                                                           {"the JSON file", c.exports.json},
                                                           {"the report", c.report}});
    if (interrupted_status_of(outcome.status)) {
        line.out.flush();
        line.err << outcome.message << later_outputs << '\n';
        line.err.flush();
        return outcome.status;
    }
    // The built-in hold-out of a finished run, before the summary that shows it.
    if (run_finished(outcome) && holdout) {
        try {
            holdout->finish(outcome);
        } catch (const Interrupted& stop) {
            line.out.flush();
            line.err << "The run was interrupted by " << stop.by_where()
                     << " of its hold-out, once the run itself was done (\"There you go!\")."
                     << " No summary was written." << later_outputs << '\n';
            line.err.flush();
            return stop.status();
        } catch (const RunStop& stop) {
            line.err << "The hold-out could not be formed (" << stop.what()
                     << "); its figures read \"-\".\n";
            line.err.flush();
        }
    }
    interruption_test_point("exports");
    if (const int signal = interruption_signal(); signal != 0 && !later_outputs.empty()) {
        line.out.flush();
        line.err << "The run was interrupted by " << signal_name(signal)
                 << " once the run itself was done (\"There you go!\")." << later_outputs << '\n';
        line.err.flush();
        return interrupted_status(signal);
    }
    // The run's own lines end with "There you go!"; the summary follows (alone when quiet).
    if (c.quiet) {
        std::ostringstream summary;
        write_gauge_summary(summary, outcome);
        const std::string text = summary.str();
        line.out << std::string_view(text).substr(text.empty() || text[0] != '\n' ? 0 : 1);
    } else {
        write_gauge_summary(line.out, outcome);
    }
    line.out.flush();
    if (!c.report.empty()) {
        const std::string page = report::report_page(outcome, {gauge_list, label_now()});
        std::string why;
        if (!report::write_page(c.report, page, why)) {
            line.err << why << '\n';
            line.err.flush();
            return 1;
        }
    }
    // A run that stopped writes no results as data: files of those names stay as they were.
    if (!run_finished(outcome)) return outcome.status;
    // The group as given on the command line, so that the CSVs of several runs stack.
    const ExportedRun exported{
        c.gauge_list,
        {gauge_list, request.printed_path, request.plotted_path, c.options.out},
        &outcome};
    return finish_exports(c.exports, {exported}, outcome.status, line.err);
}

}  // namespace

void add_run_command(CLI::App& app, CommandLine& line) {
    auto c = std::make_shared<RunCommand>();
    CLI::App* run = app.add_subcommand(
        "run",
        "Run one gauge group with no questions. Data files named without a folder are found "
        "beside the gauge list, wherever rainex is started.");
    run->add_option("GAUGES.LST", c->gauge_list,
                    "The gauge list file of the group, or a folder holding its gauge list "
                    "GAUGES.LST")
        ->required();
    add_run_options(*run, c->options, true);
    add_export_options(*run, c->exports, false);
    run->add_option("--report", c->report,
                    "Write the run's report, one self-contained HTML page, to this file");
    add_quiet_flag(
        *run, c->quiet,
        "Write only the summary per gauge and the errors: no banner, no console lines of "
        "the run");
    run->footer(kExitStatuses);
    run->callback([c, &line] {
        const std::string csv = csv_not_gauge_list(batch_gauge_list(c->gauge_list));
        if (!csv.empty()) throw CLI::ValidationError(csv, CLI::ExitCodes::ValidationError);
        line.action = [c, &line] { return run_one(*c, line); };
    });
}

}  // namespace rainex::cli
