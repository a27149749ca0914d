#include "import/station_records.h"

#include <algorithm>
#include <cctype>

#include "io/limits.h"
#include "io/run_stop.h"
#include "io/text_input.h"
#include "io/utf8.h"

namespace rainex {
namespace {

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

[[noreturn]] void row_fault(const std::string& file, const CsvRow& row, char delimiter,
                            const std::string& problem) {
    throw RunStop(file + ", line " + std::to_string(row.line) + ": " +
                  rainex::quoted(row_text(row, delimiter)) + ": " + problem +
                  "; nothing was written.");
}

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of up to 9 digits written without sign.
bool small_number(std::string_view s, int& v) {
    if (!all_digits(s) || s.size() > 9) return false;
    v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return true;
}

bool four_digit_year(std::string_view s, std::int32_t& year) {
    int v = 0;
    if (s.size() != 4 || !small_number(s, v) || v < kEarliestYear) return false;
    year = v;
    return true;
}

int month_of_name(const std::string& header) {
    for (int m = 0; m < 12; ++m)
        if (header == kMonthShort[static_cast<std::size_t>(m)] ||
            header == kMonthLong[static_cast<std::size_t>(m)])
            return m + 1;
    return 0;
}

constexpr const char* kShapes =
    "the first line must name the columns: station,year,month,value (and an optional code), or "
    "station,date,value, or year,jan,feb,...,dec for the file of one station";

CsvColumns read_header(const CsvRow& head, const std::string& file, char delimiter) {
    CsvColumns c;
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
        if (*slot >= 0)
            row_fault(file, head, delimiter,
                      "the column " + rainex::quoted(head.fields[k]) + " is named twice");
        *slot = static_cast<int>(k);
    }
    if (c.long_shape()) {
        const bool by_month = c.year >= 0 && c.month >= 0;
        if (by_month == (c.date >= 0))
            row_fault(file, head, delimiter,
                      "a long CSV gives either year and month columns or a date column");
        return c;
    }
    if (c.wide_shape()) {
        if (c.station >= 0 || c.value >= 0 || c.date >= 0 || c.code >= 0)
            row_fault(file, head, delimiter,
                      "a wide CSV has no station, value, date or code column");
        return c;
    }
    row_fault(file, head, delimiter, kShapes);
}

// A date of a long CSV: 1961-01 or 1961-01-15.
bool read_date(std::string_view s, std::int32_t& year, int& month) {
    if (s.size() != 7 && s.size() != 10) return false;
    if (s[4] != '-' || !four_digit_year(s.substr(0, 4), year)) return false;
    if (!small_number(s.substr(5, 2), month) || month < 1 || month > 12) return false;
    if (s.size() == 10) {
        int day = 0;
        if (s[7] != '-' || !small_number(s.substr(8, 2), day) || day < 1 || day > 31) return false;
    }
    return true;
}

}  // namespace

bool read_rainfall(const std::string& cell, bool decimal_comma, std::int32_t& mm, bool& missing,
                   std::string& why) {
    mm = 0;
    missing = cell.empty() || lower(cell) == "na";
    if (missing) return true;
    std::string_view s = cell;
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
        if (!all_digits(exponent)) s = "-";  // not a number
    }
    const std::size_t point = s.find_first_of(decimal_comma ? ",." : ".");
    const std::string_view whole = s.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    const bool digits_ok = (whole.empty() || all_digits(whole)) &&
                           (fraction.empty() || all_digits(fraction)) &&
                           !(whole.empty() && fraction.empty());
    if (!digits_ok) {
        why = cell.front() == '-' ? "a negative value; rainfall is 0 or more (leave the cell empty "
                                    "or write NA for a month with no value)"
                                  : "the value " + rainex::quoted(cell) + " is not a number";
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
    const std::size_t lead = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, lead);
    place -= static_cast<long>(lead);
    // Whole millimetres, rounded half up from the first decimal.
    int v = 0;
    if (digits.empty() || place < 0) {
        v = 0;
    } else if (place > 6) {
        v = kLargestValue + 1;
    } else {
        for (long k = 0; k < place; ++k)
            v = v * 10 + (static_cast<std::size_t>(k) < digits.size()
                              ? digits[static_cast<std::size_t>(k)] - '0'
                              : 0);
        if (static_cast<std::size_t>(place) < digits.size() &&
            digits[static_cast<std::size_t>(place)] >= '5')
            ++v;
    }
    if (v > kLargestValue) {
        why = "the value " + rainex::quoted(cell) + " is beyond the " +
              std::to_string(kLargestValue) + " a data file can hold";
        return false;
    }
    mm = v;
    return true;
}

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

