/*
 * Gathers monthly rainfall from CSV rows into stations, checking each row and collecting faults.
 * add_file calls begin_file, add_row for each row and end_file; the first row goes to read_header,
 * which picks a shape from the column names, and each later row is read by that shape. Cells
 * become months through station, which finds or adds a station by its raw name, and take_month,
 * which checks the value with read_rainfall and stores a MonthEntry. Column layout and seen dates
 * are reset per file, while stations and faults carry across files, so a month given in two files
 * is a fault.
 */
#include "import/station_records.h"

#include <algorithm>
#include <cctype>

#include "io/limits.h"
#include "io/run_stop.h"
#include "io/text_input.h"
#include "io/utf8.h"

namespace rainex {
namespace {

// read_rainfall refuses any value above this; seven or more whole digits are mapped to one past it
// so the same fault is given.
constexpr std::int32_t kLargestValue = 99999;  // the widest month field of a data file

const std::array<std::string, 12> kMonthShort = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
const std::array<std::string, 12> kMonthLong = {"january",   "february", "march",    "april",
                                                "may",       "june",     "july",     "august",
                                                "september", "october",  "november", "december"};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The row as a message quotes it: its fields joined by the delimiter.
std::string row_text(const CsvRow& row, char delimiter) {
    std::string text;
    for (std::size_t k = 0; k < row.fields.size(); ++k) {
        if (k > 0) text += delimiter;
        text += row.fields[k];
    }
    return text;
}

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of up to 9 digits written without sign.
bool small_number(std::string_view s, int& v) {
    // Nine digits at most keep v within int: 999999999 is below 2147483647.
    if (!all_digits(s) || s.size() > 9) return false;
    v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return true;
}

bool four_digit_year(std::string_view s, std::int32_t& year) {
    int v = 0;
    // Exactly four digits, so a sign, a blank or a two-digit year fails, and a year before
    // kEarliestYear is refused.
    if (s.size() != 4 || !small_number(s, v) || v < kEarliestYear) return false;
    year = v;
    return true;
}

bool month_number(std::string_view s, int& month) {
    return s.size() == 2 && small_number(s, month) && month >= 1 && month <= 12;
}

int days_in(std::int32_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 1900 is not a leap year and 2000 is; month must be 1 to 12, which read_date checks before
    // calling.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Compared with the lowered header, so JAN and January match but sept does not; 0 means no month.
int month_of_name(const std::string& header) {
    for (int m = 0; m < 12; ++m)
        if (header == kMonthShort[static_cast<std::size_t>(m)] ||
            header == kMonthLong[static_cast<std::size_t>(m)])
            return m + 1;
    return 0;
}

constexpr const char* kShapes =
    "the first line must name the columns: station,year,month,value (and an optional code), or "
    "station,date,value, or year,jan,feb,...,dec for the file of one station, or date followed "
    "by one column a station (a sheet: date,STATION A,STATION B,...)";

constexpr const char* kDates = "a date such as 1961-01, 1961-01-01, 01/1961 or 1961/01";

std::string column_text(int col) { return "column " + std::to_string(col + 1); }

}  // namespace

// Reads an optional plus, digits with a point (or a comma too when decimal_comma) and an optional
// exponent as whole millimetres rounded half up; empty or NA in any case is a missing month. On
// false, why holds the message and mm stays 0. 12.5 gives 13, and 1.25e1 gives 12.5, thus 13.
bool read_rainfall(const std::string& cell, bool decimal_comma, std::int32_t& mm, bool& missing,
                   std::string& why) {
    mm = 0;
    missing = cell.empty() || lower(cell) == "na";
    if (missing) return true;
    std::string_view s = cell;
    // The cell is not empty here, so front is safe; a lone + leaves nothing and fails as not a
    // number below.
    if (s.front() == '+') s.remove_prefix(1);
    // An exponent: e or E, a sign and digits.
    std::string_view exponent;
    bool down = false;  // a negative exponent
    if (const std::size_t e = s.find_first_of("eE"); e != std::string_view::npos) {
        exponent = s.substr(e + 1);
        s = s.substr(0, e);
        if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
            down = exponent.front() == '-';
            exponent.remove_prefix(1);
        }
        // A bare e, as in 1e, leaves an empty exponent, which all_digits refuses.
        if (!all_digits(exponent)) s = "-";  // not a number
    }
    // Without decimal_comma a comma stays in the whole part and fails the digit check; 1.2.3 puts
    // 2.3 in the fraction and fails too.
    const std::size_t point = s.find_first_of(decimal_comma ? ",." : ".");
    const std::string_view whole = s.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    const bool digits_ok = (whole.empty() || all_digits(whole)) &&
                           (fraction.empty() || all_digits(fraction)) &&
                           !(whole.empty() && fraction.empty());
    if (!digits_ok) {
        // A minus before a number is a negative value; "-", "---" and the like are no number.
        std::int32_t magnitude = 0;
        bool none = false;
        std::string ignored;
        // Recursion goes one level at most, since the text after the minus never starts with a
        // minus. -5 is negative, while -, --5, -NA and -x are not numbers.
        const bool negative =
            cell.size() > 1 && cell.front() == '-' && cell[1] != '-' && cell[1] != '+' &&
            read_rainfall(cell.substr(1), decimal_comma, magnitude, none, ignored) && !none;
        why = rainex::quoted(cell) +
              (negative ? " is a negative value; rainfall is 0 or more (leave the cell empty or "
                          "write NA for a month with no value)"
                        : " is not a number");
        return false;
    }
    // The digits without their leading zeros and where the point stands among them, the
    // exponent moving it (bounded: beyond 9999 places a value is 0 or far too large alike).
    std::string digits = std::string(whole) + std::string(fraction);
    long place = static_cast<long>(whole.size());
    if (!exponent.empty()) {
        long shift = 0;
        for (char c : exponent) shift = std::min(shift * 10 + (c - '0'), 9999L);
        place += down ? -shift : shift;
    }
    // All zeros give npos, which min turns into the full length, leaving digits empty and the
    // value 0.
    const std::size_t lead = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, lead);
    place -= static_cast<long>(lead);
    // Whole millimetres, rounded half up from the first decimal.
    int v = 0;
    // A negative place puts the first digit in the hundredths or below, as 0.04, which rounds to
    // 0.
    if (digits.empty() || place < 0) {
        v = 0;
    } else if (place > 6) {
        // Seven or more whole digits are at least 1000000, past the limit, so the exact value is
        // never built.
        v = kLargestValue + 1;
    } else {
        // Places past the digits count as zeros: 1.5e3 gives digits 15 with place 4, so v is 1500.
        for (long k = 0; k < place; ++k)
            v = v * 10 + (static_cast<std::size_t>(k) < digits.size()
                              ? digits[static_cast<std::size_t>(k)] - '0'
                              : 0);
        // Only the first decimal decides: 2.49 gives 2, 2.5 gives 3, and 0.5 gives place 0, v 0,
        // then 1.
        if (static_cast<std::size_t>(place) < digits.size() &&
            digits[static_cast<std::size_t>(place)] >= '5')
            ++v;
    }
    if (v > kLargestValue) {
        why = rainex::quoted(cell) + " is beyond the " + std::to_string(kLargestValue) +
              " a data file can hold";
        return false;
    }
    mm = v;
    return true;
}

