// What a command stopped from outside (SIGINT, SIGTERM; io/interruption.h) says on standard
// error beside the status 130 or 143: where it stood and what it left unfinished. Each command
// looks at the signal's record where its own work ends a stage (before its results as data and
// its report, between groups, before a set of files is put in place); the runs of its groups stop
// at their own safe points.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace rainex::cli {

// True for the status of a run or group stopped by a signal (130 or 143).
bool interrupted_status_of(int status);

// The outputs of a command not written because it was stopped, each "the CSV file" and its
// path: " The CSV file "a.csv" and the report "r.html" were not written; files of those names
// are as they were." (with a leading blank), or empty when there are none (paths left empty are
// not counted).
std::string outputs_not_written(const std::vector<std::pair<std::string, std::string>>& outputs);

}  // namespace rainex::cli
