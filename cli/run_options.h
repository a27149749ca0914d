// The options that give what the dialogue asks (the level, the label, the log names, the period)
// and where the patched files go, shared by `run` and `batch`, and the run settings made of them.
#pragma once

#include <string>
#include <string_view>

#include "driver/run.h"

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace rainex::cli {

struct RunOptions {
    int level = 0;
    std::string label;                  // as given; may be empty (a blank label)
    bool label_given = false;           // --label was given; when not, the date and time of the run
    std::string printed;                // empty: GAUGES-PRINTED.LOG beside a gauge list GAUGES.LST
    std::string plotted;                // empty: GAUGES-PLOTTED.LOG beside a gauge list GAUGES.LST
    std::string period;                 // "FIRST-LAST"; empty: the whole span of the records
    std::string out;                    // empty: each patched file beside its data file
    std::string method = "regression";  // "regression" or "em"
    std::string extend = "all";         // "all", "none" or "inside"
    int min_neighbours = 0;             // fewer other gauges observed in a month's row: left
    bool no_holdout = false;            // skip the built-in hold-out (cli/run_holdout.h)
    int holdout_jobs = 1;  // the hold-out's repeats worked at once (set by the command, no option)
};

// Adds --level, --label, --period, --method, --no-holdout, --extend and --min-neighbours to a
// command; with_files adds --printed, --plotted and --out, which name files of one gauge group.
void add_run_options(CLI::App& command, RunOptions& options, bool with_files);

// Adds --extend all|none|inside and --min-neighbours N (0 to 10) to a command: which months are
// left not estimated (driver/left_out.h).
void add_leave_options(CLI::App& command, std::string& extend, int& min_neighbours);

// The rule of the options as add_leave_options checked them.
LeaveRule leave_rule(const std::string& extend, int min_neighbours);

// A period "FIRST-LAST": two whole years, the first not after the last. False, with why, for
// anything else.
bool parse_period(std::string_view text, int& first, int& last, std::string& why);

// Adds --period FIRST-LAST to a command, refused as a usage error unless parse_period takes it;
// help says what the years limit.
void add_period_option(CLI::App& command, std::string& period, const std::string& help);

// The default name of a log beside the gauge list: its folder, the gauge list's name up to its
// first ".", then "-" and kind ("PRINTED" or "PLOTTED") and ".LOG".
std::string default_log(const std::string& gauge_list, std::string_view kind);

// The date and time now, as the default run label: "2026-12-14 21:40".
std::string label_now();

// The label of the run: as given (blank when given empty, as the dialogue's empty answer), or the
// date and time now when --label was not given.
std::string run_label(const RunOptions& options);

// A check of an option's value: a whole number from low to high, written in digits. When refused,
// the message says what the option takes ("takes a whole number from 0 to 4, not 5").
CLI::Validator whole_number(long long low, long long high);

// How a command asks for a shorter run period: "Give --period 1801-2000 ..." (the dialogue asks
// its own question instead).
std::string period_advice(int first, int last);

// Why a gauge list given to a command is a CSV file to be imported rather than a gauge list: it
// is named .csv, or its first line holds a comma, and it does not begin as a gauge list does.
// Empty when it is not (or cannot be read: the run says why).
std::string csv_not_gauge_list(const std::string& gauge_list);

// Adds -q,--quiet to a command, which then writes only its summary and the errors (help says
// what is kept).
void add_quiet_flag(CLI::App& command, bool& quiet, const std::string& help);

// The settings of a run of the gauge list at that path (a parsed, valid set of options).
RunRequest run_request(const std::string& gauge_list, const RunOptions& options,
                       const std::string& label);

}  // namespace rainex::cli