// Cuts at the prefix utf8_prefix gives for 60, marks a cut with ..., and shows each control byte
// as ? so a message stays on one line.
std::string shown_name(const std::string& name) {
    const std::string text = utf8_text(name);
    const std::size_t keep = utf8_prefix(text, 60);
    std::string out = text.substr(0, keep);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    if (keep < text.size()) out += "...";
    return out;
}

std::string quoted_name(const std::string& name) { return "\"" + shown_name(name) + "\""; }

void Faults::add(std::string fault) {
    // Every fault is counted, but only the first kShown are kept for the message.
    ++count_;
    if (shown_.size() < kShown) shown_.push_back(std::move(fault));
}

std::string Faults::message() const {
    // One fault is told alone; more are listed, then the count of those not shown and the total.
    if (count_ == 1) return shown_.front() + "; nothing was written.";
    std::string text;
    for (const std::string& f : shown_) text += f + "\n";
    const std::size_t more = count_ - shown_.size();
    if (more > 0)
        text += "and " + std::to_string(more) + (more == 1 ? " more fault\n" : " more faults\n");
    return text + std::to_string(count_) + " faults; nothing was written.";
}

bool observed_years(const Station& s, std::int32_t& first, std::int32_t& last) {
    bool any = false;
    for (const auto& [year, months] : s.years) {
        for (const MonthEntry& e : months) {
            // A year counts once any month is given and not empty; first is the first such year
            // met and last the last, in the order s.years gives, and with none both keep their
            // values.
            if (e.given && !e.empty) {
                if (!any) first = year;
                last = year;
                any = true;
                break;
            }
        }
    }
    return any;
}

