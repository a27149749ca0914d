// Monthly rainfall taken from CSV rows, gathered by station: the two shapes people keep, long
// (station,year,month,value[,code] or station,date,value[,code], many stations to a file) and
// wide (year,jan,...,dec, one station to a file, named by the file). Every row is checked as it
// is taken; a fault ends the import with one message naming the file, the line and the text.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "import/csv_rows.h"

namespace rainex {

// One month of a station as given: a whole number of millimetres and its code character (blank
// for an observed value, "M" for a month given with no value).
struct MonthEntry {
    bool given = false;  // a row of the CSV gave this month
    std::int32_t value = 0;
    char code = ' ';
    int line = 0;  // the line that gave it
    int file = 0;  // and the file, by its place among the files read
};

struct Station {
    std::string name;                                          // as the CSV gives it
    std::string source;                                        // the CSV file of its first row
    int first_line = 0;                                        // that row's line
    std::map<std::int32_t, std::array<MonthEntry, 12>> years;  // by calendar year
};

// The stations of all the files read so far, in the order they were first met.
class StationRecords {
public:
    // Takes the rows of one CSV file (its header first); name is the file's name as messages
    // give it and stem its name without folder or extension (the station of a wide file).
    // delimiter: the file's field delimiter; with ";" a value may have a decimal comma.
    void add_file(const std::vector<CsvRow>& rows, const std::string& name, const std::string& stem,
                  char delimiter);
    const std::vector<Station>& stations() const { return stations_; }
    // The name of the k-th file read (MonthEntry::file).
    const std::string& file(int k) const { return files_[static_cast<std::size_t>(k)]; }

private:
    Station& station(const std::string& name, const std::string& file, int line);
    void set_month(Station& s, const std::string& file, const CsvRow& row, char delimiter,
                   std::int32_t year, int month, const std::string& value, const std::string& code);

    std::vector<Station> stations_;
    std::vector<std::string> files_;
};

// A value cell read as whole millimetres, rounded half up from its decimals. False (with why
// set) for anything but a number of at least 0; an empty cell or NA is no value (missing true).
bool read_rainfall(const std::string& cell, bool decimal_comma, std::int32_t& mm, bool& missing,
                   std::string& why);

}  // namespace rainex
