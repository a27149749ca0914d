// Reading everything a run works on: the gauge list (gauges, seasons, data file names) and each
// gauge's monthly rainfall file, in either record layout, into the run-wide tables.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_context.h"
#include "driver/run_tables.h"
#include "io/label.h"
#include "io/text_input.h"

namespace rainex {

// One data file as read, before any of it is stored: its header's years and one monthly record
// per year from Y1 to Y2.
struct DataFile {
    struct Year {
        std::array<std::int32_t, 12> value{};
        std::array<char, 12> code{};
    };
    std::string name;  // the file's name as messages give it
    std::int32_t Y1 = 0;
    std::int32_t Y2 = 0;
    float header = 0.0f;      // the value in columns 21-28 of the header, only echoed
    std::vector<Year> years;  // years[k] holds the year Y1 + k
};

// Reads the gauge list left open by the set-up and every gauge's data file; closes the list.
// IYMIN and IYMAX come out as the earliest first year and the latest last year of all files;
// the year base and the records of the run period are then fixed and stored (store_data_files).
void read_inputs(RunContext& run, RunTables& t);

// The counts and the season table at the head of the gauge list: NG, NSEAS, MCZN, LCZN.
void read_gauge_list_head(LineSource& list, RunTables& t);

// The label of a gauge, from its data file's own name (the part after the last "/"): the
// characters before the first "." (at most 8, from the third on when there are 8 or more),
// right-justified; blank when there is no stem.
Label gauge_label(std::string_view path);

// The name of a gauge in the outputs that are not fixed-width, from its gauge list line: the
// station's name from column 41 on, trimmed, else the data file's name of columns 1-40, trimmed;
// text that is not UTF-8 is read as Latin-1; at most kMaxStationName characters are kept.
inline constexpr std::size_t kMaxStationName = 120;
std::string station_name(std::string_view gauge_line);

// The layout marker of a data file's first line: true (wide layout) when the first character of
// the last blank-separated field within its first 100 characters is "L". LCOUNT and LCHIP report
// the count of fields and that character (LCHIP is left as it was on a line of no field).
bool wide_layout(std::string_view first_line, std::int32_t& LCOUNT, char& LCHIP);

// Reads a data file, header and monthly records, of the gauge labelled label, checking every
// field. A year must have four digits and the last year must not precede the first. Console
// lines: the layout marker line, and the header line when the file ends before its last year.
DataFile read_data_file(LineSource& file, const Label& label, std::ostream& console);

// Fixes the year base IYBASE to the year before the run period (the span IYMIN..IYMAX of the
// files, narrowed by the period answer) and stores the records of that period, file i as gauge
// i; records outside it are left out. A run period longer than the tables' 200 years ends the
// run (RunStop) before anything is stored, naming the span, the files that make it and the way
// on (advice, or the dialogue's when empty). IYMIN and IYMAX stay calendar years.
void store_data_files(RunTables& t, const RunSettings& s, const std::vector<DataFile>& files,
                      const PeriodAdvice& advice = {});

}  // namespace rainex