bool read_date(std::string_view s, std::int32_t& year, int& month) {
    if (s.size() == 7 && s[2] == '/')  // 01/1961
        return month_number(s.substr(0, 2), month) && four_digit_year(s.substr(3), year);
    if (s.size() == 7 && (s[4] == '-' || s[4] == '/'))  // 1961-01, 1961/01
        return four_digit_year(s.substr(0, 4), year) && month_number(s.substr(5), month);
    if (s.size() == 10 && s[4] == '-' && s[7] == '-') {  // 1961-01-15
        int day = 0;
        // The day is checked against its month and then dropped: 1961-02-29 fails, 1964-02-29
        // passes.
        return four_digit_year(s.substr(0, 4), year) && month_number(s.substr(5, 2), month) &&
               small_number(s.substr(8), day) && s.substr(8).size() == 2 && day >= 1 &&
               day <= days_in(year, month);
    }
    return false;
}

void StationRecords::row_fault(const CsvRow& row, char delimiter, const std::string& problem) {
    // files_.back() is the file being read; the row is quoted from its trimmed fields rejoined by
    // the delimiter, not as written.
    faults_.add(files_.back() + ", line " + std::to_string(row.line) + ": " +
                rainex::quoted(row_text(row, delimiter)) + ": " + problem);
}

void StationRecords::cell_fault(const CsvRow& row, int col, const std::string& problem) {
    // A negative col, as for the station of a year table, leaves the column out.
    faults_.add(files_.back() + ", line " + std::to_string(row.line) +
                (col >= 0 ? ", " + column_text(col) : std::string()) + ": " + problem);
}

int StationRecords::station(const std::string& name, const CsvRow& row, int col) {
    // Stations are keyed by the name as read, before utf8_text, so the same bytes reach the same
    // station across files.
    const auto found = by_name_.find(name);
    if (found != by_name_.end()) return static_cast<int>(found->second);
    // Once the list is full each new name gets -1 and is told once, through refused_; its cells
    // are still checked.
    if (stations_.size() == max_stations_) {
        if (refused_.insert(name).second) {
            cell_fault(row, col,
                       "the station " + quoted_name(name) + " is the " +
                           std::to_string(kMaxGauges + refused_.size()) +
                           "th; a gauge group has at most " + std::to_string(kMaxGauges) +
                           " stations: import them in groups of at most " +
                           std::to_string(kMaxGauges));
        }
        return -1;
    }
    Station s;
    s.name = utf8_text(name);
    s.latin1 = s.name != name;
    s.source = files_.back();
    s.first_line = row.line;
    // Stored from 1, so a year table's station, with col -1, gets 0.
    s.first_column = col + 1;
    by_name_.emplace(name, stations_.size());
    stations_.push_back(std::move(s));
    return static_cast<int>(stations_.size()) - 1;
}

