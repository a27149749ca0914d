// Monthly rainfall taken from CSV rows, gathered by station: the two shapes people keep, long
// (station,year,month,value[,code] or station,date,value[,code], many stations to a file) and
// wide (year,jan,...,dec, one station to a file, named by the file). Every row is checked as it
// is taken; a fault ends the import with one message naming the file, the line and the text.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/csv_rows.h"
#include "io/limits.h"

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
    std::string name;     // as the CSV gives it, in UTF-8 (see latin1)
    bool latin1 = false;  // the CSV's name was not UTF-8 and is read as Latin-1 (io/utf8.h)
    std::string source;   // the CSV file of its first row
    int first_line = 0;   // that row's line
    std::map<std::int32_t, std::array<MonthEntry, 12>> years;  // by calendar year
};

// The columns a CSV's header names; -1 where it names none.
struct CsvColumns {
    int station = -1, year = -1, month = -1, date = -1, value = -1, code = -1;
    std::array<int, 12> months{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool long_shape() const { return station >= 0 && value >= 0; }
    bool wide_shape() const {
        for (int c : months)
            if (c < 0) return false;
        return year >= 0;
    }
};

// The stations of all the files read so far, in the order they were first met. The rows of a
// file are taken one at a time as they are read, its header first; a station is found by its
// name in a hash table, so that time grows with the rows, and a group of more than kMaxGauges
// stations is refused as soon as the one too many appears.
class StationRecords {
public:
    // At most max_stations stations (a gauge group's kMaxGauges unless a whole network is read).
    explicit StationRecords(std::size_t max_stations = kMaxGauges) : max_stations_(max_stations) {}

    // Starts a file; name is the file's name as messages give it and stem its name without
    // folder or extension (the station of a wide file).
    void begin_file(const std::string& name, const std::string& stem);
    // Takes the next row of the file begun last. delimiter: the file's field delimiter; with ";"
    // a value may have a decimal comma.
    void add_row(const CsvRow& row, char delimiter);
    // Ends the file begun last: refused when it held no row of rainfall.
    void end_file();

    // The rows of one whole file, as begin_file, add_row for each and end_file.
    void add_file(const std::vector<CsvRow>& rows, const std::string& name, const std::string& stem,
                  char delimiter);
    const std::vector<Station>& stations() const { return stations_; }
    // The name of the k-th file read (MonthEntry::file).
    const std::string& file(int k) const { return files_[static_cast<std::size_t>(k)]; }

private:
    Station& station(const std::string& name, const CsvRow& row, char delimiter);
    void set_month(Station& s, const CsvRow& row, char delimiter, std::int32_t year, int month,
                   const std::string& value, const std::string& code);

    std::size_t max_stations_;
    std::vector<Station> stations_;
    std::unordered_map<std::string, std::size_t> by_name_;  // a CSV's name -> its station
    std::vector<std::string> files_;
    // The file being read.
    std::string stem_;
    CsvColumns columns_;
    std::size_t width_ = 0;  // the fields of its header
    int rows_ = 0;           // its rows so far, the header included
    int header_line_ = 0;
};

// A station name as a message shows it: in UTF-8 (io/utf8.h), at most 60 characters, the rest
// marked with "...", control characters shown as "?"; and the same in double quotes.
std::string shown_name(const std::string& name);
std::string quoted_name(const std::string& name);

// A value cell read as whole millimetres, rounded half up from its decimals; a number may have
// an exponent ("1e-05", "1.2E+02"). False (with why set) for anything but a number of at least
// 0; an empty cell or NA is no value (missing true).
bool read_rainfall(const std::string& cell, bool decimal_comma, std::int32_t& mm, bool& missing,
                   std::string& why);

}  // namespace rainex
