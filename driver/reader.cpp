#include "driver/reader.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "driver/files.h"
#include "driver/line_fields.h"
#include "io/fixed_line.h"
#include "io/free_form.h"
#include "io/limits.h"
#include "io/run_stop.h"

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

Label gauge_label(std::string_view name) {
    Label label = blank_label();
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0) return label;
    const std::size_t K = std::min<std::size_t>(dot, kLabelWidth);
    if (K == kLabelWidth) {
        // Eight or more characters before the ".": the third to the eighth, the first two
        // columns kept blank so that labels printed side by side stay apart.
        std::copy(name.begin() + 2, name.begin() + kLabelWidth, label.begin() + 2);
    } else {
        std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(K),
                  label.end() - static_cast<std::ptrdiff_t>(K));
    }
    return label;
}

bool wide_layout(std::string_view first_line, std::int32_t& LCOUNT, char& LCHIP) {
    std::string SLINE = fixed_text(first_line, kLineWidth);
    countvarsonline(SLINE, LCOUNT, LCHIP);
    return LCHIP == 'L';
}

void read_data_file(LineSource& file, int i, RunTables& t, std::ostream& console) {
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
    const std::int32_t Y1 = int_field(file, record, 11, 15, "the first year");
    const std::int32_t Y2 = int_field(file, record, 16, 20, "the last year");
    float head = 0.0f;
    if (!read_real_field(field(record, 21, 28), head))
        field_fault(file, record, 21, 28, "is not a number (the header value)");
    if (Y1 < kFirstYear || Y1 > kLastYear)
        field_fault(file, record, 11, 15, "is outside the years 1900-2099 (the first year)");
    if (Y2 < kFirstYear || Y2 > kLastYear)
        field_fault(file, record, 16, 20, "is outside the years 1900-2099 (the last year)");
    t.IYMIN = std::min(t.IYMIN, Y1);
    t.IYMAX = std::max(t.IYMAX, Y2);

    // One record per year from Y1 to Y2; a record's place gives its year, its year field is
    // only checked to be a number.
    const int width = wide ? 6 : 5;
    const int digits = wide ? 5 : 4;
    for (int j = Y1 - kYearBase; j <= Y2 - kYearBase; ++j) {
        if (!file.next(record)) {
            console << FixedLine()
                           .text(view(t.LABEL(i)), 10)
                           .i(Y1, 5)
                           .i(Y2, 5)
                           .f(head, 8, 0);
            throw RunStop(" THE END OF A RAINFALL FILE WAS READ");
        }
        int_field(file, record, 9, 13, "the year");
        for (int m = 1; m <= 12; ++m) {
            const int first = 15 + width * (m - 1);
            const int last = first + digits - 1;
            t.IDATA(j, i, m) =
                int_field(file, record, first, last, "the value of month " + std::to_string(m));
            t.JCODE(j, i, m) = char_at(record, last + 1);
        }
    }
}

void read_inputs(RunContext& run, RunTables& t) {
    LineSource list(run.gauge_list, file_name(run.settings.FNAMES));
    read_gauge_list_head(list, t);

    std::string line;
    for (int i = 1; i <= t.NG; ++i) {
        if (!list.next(line)) {
            throw RunStop(list.name() + " ended after line " + std::to_string(list.line_number()) +
                          " where the data file name of gauge " + std::to_string(i) + " of " +
                          std::to_string(t.NG) + " was expected");
        }
        t.NGAUGE(i) = fixed_text(line, kNameWidth);
        const std::string& FILIN = t.NGAUGE(i);
        t.LABEL(i) = gauge_label(FILIN);

        if (!file_exists(FILIN)) {
            run.console << FixedLine().text(FILIN);
            throw RunStop("CANNOT FIND THAT DATA FILE - TRY AGAIN");
        }
        if (run.settings.IDIAG >= 1) run.printed.stream() << FixedLine().x(5).text(FILIN);

        std::ifstream in;
        if (!open_input(in, FILIN)) throw RunStop("ERROR OPENING THE INPUT FILE");
        LineSource file(in, file_name(FILIN));
        read_data_file(file, i, t, run.console);
    }
    run.gauge_list.close();
}

}  // namespace rainex