// Value and code are checked even when the station is -1 or the date bad, so every cell fault is
// told; a month is stored only with a station and a date, and an undated row still marks its
// station at fault.
void StationRecords::take_month(int station, const CsvRow& row, int col, bool dated,
                                std::int32_t year, int month, const std::string& code) {
    const std::string& cell = row.fields[static_cast<std::size_t>(col)];
    std::int32_t value = 0;
    bool missing = false;
    std::string why;
    bool ok = true;
    if (!read_rainfall(cell, delimiter_ == ';', value, missing, why)) {
        cell_fault(row, col, why);
        ok = false;
    }
    // A code must be one character from ! to ~, which leaves out the space and every byte above
    // 126.
    if (std::any_of(code.begin(), code.end(), [](char ch) { return ch < '!' || ch > '~'; })) {
        cell_fault(row, columns_.code,
                   "the code is not a printable character (a code is one of ! to ~)");
        ok = false;
    } else if (code.size() > 1) {
        cell_fault(row, columns_.code,
                   rainex::quoted(code) + " is a code of more than one character");
        ok = false;
    }
    if (station < 0) return;
    Station& s = stations_[static_cast<std::size_t>(station)];
    s.at_fault = s.at_fault || !ok || !dated;
    if (!dated) return;
    MonthEntry& e = s.years[year][static_cast<std::size_t>(month - 1)];
    if (e.given) {
        const std::string other = e.file + 1 == static_cast<int>(files_.size())
                                      ? "on line " + std::to_string(e.line)
                                      : "in " + file(e.file) + ", line " + std::to_string(e.line);
        cell_fault(row, col,
                   rainex::quoted(cell) + ": " + shown_name(s.name) + " " + std::to_string(year) +
                       " month " + std::to_string(month) + " is given twice (also " + other + ")");
        return;
    }
    // A month at fault is taken as given with a value, so that a second row of it is a fault
    // too and its station is not also called empty; nothing is written when there is a fault.
    e.value = ok ? value : 0;
    e.empty = ok && missing;
    // A given code is kept; otherwise a missing cell gets M and a value a blank, the code
    // mean_annual_total counts.
    e.code = code.empty() ? (missing ? 'M' : ' ') : code[0];
    e.given = true;
    e.line = row.line;
    e.file = static_cast<int>(files_.size()) - 1;
}

// Names match without case, other columns are ignored and the first column of a name is read. The
// shapes are long_months (station, year, month, value), long_dates (station, date, value), sheet
// (date first, no station or value) and year_table (year and twelve months); anything else is a
// fault.
void StationRecords::read_header(const CsvRow& head, char delimiter) {
    CsvColumns c;
    bool named_twice = false;
    for (std::size_t k = 0; k < head.fields.size(); ++k) {
        const std::string name = lower(head.fields[k]);
        int* slot = nullptr;
        if (name == "station")
            slot = &c.station;
        else if (name == "year")
            slot = &c.year;
        else if (name == "month")
            slot = &c.month;
        else if (name == "date")
            slot = &c.date;
        else if (name == "value")
            slot = &c.value;
        else if (name == "code")
            slot = &c.code;
        else if (const int m = month_of_name(name); m > 0)
            slot = &c.months[static_cast<std::size_t>(m - 1)];
        if (slot == nullptr) continue;  // a column of something else is not read
        // While date is column 0 and no station or value column has shown up, a repeat is no
        // fault: the header may be a sheet whose station names are words like year or jan.
        if (*slot >= 0 && !(k > 0 && c.date == 0 && c.station < 0 && c.value < 0)) {
            row_fault(head, delimiter,
                      "the column " + rainex::quoted(head.fields[k]) + " is named twice");
            named_twice = true;
        }
        if (*slot < 0) *slot = static_cast<int>(k);
    }
    const bool all_months =
        std::all_of(c.months.begin(), c.months.end(), [](int col) { return col >= 0; });
    if (named_twice) {
        c.shape = CsvShape::none;
    } else if (c.station >= 0 && c.value >= 0) {
        const bool by_month = c.year >= 0 && c.month >= 0;
        if (by_month == (c.date >= 0))
            row_fault(head, delimiter,
                      "a long CSV gives either year and month columns or a date column");
        else
            c.shape = by_month ? CsvShape::long_months : CsvShape::long_dates;
    } else if (c.date == 0 && c.station < 0 && c.value < 0 && head.fields.size() > 1) {
        // A sheet: every column after the date is a station, named by its header.
        c.shape = CsvShape::sheet;
        // Each column's station index; column 0 and columns with no name or a repeated name stay
        // -1.
        c.sheet.assign(head.fields.size(), -1);
        std::map<std::string, std::size_t> seen;
        for (std::size_t k = 1; k < head.fields.size(); ++k) {
            const std::string& name = head.fields[k];
            const int col = static_cast<int>(k);
            if (name.empty()) {
                // A column with no name is read only to see that it is empty (a spreadsheet
                // may export blank columns after its last).
                c.unnamed.emplace(col, false);
                continue;
            }
            if (const auto [at, fresh] = seen.emplace(name, k); !fresh) {
                cell_fault(head, col,
                           "the station " + quoted_name(name) + " names two columns (also " +
                               column_text(static_cast<int>(at->second)) + ")");
                continue;
            }
            // station may give -1 when the list is full; the column's cells are then only checked.
            c.sheet[k] = station(name, head, col);
        }
    } else if (all_months && c.year >= 0) {
        if (c.station >= 0 || c.value >= 0 || c.date >= 0 || c.code >= 0)
            row_fault(head, delimiter, "a year table has no station, value, date or code column");
        else
            c.shape = CsvShape::year_table;
    } else {
        row_fault(head, delimiter, kShapes);
    }
    columns_ = std::move(c);
    // With no shape every later row of the file is skipped, so a bad header gives one fault, not
    // one per row.
    skip_ = columns_.shape == CsvShape::none;
}