Station& StationRecords::station(const std::string& name, const CsvRow& row, char delimiter) {
    const auto found = by_name_.find(name);
    if (found != by_name_.end()) return stations_[found->second];
    if (stations_.size() == max_stations_) {
        row_fault(files_.back(), row, delimiter,
                  "the station " + quoted_name(name) + " is the " + std::to_string(kMaxGauges + 1) +
                      "th; a gauge group has at most " + std::to_string(kMaxGauges) +
                      " stations: import them in groups of at most " + std::to_string(kMaxGauges));
    }
    Station s;
    s.name = utf8_text(name);
    s.latin1 = s.name != name;
    s.source = files_.back();
    s.first_line = row.line;
    by_name_.emplace(name, stations_.size());
    stations_.push_back(std::move(s));
    return stations_.back();
}

void StationRecords::set_month(Station& s, const CsvRow& row, char delimiter, std::int32_t year,
                               int month, const std::string& value, const std::string& code) {
    const std::string& file = files_.back();
    MonthEntry& e = s.years[year][static_cast<std::size_t>(month - 1)];
    if (e.given) {
        const std::string other =
            e.file + 1 == static_cast<int>(files_.size())
                ? "on line " + std::to_string(e.line)
                : "in " + this->file(e.file) + ", line " + std::to_string(e.line);
        row_fault(file, row, delimiter,
                  shown_name(s.name) + " " + std::to_string(year) + " month " +
                      std::to_string(month) + " is given twice (also " + other + ")");
    }
    bool missing = false;
    std::string why;
    if (!read_rainfall(value, delimiter == ';', e.value, missing, why))
        row_fault(file, row, delimiter, why);
    if (code.size() > 1)
        row_fault(file, row, delimiter,
                  "the code " + rainex::quoted(code) + " is more than one character");
    if (code.size() == 1 && (code[0] < '!' || code[0] > '~'))
        row_fault(file, row, delimiter, "the code is not a printable character");
    e.code = code.empty() ? (missing ? 'M' : ' ') : code[0];
    e.given = true;
    e.line = row.line;
    e.file = static_cast<int>(files_.size()) - 1;
}

void StationRecords::begin_file(const std::string& name, const std::string& stem) {
    files_.push_back(name);
    stem_ = stem;
    columns_ = CsvColumns{};
    width_ = 0;
    rows_ = 0;
}

void StationRecords::add_row(const CsvRow& row, char delimiter) {
    const std::string& name = files_.back();
    if (rows_++ == 0) {
        header_line_ = row.line;
        columns_ = read_header(row, name, delimiter);
        width_ = row.fields.size();
        return;
    }
    const CsvColumns& c = columns_;
    if (row.fields.size() != width_) {
        row_fault(name, row, delimiter,
                  "the line has " + std::to_string(row.fields.size()) +
                      " fields where the first line names " + std::to_string(width_));
    }
    auto cell = [&](int col) -> const std::string& {
        return row.fields[static_cast<std::size_t>(col)];
    };
    std::int32_t year = 0;
    if (c.long_shape()) {
        const std::string& who = cell(c.station);
        if (who.empty()) row_fault(name, row, delimiter, "the station is empty");
        int month = 0;
        if (c.date >= 0) {
            if (!read_date(cell(c.date), year, month))
                row_fault(name, row, delimiter,
                          "the date " + rainex::quoted(cell(c.date)) +
                              " is not a month such as 1961-01 or 1961-01-01");
        } else {
            if (!four_digit_year(cell(c.year), year))
                row_fault(name, row, delimiter,
                          "the year " + rainex::quoted(cell(c.year)) + " is not a four-digit year");
            if (!small_number(cell(c.month), month) || month < 1 || month > 12)
                row_fault(name, row, delimiter,
                          "the month " + rainex::quoted(cell(c.month)) + " is not a month 1-12");
        }
        set_month(station(who, row, delimiter), row, delimiter, year, month, cell(c.value),
                  c.code >= 0 ? cell(c.code) : std::string());
    } else {
        if (!four_digit_year(cell(c.year), year))
            row_fault(name, row, delimiter,
                      "the year " + rainex::quoted(cell(c.year)) + " is not a four-digit year");
        Station& s = station(stem_, row, delimiter);
        for (int m = 1; m <= 12; ++m)
            set_month(s, row, delimiter, year, m, cell(c.months[static_cast<std::size_t>(m - 1)]),
                      std::string());
    }
}

void StationRecords::end_file() {
    const std::string& name = files_.back();
    if (rows_ == 0) {
        throw RunStop(name + ": the file holds no line; " + std::string(kShapes) +
                      "; nothing was written.");
    }
    if (rows_ == 1) {
        throw RunStop(name + ", line " + std::to_string(header_line_) +
                      ": the file has no line of rainfall after its first line; nothing was "
                      "written.");
    }
}

void StationRecords::add_file(const std::vector<CsvRow>& rows, const std::string& name,
                              const std::string& stem, char delimiter) {
    begin_file(name, stem);
    for (const CsvRow& row : rows) add_row(row, delimiter);
    end_file();
}

}  // namespace rainex
