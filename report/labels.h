// The words and numbers the report's pages and charts share: month names, numbers as the
// tables write them, a gauge's data file by its name alone and a season's months.
#pragma once

#include <string>

#include "driver/run_tables.h"

namespace rainex::report {

// The month's short name ("Jan" ... "Dec"); a month outside 1 to 12 is taken as the nearest.
const char* month_name(int month);

// A data file's name without its folders (and trailing blanks).
std::string stem(const std::string& name);

// A number with `decimals` places, or an en dash for one that is not finite.
std::string fmt(double v, int decimals);

// The months of season s, e.g. "Dec Jan Feb".
std::string season_months(const RunTables& t, int s);

}  // namespace rainex::report