void StationRecords::begin_file(const std::string& name, const std::string& stem) {
    files_.push_back(name);
    stem_ = stem;
    columns_ = CsvColumns{};
    width_ = 0;
    rows_ = 0;
    skip_ = false;
    sheet_rows_.clear();
}

void StationRecords::csv_fault(const std::string& fault) {
    faults_.add(fault);
    // rows_ still 0 means the fault came before any header; setting it to 1 with skip_ also keeps
    // end_file from adding a fault.
    if (rows_ == 0) {
        // The first line is not CSV: no line after it can be read as the file's header.
        rows_ = 1;
        skip_ = true;
    }
}

void StationRecords::add_row(const CsvRow& row, char delimiter) {
    delimiter_ = delimiter;
    // The first row is the header whatever it holds; its line is kept for end_file.
    if (rows_++ == 0) {
        header_line_ = row.line;
        width_ = row.fields.size();
        read_header(row, delimiter);
        return;
    }
    if (skip_) return;
    // A row of empty cells (",,,", a spreadsheet's empty row) holds nothing to read.
    if (std::all_of(row.fields.begin(), row.fields.end(),
                    [](const std::string& f) { return f.empty(); }))
        return;
    const CsvColumns& c = columns_;
    if (row.fields.size() != width_) {
        row_fault(row, delimiter,
                  "the line has " + std::to_string(row.fields.size()) +
                      " fields where the first line names " + std::to_string(width_));
        // The stations the line may have been of are not also called empty.
        auto mark = [&](const std::string& who) {
            if (const auto found = by_name_.find(who); found != by_name_.end())
                stations_[found->second].at_fault = true;
        };
        if (c.shape == CsvShape::sheet) {
            for (const int s : c.sheet)
                if (s >= 0) stations_[static_cast<std::size_t>(s)].at_fault = true;
        } else if (c.shape == CsvShape::year_table) {
            mark(stem_);
        } else if (static_cast<std::size_t>(c.station) < row.fields.size()) {
            mark(row.fields[static_cast<std::size_t>(c.station)]);
        }
        return;
    }
    auto cell = [&](int col) -> const std::string& {
        return row.fields[static_cast<std::size_t>(col)];
    };
    std::int32_t year = 0;
    int month = 0;
    bool dated = true;
    switch (c.shape) {
        case CsvShape::long_months:
        case CsvShape::long_dates: {
            if (c.shape == CsvShape::long_dates) {
                if (!read_date(cell(c.date), year, month)) {
                    cell_fault(row, c.date, rainex::quoted(cell(c.date)) + " is not " + kDates);
                    dated = false;
                }
            } else {
                if (!four_digit_year(cell(c.year), year)) {
                    cell_fault(row, c.year,
                               rainex::quoted(cell(c.year)) + " is not a four-digit year");
                    dated = false;
                }
                if (!small_number(cell(c.month), month) || month < 1 || month > 12) {
                    cell_fault(row, c.month,
                               rainex::quoted(cell(c.month)) + " is not a month 1-12");
                    dated = false;
                }
            }
            const std::string& who = cell(c.station);
            int s = -1;
            if (who.empty())
                cell_fault(row, c.station, "the station is empty");
            else
                s = station(who, row, c.station);
            take_month(s, row, c.value, dated, year, month,
                       c.code >= 0 ? cell(c.code) : std::string());
            break;
        }
        case CsvShape::year_table: {
            // sheet_rows_ maps each year to the line it was first given on, so a repeat names that
            // line.
            if (!four_digit_year(cell(c.year), year)) {
                cell_fault(row, c.year, rainex::quoted(cell(c.year)) + " is not a four-digit year");
                dated = false;
            } else if (const auto [at, fresh] = sheet_rows_.emplace(year, row.line); !fresh) {
                // A second row of a year: one fault for the row, not one a month.
                cell_fault(row, c.year,
                           rainex::quoted(cell(c.year)) +
                               ": the year is given twice (also on line " +
                               std::to_string(at->second) + ")");
                dated = false;
            }
            const int s = station(stem_, row, -1);
            for (int m = 1; m <= 12; ++m)
                take_month(s, row, c.months[static_cast<std::size_t>(m - 1)], dated, year, m,
                           std::string());
            break;
        }
        case CsvShape::sheet: {
            if (!read_date(cell(0), year, month)) {
                cell_fault(row, 0, rainex::quoted(cell(0)) + " is not " + kDates);
                dated = false;
            } else if (const auto [at, fresh] = sheet_rows_.emplace(year * 12 + month, row.line);
                       !fresh) {
                // A second row of a month: the sheet holds monthly values, one row a month.
                cell_fault(
                    row, 0,
                    rainex::quoted(cell(0)) + ": the month " + std::to_string(year) + "-" +
                        (month < 10 ? "0" : "") + std::to_string(month) +
                        " is given twice (also on line " + std::to_string(at->second) +
                        "); a sheet holds one row a month (sum daily values to months first)");
                dated = false;
            }
            // Unnamed columns are only checked for content; the flag in unnamed makes the fault
            // come once per column per file.
            for (std::size_t k = 1; k < row.fields.size(); ++k) {
                const int col = static_cast<int>(k);
                const auto unnamed = columns_.unnamed.find(col);
                if (unnamed == columns_.unnamed.end()) {
                    // c.sheet[k] is -1 for a repeated name or a refused station; take_month then
                    // only checks the cell.
                    take_month(c.sheet[k], row, col, dated, year, month, std::string());
                } else if (!row.fields[k].empty() && !unnamed->second) {
                    cell_fault(row, col,
                               rainex::quoted(row.fields[k]) +
                                   ": the column has no station name in the first line");
                    unnamed->second = true;  // said once
                }
            }
            break;
        }
        case CsvShape::none:
            break;
    }
}

