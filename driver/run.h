// A whole run of the program, stage by stage: either on the given console, with the set-up
// dialogue asking for the settings, or from settings given beforehand (a command line), with no
// question asked. After the set-up both go through the same stages: the reading of the gauge
// list and the data files, the season loop, the prescreening totals and the patched files.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "driver/run_context.h"
#include "driver/run_tables.h"
#include "driver/season_loop.h"
#include "io/files.h"

namespace rainex {

// Returns the exit status: 0 after "There you go!" with every month of the seasons observed,
// estimated or left by the settings' LeaveRule; 3 after "There you go!" when some month of a
// season could not be estimated (the account of them stands before the closing line); 1 after
// every other end of the run, whose message is then the last console line.
// season_threads caps the seasons worked at once (1: one after the other; 0: as many as are
// useful, see season_lanes); the outputs are the same whatever it is.
int run(std::istream& in, std::ostream& console, int season_threads = 0);

// A run's settings given beforehand instead of asked for.
struct RunRequest {
    // The dialogue's answers: FNAMES is the gauge list's path (of any length); FOUT and FPLOT are
    // the logs' names as their heads show them (40 characters); FTIME, IDIAG (0 to 4), ANS,
    // IFYEAR and ILYEAR as the dialogue sets them.
    RunSettings settings;
    std::string printed_path;  // where the printed log is made (level 1 or more)
    std::string plotted_path;  // where the plotted log is made (level 2 or more)
    RunFolders folders;        // where the data files are found and the patched files written
    bool keep_fit = false;     // keep each season's per-row fit in the results (for the report)
    bool keep_se = true;       // form every estimated value's standard error (off: none is shown)
    int season_threads = 0;    // the most seasons worked at once, as for run(); 0: as useful
    // Where the message of a run that stops goes; null: the console, as its last line.
    std::ostream* stop_messages = nullptr;
    // How a run period too long for the tables is to be narrowed; empty: the dialogue's words.
    PeriodAdvice period_advice;
    // Called on the run's thread once the group has been read, its run period fixed and its
    // patched files' places checked, just before the first season, with the tables as every
    // season will find them: a command starts work beside the run there (the hold-out of `run`).
    // It must copy what it keeps; what it throws stops the run. Null: nothing is called.
    std::function<void(const RunTables&)> on_read;
};

// What a run did, for whoever reads its results after it: the exit status, the console's last
// line, the settings, the run-wide tables as the run left them, and the run's results as data:
// what each season did and where each month's value came from (RunResults).
struct RunOutcome {
    int status = 1;       // as run() returns it
    std::string message;  // "There you go!", or the message the run stopped on
    RunSettings settings;
    // The run-wide tables; complete when the run ended "There you go!" (status 0 or 3), as far as
    // the run came otherwise; null when it stopped before reading.
    std::unique_ptr<RunTables> tables;
    // Complete when the run ended "There you go!"; null when it stopped before the seasons.
    std::unique_ptr<RunResults> results;
    int seasons_worked = 0;  // the seasons the loop finished
    bool keep_fit = false;   // the results keep each season's per-row fit (RunRequest::keep_fit)
    bool keep_se = true;     // the results hold the standard errors (RunRequest::keep_se)
};

// Runs the stages from the given settings on the console: the title banner, then the logs made
// and headed as the dialogue would, then every later stage. The console receives what the
// dialogue's run writes, less the questions and the answers' echoes. A log that would replace
// the gauge list, a data file, the other log or a patched file stops the run (status 1) before
// anything is written; so does a level outside 0 to 4 (status 2). The message of a run that
// stops goes to request.stop_messages when given, else to the console.
RunOutcome run_given(const RunRequest& request, std::ostream& console);

// Reads the gauge list and every data file of a run given its settings and fixes its run period,
// as the run does before its first season, and returns the tables; nothing else is done, no log
// or patched file is made. The console receives what the reading writes there (the layout lines
// of the data files). Stops as the run would stop (RunStop).
std::unique_ptr<RunTables> read_given(const RunRequest& request, std::ostream& console);

}  // namespace rainex
