#include "driver/reader.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "driver/line_fields.h"
#include "driver/run_period.h"
#include "io/files.h"
#include "io/fixed_line.h"
#include "io/free_form.h"
#include "io/limits.h"
#include "io/run_stop.h"
#include "io/utf8.h"

namespace rainex {
namespace {

constexpr int kLineWidth = 100;  // the part of a data file's first line split into fields

std::string where(const LineSource& src, int line) {
    return src.name() + ", line " + std::to_string(line) + ": ";
}

void check_range(const LineSource& src, int line, std::int32_t v, int low, int high,
                 const std::string& what) {
    if (v >= low && v <= high) return;
    throw RunStop(where(src, line) + what + " " + rainex::quoted(std::to_string(v)) +
                  " is outside " + std::to_string(low) + "-" + std::to_string(high));
}

[[noreturn]] void field_fault(const LineSource& src, std::string_view record, int first, int last,
                              std::string_view problem) {
    throw RunStop(where(src, src.line_number()) + rainex::quoted(field(record, first, last)) +
                  " in columns " + std::to_string(first) + "-" + std::to_string(last) + " " +
                  std::string(problem));
}

std::int32_t int_field(const LineSource& src, std::string_view record, int first, int last,
                       std::string_view what) {
    std::int32_t v = 0;
    if (!read_int_field(field(record, first, last), v))
        field_fault(src, record, first, last, "is not a whole number (" + std::string(what) + ")");
    return v;
}

// "A.DAT starts in 1883", "A.DAT and B.DAT end in 2020": the files whose first (or last) year
// is the given one.
std::string files_with_year(const std::vector<DataFile>& files, std::int32_t year, bool first) {
    std::vector<std::string> names;
    for (const DataFile& f : files)
        if ((first ? f.Y1 : f.Y2) == year) names.push_back(f.name);
    std::string list;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k > 0) list += k + 1 == names.size() ? " and " : ", ";
        list += names[k];
    }
    const bool one = names.size() == 1;
    return list +
           (first ? (one ? " starts in " : " start in ") : (one ? " ends in " : " end in ")) +
           std::to_string(year);
}

// A run period longer than the tables hold: the span, where each of its ends comes from (the
// data files or the period answer) and the way on.
[[noreturn]] void refuse_long_period(const RunTables& t, const std::vector<DataFile>& files,
                                     YearSpan period, const PeriodAdvice& advice) {
    const std::string first = std::to_string(period.first);
    const std::string last = std::to_string(period.last);
    const std::string from_first = period.first == t.IYMIN
                                       ? files_with_year(files, period.first, true)
                                       : "the first year to patch is " + first;
    const std::string from_last = period.last == t.IYMAX
                                      ? files_with_year(files, period.last, false)
                                      : "the last year to patch is " + last;
    const std::int32_t from = period.last - kMaxYears + 1;
    const std::string way = advice ? advice(from, period.last)
                                   : "Answer Y to PATCH ONLY A SPECIFIED PERIOD and give at most " +
                                         std::to_string(kMaxYears) + " years, such as " +
                                         std::to_string(from) + " to " + last;
    throw RunStop("The run period " + first + " to " + last + " holds " +
                  std::to_string(period.last - period.first + 1) + " years, more than the " +
                  std::to_string(kMaxYears) + " a run can patch (" + from_first + "; " + from_last +
                  "). " + way + "; the run stops here.");
}

}  // namespace

void read_gauge_list_head(LineSource& list, RunTables& t) {
    std::int32_t v[kMaxMonths];
    int at[kMaxMonths];

    read_ints(list, 2, v, "the numbers of gauges and seasons", at);
    check_range(list, at[0], v[0], 1, kMaxGauges, "the number of gauges");
    check_range(list, at[1], v[1], 1, kMaxSeasons, "the number of seasons");
    t.NG = v[0];
    t.NSEAS = v[1];

    read_ints(list, t.NSEAS, v, "the numbers of months of the seasons", at);
    for (int s = 1; s <= t.NSEAS; ++s) {
        check_range(list, at[s - 1], v[s - 1], 1, kMaxMonths,
                    "the number of months of season " + std::to_string(s));
        t.MCZN(s) = v[s - 1];
    }

    for (int s = 1; s <= t.NSEAS; ++s) {
        const int nmon = t.MCZN(s);
        read_ints(list, nmon, v, "the months of season " + std::to_string(s), at);
        for (int k = 1; k <= nmon; ++k) {
            check_range(list, at[k - 1], v[k - 1], 1, 12,
                        "month " + std::to_string(k) + " of season " + std::to_string(s));
            t.LCZN(s, k) = v[k - 1];
        }
    }
}