void StationRecords::end_file() {
    const std::string& name = files_.back();
    // No row at all is an empty file; a lone header is a fault unless the header was already
    // refused and skip_ set.
    if (rows_ == 0) {
        faults_.add(name + ": the file holds no line; " + std::string(kShapes));
    } else if (rows_ == 1 && !skip_) {
        faults_.add(name + ", line " + std::to_string(header_line_) +
                    ": the file has no line of rainfall after its first line");
    }
}

std::string StationRecords::shape_text() const {
    switch (columns_.shape) {
        case CsvShape::long_months:
            return "a long table (station, year, month, value)";
        case CsvShape::long_dates:
            return "a long table (station, date, value)";
        case CsvShape::year_table:
            return "a year table of one station (year, jan ... dec), the station " +
                   quoted_name(stem_);
        case CsvShape::sheet: {
            // Columns less the date column and the unnamed ones: date,A,B, gives 4 - 1 - 1 = 2
            // stations; columns with a repeated name are still counted.
            const std::size_t n = columns_.sheet.size() - 1 - columns_.unnamed.size();
            return "a sheet of " + std::to_string(n) + (n == 1 ? " station" : " stations") +
                   " (a date column, then one column a station)";
        }
        case CsvShape::none:
            break;
    }
    return {};
}

void StationRecords::add_file(const std::vector<CsvRow>& rows, const std::string& name,
                              const std::string& stem, char delimiter) {
    // begin_file must come first, since add_row and end_file read files_.back() and the per-file
    // state it resets.
    begin_file(name, stem);
    for (const CsvRow& row : rows) add_row(row, delimiter);
    end_file();
}

}  // namespace rainex
