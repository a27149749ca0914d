// rainex validate GAUGES.LST [options]: how good the estimates of a group are, measured on values
// that were observed. A share of the observed values is hidden, each masked copy is infilled in
// memory as `run` would infill it, and the estimates of the hidden values are scored against
// them, beside the normal-ratio method. Nothing is written but the table (and --csv FILE); what
// keeps it from being made goes to standard error.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/interrupted.h"
#include "cli/run_options.h"
#include "driver/not_estimated.h"
#include "driver/run.h"
#include "driver/run_plan.h"
#include "engine/em_infill.h"
#include "io/files.h"
#include "io/interruption.h"
#include "io/output_plan.h"
#include "io/run_stop.h"
#include "io/sinks.h"
#include "io/text_input.h"
#include "validate/holdout.h"
#include "validate/scores.h"
#include "validate/validation_table.h"

namespace rainex::cli {
namespace {

struct ValidateCommand {
    std::string gauge_list;
    std::string period;
    std::string csv;
    std::string methods;  // "em,regression"; empty: the regression alone, in the former layout
    std::string extend = "all";  // which months are left not estimated (--extend,
    int min_neighbours = 0;      // --min-neighbours)
    validate::Options options;
    bool quiet = false;  // the table alone, without its heading
};

// The methods of a list such as "em,regression", in its order; false, with why, for an unknown
// name, an empty item or a method named twice.
bool parse_methods(const std::string& text, std::vector<InfillMethod>& methods, std::string& why) {
    methods.clear();
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string item =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        InfillMethod m{};
        if (!parse_method(item, m)) {
            why = "the methods must be regression or em, separated by commas (\"" + item +
                  "\" is neither)";
            return false;
        }
        for (const InfillMethod seen : methods) {
            if (seen == m) {
                why = "the method " + item + " is named twice";
                return false;
            }
        }
        methods.push_back(m);
        if (comma == std::string::npos) return true;
        from = comma + 1;
    }
}

int validate_group(const ValidateCommand& c, CommandLine& line) {
    RunOptions run_options;
    run_options.period = c.period;
    run_options.extend = c.extend;
    run_options.min_neighbours = c.min_neighbours;
    const std::string gauge_list = batch_gauge_list(c.gauge_list);
    const RunRequest request = run_request(gauge_list, run_options, "");
    // The CSV file must not replace the gauge list or a data file, nor stand where a file cannot
    // be replaced: refused before anything is read or written.
    OutputPlan plan;
    add_run_inputs(plan, request, "");
    plan.writes(c.csv, "CSV file " + rainex::quoted(c.csv));
    if (const std::string fault = plan.fault(); !fault.empty()) {
        line.err << fault << "; nothing was validated.\n";
        line.err.flush();
        return 1;
    }
    try {
        NullStream reading;  // the data files' layout lines are of no interest here
        const std::unique_ptr<RunTables> tables = read_given(request, reading);
        const RunTables& t = *tables;
        const std::vector<validate::Cell> pool = validate::candidates(t, c.options.blocks);
        const std::vector<validate::Cell> first = validate::draw_mask(t, pool, c.options, 0);
        if (first.empty()) {
            line.err << "No value of " << gauge_list
                     << " can be hidden: the share is too small or no "
                     << (c.options.blocks ? "gauge-year is fully observed" : "month is observed")
                     << " in a season; nothing was validated.\n";
            line.err.flush();
            return 1;
        }
        // Without --method, the regression alone in the former layout (no method column).
        std::vector<InfillMethod> methods{InfillMethod::regression};
        std::string unused;
        const bool named = !c.methods.empty();
        if (named) parse_methods(c.methods, methods, unused);  // checked on the command line
        std::vector<validate::MethodRows> scored;
        std::string names;
        // The hidden values the options left not estimated, by reason (the same for every
        // method: they follow from the masks and the records alone).
        int left_outside = 0, left_few = 0;
        for (const InfillMethod m : methods) {
            RunSettings settings = request.settings;
            settings.method = m;
            const std::vector<validate::Hidden> hidden =
                validate::run_validation(t, settings, c.options);
            if (m == methods.front()) {
                for (const validate::Hidden& h : hidden) {
                    left_outside += h.left == LeftOut::outside_record ? 1 : 0;
                    left_few += h.left == LeftOut::few_neighbours ? 1 : 0;
                }
            }
            scored.push_back({method_name(m), validate::summarize(hidden, t.NG, t.NSEAS)});
            names += (names.empty() ? "" : ", ") + std::string(method_name(m));
        }
        const auto table = [&](std::ostream& out) {
            if (named) {
                validate::write_table(out, t, scored);
            } else {
                validate::write_table(out, t, scored.front().rows);
            }
        };
        const auto csv_text = [&](std::ostream& out) {
            if (named) {
                validate::write_csv(out, t, scored);
            } else {
                validate::write_csv(out, t, scored.front().rows);
            }
        };
        // The table and the CSV file are written whole or not at all.
        stop_if_interrupted("table", [] { return "before its table was written"; });
        if (!c.quiet)
            validate::write_heading(line.out, gauge_list, t, c.options,
                                    static_cast<int>(pool.size()), static_cast<int>(first.size()),
                                    named ? names : "");
        table(line.out);
        if (!c.quiet && left_outside + left_few > 0) {
            line.out << "\nHidden values left not estimated as asked (counted under not_estimated, "
                        "not scored):";
            const int N = request.settings.leave.min_neighbours;
            if (left_outside > 0)
                line.out << ' ' << left_outside << ' '
                         << not_estimated_reason(LeftOut::outside_record, N);
            if (left_few > 0)
                line.out << (left_outside > 0 ? ";" : "") << ' ' << left_few << ' '
                         << not_estimated_reason(LeftOut::few_neighbours, N);
            line.out << ".\n";
        }
        if (!c.csv.empty()) {
            // Written under a temporary name and put in place whole.
            OutputFile csv("CSV file");
            try {
                csv.create_temporary(c.csv);
                csv_text(csv.stream());
                csv.close();
                csv.put_in_place();
            } catch (const RunStop& stop) {
                csv.discard();
                line.out.flush();
                std::string why = stop.what();
                const std::string run_end = "; the run stops here.";
                if (why.ends_with(run_end)) why.erase(why.size() - run_end.size());
                line.err << why << "; the table above is the validation's only output.\n";
                line.err.flush();
                return 1;
            }
        }
        line.out.flush();
        return line.out ? 0 : 1;
    } catch (const Interrupted& stop) {
        line.out.flush();
        line.err << "The validation was interrupted by " << stop.by_where()
                 << "; no table was written." << outputs_not_written({{"the CSV file", c.csv}})
                 << '\n';
        line.err.flush();
        return stop.status();
    } catch (const RunStop& stop) {
        line.out.flush();
        line.err << stop.what() << '\n';
        line.err.flush();
        return stop.status() != 0 ? stop.status() : 1;
    }
}

}  // namespace