std::string station_name(std::string_view gauge_line) {
    const auto trimmed = [](std::string_view s) {
        constexpr std::string_view kBlank = " \t\r\n\v\f";
        const std::size_t first = s.find_first_not_of(kBlank);
        if (first == std::string_view::npos) return std::string_view();
        return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
    };
    const std::size_t split = utf8_prefix(gauge_line, kNameWidth);
    std::string_view name = trimmed(gauge_line.substr(split));
    if (name.empty()) name = trimmed(gauge_line.substr(0, split));
    // At most kMaxStationName characters are kept, so that a line of any length fits the tables
    // that show it.
    const std::string text = utf8_valid(name) ? std::string(name) : utf8_text(name);
    return std::string(
        trimmed(std::string_view(text).substr(0, utf8_prefix(text, kMaxStationName))));
}

Label gauge_label(std::string_view path) {
    Label label = blank_label();
    const std::string_view name = own_name(path);
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0) return label;
    // K counts characters, so a name in UTF-8 is never cut inside one; the label holds 8 bytes,
    // so a stem of letters beyond ASCII keeps the whole characters that fit.
    const std::string_view stem = name.substr(0, dot);
    const std::size_t K = std::min<std::size_t>(utf8_length(stem), kLabelWidth);
    if (K == kLabelWidth) {
        // Eight or more characters before the ".": the third to the eighth, the first two
        // columns kept blank so that labels printed side by side stay apart.
        const std::size_t from = utf8_prefix(stem, 2);
        std::string_view part = stem.substr(from, utf8_prefix(stem, kLabelWidth) - from);
        part = part.substr(0, utf8_fit(part, kLabelWidth - 2));
        std::copy(part.begin(), part.end(), label.begin() + 2);
    } else {
        // Right-justified, at least one blank before it.
        const std::string_view part = stem.substr(0, utf8_fit(stem, kLabelWidth - 1));
        std::copy(part.begin(), part.end(), label.end() - static_cast<std::ptrdiff_t>(part.size()));
    }
    return label;
}

bool wide_layout(std::string_view first_line, std::int32_t& LCOUNT, char& LCHIP) {
    std::string SLINE = fixed_text(first_line, kLineWidth);
    countvarsonline(SLINE, LCOUNT, LCHIP);
    return LCHIP == 'L';
}

DataFile read_data_file(LineSource& file, const Label& label, std::ostream& console) {
    std::string record;
    if (!file.next(record)) {
        throw RunStop(where(file, 1) +
                      "the data file is empty; a header line with its first and last year was "
                      "expected");
    }

    std::int32_t LCOUNT = 0;
    char LCHIP = ' ';
    const bool wide = wide_layout(record, LCOUNT, LCHIP);
    free_line(console, "LCOUNT = ", LCOUNT, ' ', LCHIP);

    // The header: first year, last year and a real value that is only echoed.
    DataFile f;
    f.name = file.name();
    f.Y1 = int_field(file, record, 11, 15, "the first year");
    f.Y2 = int_field(file, record, 16, 20, "the last year");
    float head = 0.0f;
    if (!read_real_field(field(record, 21, 28), head))
        field_fault(file, record, 21, 28, "is not a number (the header value)");
    f.header = head;
    if (f.Y1 < kEarliestYear || f.Y1 > kLatestYear)
        field_fault(file, record, 11, 15, "is not a four-digit year (the first year)");
    if (f.Y2 < kEarliestYear || f.Y2 > kLatestYear)
        field_fault(file, record, 16, 20, "is not a four-digit year (the last year)");
    if (f.Y2 < f.Y1) {
        field_fault(file, record, 16, 20,
                    "is before the first year, " + std::to_string(f.Y1) + " (the last year)");
    }

    // One record per year from Y1 to Y2; a record's place gives its year, its year field is
    // only checked to be a number.
    const int width = wide ? 6 : 5;
    const int digits = wide ? 5 : 4;
    f.years.resize(static_cast<std::size_t>(f.Y2 - f.Y1 + 1));
    for (DataFile::Year& year : f.years) {
        if (!file.next(record)) {
            console << FixedLine().text(view(label), 10).i(f.Y1, 5).i(f.Y2, 5).f(head, 8, 0);
            throw RunStop(" THE END OF A RAINFALL FILE WAS READ");
        }
        int_field(file, record, 9, 13, "the year");
        for (int m = 1; m <= 12; ++m) {
            const int first = 15 + width * (m - 1);
            const int last = first + digits - 1;
            const auto slot = static_cast<std::size_t>(m - 1);
            year.value[slot] =
                int_field(file, record, first, last, "the value of month " + std::to_string(m));
            year.code[slot] = char_at(record, last + 1);
        }
    }
    return f;
}

