// Monthly rainfall taken from CSV rows, gathered by station: the shapes people keep, long
// (station,year,month,value[,code] or station,date,value[,code], many stations to a file), a
// year table (year,jan,...,dec, one station to a file, named by the file) and a sheet
// (date,STATION A,STATION B,..., one column a station). Every row is checked as it is taken and
// every fault is kept (Faults), so that one reading of the input reports them all.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/csv_rows.h"
#include "io/limits.h"

namespace rainex {

// The faults of an import, each a line naming the file, the line, the column where there is
// one, the text and why; the first kShown are kept, the rest only counted.
class Faults {
public:
    static constexpr std::size_t kShown = 50;
    void add(std::string fault);
    std::size_t count() const { return count_; }
    bool any() const { return count_ > 0; }
    // One fault: it, then "; nothing was written.". More: one a line, "and N more faults" when
    // some are not shown, then the count and "nothing was written.".
    std::string message() const;

private:
    std::vector<std::string> shown_;
    std::size_t count_ = 0;
};

// One month of a station as given: a whole number of millimetres and its code character (blank
// for an observed value, "M" for a month given with no value).
struct MonthEntry {
    bool given = false;  // a row of the CSV gave this month
    bool empty = false;  // given with no value (an empty cell or NA)
    std::int32_t value = 0;
    char code = ' ';
    int line = 0;  // the line that gave it
    int file = 0;  // and the file, by its place among the files read
};

struct Station {
    std::string name;       // as the CSV gives it, in UTF-8 (see latin1)
    bool latin1 = false;    // the CSV's name was not UTF-8 and is read as Latin-1 (io/utf8.h)
    std::string source;     // the CSV file that named it first
    int first_line = 0;     // the line there (a sheet's header line)
    int first_column = 0;   // and the column, from 1 (0: a year table, named by its file)
    bool at_fault = false;  // a row of it has a fault (it is not also called empty)
    std::map<std::int32_t, std::array<MonthEntry, 12>> years;  // by calendar year
};

// The first and last calendar years in which the station has a value; false when it has none.
bool observed_years(const Station& s, std::int32_t& first, std::int32_t& last);

// The shapes a CSV file's header can name.
enum class CsvShape { none, long_months, long_dates, year_table, sheet };

// The columns a CSV's header names; -1 where it names none.
struct CsvColumns {
    CsvShape shape = CsvShape::none;
    int station = -1, year = -1, month = -1, date = -1, value = -1, code = -1;
    std::array<int, 12> months{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // A sheet: the station of each column (an index into the stations), -1 for the date column
    // and for a column whose station is refused.
    std::vector<int> sheet;
    std::map<int, bool> unnamed;  // a sheet's columns with no name -> seen holding a value
};

// The stations of all the files read so far, in the order they were first met. The rows of a
// file are taken one at a time as they are read, its header first; a station is found by its
// name in a hash table, so that time grows with the rows. Faults are kept, not thrown: a file
// whose header or CSV is at fault is read no further, any other fault leaves its row's other
// cells still checked.
class StationRecords {
public:
    // At most max_stations stations (a gauge group's kMaxGauges unless a whole network is read).
    explicit StationRecords(std::size_t max_stations = kMaxGauges) : max_stations_(max_stations) {}

    // Starts a file; name is the file's name as messages give it and stem its name without
    // folder or extension (the station of a year table).
    void begin_file(const std::string& name, const std::string& stem);
    // Takes the next row of the file begun last. delimiter: the file's field delimiter; with ";"
    // a value may have a decimal comma.
    void add_row(const CsvRow& row, char delimiter);
    // A line of the file begun last that is not CSV: a fault; when it is the first line, the
    // file is read no further.
    void csv_fault(const std::string& fault);
    // Ends the file begun last: a fault when it held no row of rainfall.
    void end_file();
    // What the file begun last was read as, for the user ("a sheet of 3 stations ..."); empty
    // when its header named no shape.
    std::string shape_text() const;

    // The rows of one whole file, as begin_file, add_row for each and end_file.
    void add_file(const std::vector<CsvRow>& rows, const std::string& name, const std::string& stem,
                  char delimiter);
    const std::vector<Station>& stations() const { return stations_; }
    // The name of the k-th file read (MonthEntry::file).
    const std::string& file(int k) const { return files_[static_cast<std::size_t>(k)]; }
    Faults& faults() { return faults_; }
    const Faults& faults() const { return faults_; }

private:
    void read_header(const CsvRow& head, char delimiter);
    // The station of a name met at row, column col (from 0; -1: the file's own station); -1
    // when it is one too many.
    int station(const std::string& name, const CsvRow& row, int col);
    // Checks a value cell (and its code) and, when station >= 0 and the date was read, keeps it.
    void take_month(int station, const CsvRow& row, int col, bool dated, std::int32_t year,
                    int month, const std::string& code);
    void row_fault(const CsvRow& row, char delimiter, const std::string& problem);
    void cell_fault(const CsvRow& row, int col, const std::string& problem);

    std::size_t max_stations_;
    std::vector<Station> stations_;
    std::unordered_map<std::string, std::size_t> by_name_;  // a CSV's name -> its station
    std::set<std::string> refused_;                         // stations past the limit
    std::vector<std::string> files_;
    Faults faults_;
    // The file being read.
    std::string stem_;
    CsvColumns columns_;
    std::size_t width_ = 0;  // the fields of its header
    int rows_ = 0;           // its rows so far, the header included
    int header_line_ = 0;
    bool skip_ = false;     // a fault of the header or the CSV: read no further
    char delimiter_ = ',';  // of the row being taken
    // The rows of the file by month (a sheet: year * 12 + month) or year (a year table), each
    // with its line.
    std::map<std::int32_t, int> sheet_rows_;
};

// A station name as a message shows it: in UTF-8 (io/utf8.h), at most 60 characters, the rest
// marked with "...", control characters shown as "?"; and the same in double quotes.
std::string shown_name(const std::string& name);
std::string quoted_name(const std::string& name);

// A value cell read as whole millimetres, rounded half up from its decimals; a number may have
// an exponent ("1e-05", "1.2E+02"). False for anything but a number of at least 0, with why
// set to what is wrong, the cell quoted ("\"---\" is not a number"); an empty cell or NA is
// no value (missing true).
bool read_rainfall(const std::string& cell, bool decimal_comma, std::int32_t& mm, bool& missing,
                   std::string& why);

// A month as a date gives it: 1961-01, 1961-01-15, 01/1961 or 1961/01 (a day names the month it
// falls in). False for anything else.
bool read_date(std::string_view s, std::int32_t& year, int& month);

}  // namespace rainex