void add_validate_command(CLI::App& app, CommandLine& line) {
    auto c = std::make_shared<ValidateCommand>();
    const unsigned cores = std::thread::hardware_concurrency();
    c->options.jobs = cores > 0 ? static_cast<int>(cores) : 1;
    CLI::App* cmd = app.add_subcommand(
        "validate",
        "Hide a share of a group's observed values, infill each masked copy as `run` would, and "
        "score the estimates of the hidden values (RMSE, MAE, bias, correlation, Nash-Sutcliffe "
        "efficiency, the coverage of estimate +/- 1.96 standard errors) beside the normal-ratio "
        "method. Nothing is written but the table and the CSV file.");
    cmd->add_option("GAUGES.LST", c->gauge_list,
                    "The gauge list file of the group, or a folder holding its gauge list "
                    "GAUGES.LST")
        ->required();
    cmd->add_option("--fraction", c->options.fraction,
                    "Share of the candidates hidden in each repeat, above 0 and below 1")
        ->check(CLI::Validator(
            [](const std::string& text) -> std::string {
                double v = 0.0;
                const char* end = text.data() + text.size();
                const auto [at, ec] = std::from_chars(text.data(), end, v);
                return ec == std::errc() && at == end && v > 0.0 && v < 1.0
                           ? std::string()
                           : "takes a number above 0 and below 1, such as 0.1, not " +
                                 rainex::quoted(text);
            },
            ""))
        ->type_name("F")
        ->default_val(0.1);
    cmd->add_flag("--blocks", c->options.blocks,
                  "Hide whole gauge-years, drawn among the fully observed ones, instead of "
                  "single months");
    cmd->add_option("--repeats", c->options.repeats, "Masked copies, each with its own mask")
        ->check(whole_number(1, 1000))
        ->type_name("K")
        ->default_val(5);
    cmd->add_option("--seed", c->options.seed,
                    "Seed of the masks: the same seed gives the same masks and figures")
        ->check(CLI::Validator(
            [](const std::string& text) -> std::string {
                std::uint64_t v = 0;
                const char* end = text.data() + text.size();
                const auto [at, ec] = std::from_chars(text.data(), end, v);
                return ec == std::errc() && at == end
                           ? std::string()
                           : "takes a whole number from 0 to 18446744073709551615, not " +
                                 rainex::quoted(text);
            },
            ""))
        ->type_name("S")
        ->default_val(1);
    cmd->add_option("--jobs", c->options.jobs,
                    "Repeats worked at the same time (default: the number of cores)")
        ->check(whole_number(1, 256))
        ->type_name("N");
    cmd->add_option("--method", c->methods,
                    "The methods scored, on the same masks: regression (the program's own), em "
                    "(EM on square roots), or both as em,regression; the table and the CSV then "
                    "begin with a method column (default: regression alone, without it)")
        ->check(CLI::Validator(
            [](const std::string& text) -> std::string {
                std::vector<InfillMethod> methods;
                std::string why;
                return parse_methods(text, methods, why) ? std::string() : why;
            },
            ""))
        ->type_name("METHOD[,METHOD]");
    cmd->add_option("--csv", c->csv, "Also write the table as CSV to this file")->type_name("FILE");
    add_period_option(*cmd, c->period,
                      "Validate only the years FIRST to LAST (default: the whole span of the "
                      "records)");
    add_leave_options(*cmd, c->extend, c->min_neighbours);
    add_quiet_flag(*cmd, c->quiet, "Write only the table, without its heading, and the errors");
    cmd->footer(kExitStatuses);
    cmd->callback([c, &line] {
        const std::string csv = csv_not_gauge_list(batch_gauge_list(c->gauge_list));
        if (!csv.empty()) throw CLI::ValidationError(csv, CLI::ExitCodes::ValidationError);
        line.action = [c, &line] { return validate_group(*c, line); };
    });
}

}  // namespace rainex::cli
