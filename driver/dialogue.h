// The set-up of a run: the title banner, the operator's answers (gauge list, run label,
// diagnostics level, log names, the period to patch) and the heads of the two logs.
#pragma once

#include <ostream>

#include "driver/run_context.h"
#include "driver/run_tables.h"
#include "io/text_input.h"

namespace rainex {

// The three title boxes differ in their name line and their date line.
enum class Banner { Console, PrintedLog, PlottedLog };

// Three empty lines, the 17 lines of the title box, one empty line.
void write_banner(std::ostream& out, Banner which);

// The head of the printed-output log; the data file names follow it.
void write_printed_head(std::ostream& out, const RunSettings& settings);

// The head of the plotted-output log, ending with a page break.
void write_plotted_head(std::ostream& out, const RunSettings& settings);

// Runs the set-up dialogue on run.console: fills run.settings, leaves the gauge list file open in
// run.gauge_list and creates and heads the logs that the diagnostics level asks for.
void set_up(Console& answers, RunContext& run);

}  // namespace rainex
