// The set-up of a run: the title banner, the operator's answers (gauge list, run label,
// diagnostics level, log names, the period to patch) and the heads of the two logs.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "driver/run_context.h"
#include "driver/run_tables.h"
#include "io/files.h"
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

// The files of the run that a log must not replace, known from the gauge list before any log is
// made: its data files and, at the levels that write them, the patched files (names as the
// gauge list gives them, and the paths they are found at or written to).
struct RunFiles {
    bool listed = false;  // the head of the gauge list could be read
    std::vector<std::string> data, data_paths;
    std::vector<std::string> patched, patched_paths;
    // The paths resolved once, for the comparisons with each log name asked for.
    std::vector<FileIdentity> data_files, patched_files;
};

// Reads the gauge list s.FNAMES as far as its data file names, on a stream of its own. When its
// head cannot be read, nothing is listed: the reading stage will stop the run on it before any
// data file is opened.
RunFiles listed_files(const RunSettings& s, const RunFolders& folders = {});

// Why a log may not be made at that path: the gauge list, the printed log (checking the plotted
// one; empty otherwise), a data file or a patched file of the run is there. Empty when the
// path is free.
std::string log_clash(const std::string& log, const std::string& gauge_list,
                      const std::string& printed_log, const RunFiles& files);

// Runs the set-up dialogue on run.console: fills run.settings, leaves the gauge list file open in
// run.gauge_list and creates and heads the logs that the diagnostics level asks for.
void set_up(Console& answers, RunContext& run);

}  // namespace rainex
