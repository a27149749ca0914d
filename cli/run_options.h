// The options that give what the dialogue asks (the level, the label, the log names, the period)
// and where the patched files go, shared by `run` and `batch`, and the run settings made of them.
#pragma once

#include <string>
#include <string_view>

#include "driver/run.h"

namespace CLI {
class App;
}

namespace rainex::cli {

struct RunOptions {
    int level = 0;
    std::string label;                  // empty: the date and time of the run
    std::string printed;                // empty: GAUGES-PRINTED.LOG beside a gauge list GAUGES.LST
    std::string plotted;                // empty: GAUGES-PLOTTED.LOG beside a gauge list GAUGES.LST
    std::string period;                 // "FIRST-LAST"; empty: the whole span of the records
    std::string out;                    // empty: each patched file beside its data file
    std::string method = "regression";  // "regression" or "em"
};

// Adds --level, --label, --period and --method to a command; with_files adds --printed, --plotted
// and --out, which name files of one gauge group.
void add_run_options(CLI::App& command, RunOptions& options, bool with_files);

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

// The settings of a run of the gauge list at that path (a parsed, valid set of options).
RunRequest run_request(const std::string& gauge_list, const RunOptions& options,
                       const std::string& label);

}  // namespace rainex::cli
