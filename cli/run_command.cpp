// rainex run GAUGES.LST [options]: one gauge group, with no question asked. The console output
// goes to standard output; the logs and patched files are those of the dialogue's run with the
// same answers.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "cli/commands.h"
#include "cli/export_options.h"
#include "cli/run_options.h"
#include "cli/run_summary.h"
#include "driver/output_plan.h"
#include "driver/run.h"
#include "driver/season_workers.h"
#include "io/text_input.h"
#include "report/page.h"

namespace rainex::cli {
namespace {

struct RunCommand {
    std::string gauge_list;
    RunOptions options;
    ExportFiles exports;
    std::string report;  // --report FILE.html: the run's page; empty for none
};

// Every file the command reads and writes, checked before anything is written: the run's own
// files, the CSV and JSON and the report. The run checks its own files among themselves.
bool outputs_free(const RunCommand& c, const RunRequest& request, CommandLine& line) {
    OutputPlan plan;
    plan.add_run(request, "");
    plan_exports(plan, c.exports);
    plan.writes(c.report, "report " + rainex::quoted(c.report));
    return plan_sound(plan, "; nothing was written.", line.err);
}

int run_one(const RunCommand& c, CommandLine& line) {
    const std::string label = c.options.label.empty() ? label_now() : c.options.label;
    RunRequest request = run_request(c.gauge_list, c.options, label);
    request.keep_fit = !c.report.empty();
    // The standard errors are shown by the CSV, the JSON's flag and the report; the patched
    // files and the summary need none.
    request.keep_se = !c.report.empty() || !c.exports.csv.empty() || !c.exports.json.empty();
    request.season_threads = season_threads_from_environment();
    if (!outputs_free(c, request, line)) return 1;
    if (!c.options.out.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(c.options.out, ec);
        if (ec) {
            line.out << "The folder " << c.options.out << " for the patched files cannot be made ("
                     << ec.message() << "); the run stops here.\n";
            line.out.flush();
            return 1;
        }
    }
    const RunOutcome outcome = run_given(request, line.out);
    // The run's own lines end with "There you go!"; the summary follows, and a report or export
    // that cannot be written still ends the console with its message.
    write_gauge_summary(line.out, outcome);
    if (!c.report.empty()) {
        const std::string page = report::report_page(outcome, {c.gauge_list, label_now()});
        std::string why;
        if (!report::write_page(c.report, page, why)) {
            line.out << why << '\n';
            line.out.flush();
            return 1;
        }
    }
    // A run that stopped writes no results as data: files of those names stay as they were.
    if (!run_finished(outcome)) return outcome.status;
    const ExportedRun exported{
        group_name(c.gauge_list),
        {c.gauge_list, request.printed_path, request.plotted_path, c.options.out},
        &outcome};
    return finish_exports(c.exports, {exported}, outcome.status, line.out);
}

}  // namespace

void add_run_command(CLI::App& app, CommandLine& line) {
    auto c = std::make_shared<RunCommand>();
    CLI::App* run = app.add_subcommand(
        "run",
        "Run one gauge group with no questions. Data files named without a folder are found "
        "beside the gauge list, wherever rainex is started.");
    run->add_option("GAUGES.LST", c->gauge_list, "The gauge list file of the group")->required();
    add_run_options(*run, c->options, true);
    add_export_options(*run, c->exports, false);
    run->add_option("--report", c->report,
                    "Write the run's report, one self-contained HTML page, to this file");
    run->footer(kExitStatuses);
    run->callback([c, &line] { line.action = [c, &line] { return run_one(*c, line); }; });
}

}  // namespace rainex::cli
