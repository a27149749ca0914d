// What every stage of a run works with besides the run-wide tables: the console, the answers of
// the set-up dialogue, the two logs and the gauge list file while it is being read.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "driver/run_tables.h"
#include "io/files.h"
#include "io/sinks.h"

namespace rainex {

// How a run period too long for the tables is to be narrowed, such as to first..last: the
// sentence that advises it ("Answer Y to PATCH ONLY A SPECIFIED PERIOD ..." when empty, as the
// dialogue asks for a period; a command names its own option instead).
using PeriodAdvice = std::function<std::string(std::int32_t first, std::int32_t last)>;

struct RunContext {
    explicit RunContext(std::ostream& console_out) : console(console_out) {}

    std::ostream& console;
    RunSettings settings;
    OutputFile printed{"printed-output log"};  // open from the set-up at level 1 or more
    OutputFile plotted{"plotted-output log"};  // open from the set-up at level 2 or more
    std::ifstream gauge_list;                  // open from the set-up until it has been read
    RunFolders folders;           // where the data files are found and the patched files written
    FolderLocks patched_folders;  // locked from the check of the patched files to the end
    int season_threads = 0;       // the most seasons worked at once; 0: as many as are useful
    PeriodAdvice period_advice;   // empty: the dialogue's advice
    // Called with the tables once the group has been read, just before the first season (see
    // RunRequest::on_read); null for the dialogue.
    std::function<void(const RunTables&)> on_read;

    // The three outputs as the season engine takes them; a log not open discards.
    Sinks sinks() { return {console, printed.stream(), plotted.stream()}; }
};

}  // namespace rainex
