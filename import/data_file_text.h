// The data files and the gauge list an import writes, as text in the program's own layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/station_records.h"

namespace rainex {

// The seasons of a gauge list: each season's calendar months, in the order the season lists them.
using SeasonTable = std::vector<std::vector<int>>;

// The data file of a station: a header (identifier, first and last year, the mean annual total
// over the years with twelve observed months, and the wide-layout marker L when a value needs
// five columns), then one record per year from the first to the last year with a value
// (observed_years: years before and after are left out), a year or month the CSV did not give
// being a missing month (value 0, code M). id is the identifier written in the first columns
// (at most 8 characters). REQUIRES: the station has a value.
std::string data_file_text(const Station& s, const std::string& id);

// The mean annual total of the station's complete years (twelve months observed) from first to
// last, in whole mm rounded half up: the value of a data file's header; 0 with no such year.
std::int64_t mean_annual_total(const Station& s, std::int32_t first, std::int32_t last);

// True when a value of the station needs the wide layout (more than 4 columns).
bool needs_wide_layout(const Station& s);

// A gauge of the gauge list: its data file's name and the station's name as imported.
struct GaugeEntry {
    std::string data_file;
    std::string station;
};

// The gauge list: the numbers of gauges and seasons, the months of each season, the seasons'
// months and one line a gauge: its data file's name in columns 1-40 (the columns a gauge list's
// reader takes) and, from column 41, the station's name as imported (control characters as
// blanks, trimmed; left out when it is the data file's name).
std::string gauge_list_text(const std::vector<GaugeEntry>& gauges, const SeasonTable& seasons);

}  // namespace rainex