void store_data_files(RunTables& t, const RunSettings& s, const std::vector<DataFile>& files,
                      const PeriodAdvice& advice) {
    const YearSpan period = run_period_years(t.IYMIN, t.IYMAX, s);
    const std::int32_t years = period.last - period.first + 1;
    if (years > kMaxYears) refuse_long_period(t, files, period, advice);
    // An empty period stores nothing; fixing the run period then stops the run on it.
    if (years < 1) return;

    t.IYBASE = period.first - 1;
    for (std::size_t g = 0; g < files.size(); ++g) {
        const DataFile& f = files[g];
        const int i = static_cast<int>(g) + 1;
        const std::int32_t first = std::max(f.Y1, period.first);
        const std::int32_t last = std::min(f.Y2, period.last);
        for (std::int32_t y = first; y <= last; ++y) {
            const DataFile::Year& year = f.years[static_cast<std::size_t>(y - f.Y1)];
            const int j = y - t.IYBASE;
            for (int m = 1; m <= 12; ++m) {
                t.IDATA(j, i, m) = year.value[static_cast<std::size_t>(m - 1)];
                t.JCODE(j, i, m) = year.code[static_cast<std::size_t>(m - 1)];
            }
        }
    }
}

void read_inputs(RunContext& run, RunTables& t) {
    LineSource list(run.gauge_list, file_name(run.settings.FNAMES));
    read_gauge_list_head(list, t);

    // Every file is read and checked whole before any value is stored: the year base follows
    // the run period, which is known only when every header has been read.
    std::vector<DataFile> files;
    std::string line;
    for (int i = 1; i <= t.NG; ++i) {
        if (!list.next(line)) {
            throw RunStop(list.name() + " ended after line " + std::to_string(list.line_number()) +
                          " where the data file name of gauge " + std::to_string(i) + " of " +
                          std::to_string(t.NG) + " was expected");
        }
        t.NGAUGE(i) = fixed_text(line, kNameWidth);
        t.set_station(i, station_name(line));
        const std::string& FILIN = t.NGAUGE(i);
        t.LABEL(i) = gauge_label(FILIN);

        const std::string path = run.folders.data_path(FILIN);
        if (!file_exists(path)) {
            run.console << FixedLine().text(FILIN);
            // A blank line names no file at all: the line shown above would be empty.
            if (file_name(FILIN).empty()) {
                run.console << FixedLine().text(
                    list.name() + ", line " + std::to_string(list.line_number()) +
                    ": the data file name of gauge " + std::to_string(i) + " is blank");
            }
            throw RunStop("CANNOT FIND THAT DATA FILE - TRY AGAIN");
        }
        if (run.settings.IDIAG >= 1) run.printed.stream() << FixedLine().x(5).text(FILIN);

        std::ifstream in;
        if (!open_input(in, path)) throw RunStop("ERROR OPENING THE INPUT FILE");
        LineSource file(in, file_name(FILIN));
        files.push_back(read_data_file(file, t.LABEL(i), run.console));
        t.record_first(i) = files.back().Y1;
        t.record_last(i) = files.back().Y2;
        t.header_value(i) = files.back().header;
        t.IYMIN = std::min(t.IYMIN, files.back().Y1);
        t.IYMAX = std::max(t.IYMAX, files.back().Y2);
    }
    run.gauge_list.close();
    store_data_files(t, run.settings, files, run.period_advice);
}

}  // namespace rainex
