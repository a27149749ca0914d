// The import of monthly rainfall kept as CSV: every CSV file is read and checked whole, then one
// data file per station and a gauge list naming them all are written beside each other, so that
// a group kept in a spreadsheet is ready to run in one step. A fault in any file writes nothing.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "import/data_file_text.h"
#include "import/station_records.h"

namespace rainex {

struct ImportSettings {
    std::vector<std::string> csv_files;     // in the order given; stations keep the order met
    std::string gauge_list = "GAUGES.LST";  // the data files are written in its folder
    SeasonTable seasons;                    // the seasons the gauge list defines
    bool replace = false;                   // existing files may be replaced
};

// The seasons named by an option: "quarters" (DJF, MAM, JJA, SON), "months" (twelve seasons of
// one month), "year" (one season of the twelve months), or the months of each season written
// out, seasons separated by "/" and months by blanks or commas ("12 1 2/3 4 5/6 7 8/9 10 11").
// Nothing when the text is none of these (at most 12 seasons of 1-12 months, each month 1-12).
std::optional<SeasonTable> parse_seasons(std::string_view text);

// The data file name of a station: the letters and digits of its name, in capitals, at most 8,
// and ".DAT". A Latin letter with a mark is written without it ("Ål" gives AL, "ß" SS, "Æ" AE);
// letters of other scripts are left out. Empty when that leaves no letter or digit.
std::string data_file_name(const std::string& station);

// Reads one CSV file from in into records; name is the file's name as messages give it (and,
// without folder and extension, the station of a year table). Faults are kept in records.
void read_csv(std::istream& in, const std::string& name, StationRecords& records);

// One data file an import writes.
struct PlannedDataFile {
    std::string name;    // "SHEFFLD.DAT"
    std::string text;    // its contents
    std::string report;  // what the report says of it after its path: ": station ..., ..."
};

// What an import writes from the stations read: one data file a station, in their order, and
// the gauge list naming them with the stations' names.
struct ImportPlan {
    std::vector<PlannedDataFile> data_files;
    std::string gauge_list;
};

// The data files and the gauge list of the stations read. A data file is named by the first 8
// letters and digits of its station; where two stations would share a name, the later one's is
// numbered (LLANFAIR.DAT, LLANFAI2.DAT) and its report says so. A station with no value, one of
// more years than a run takes or with no letter or digit to name its file is a fault, kept in
// records; the plan is then not to be written.
ImportPlan plan_import(StationRecords& records, const SeasonTable& seasons);

// Reads every file, checks and writes; report receives the shape each file was read as and one
// line per file written. Any fault in any file ends the import (RunStop, status 1) with every
// fault found (Faults) before anything is written.
void import_csv(const ImportSettings& settings, std::ostream& report);

}  // namespace rainex
