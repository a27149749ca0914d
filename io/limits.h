// The fixed limits of a run, shared by every table of the program.
#pragma once

namespace rainex {

constexpr int kMaxGauges = 10;                 // gauges of a group
constexpr int kMaxSeasons = 12;                // seasons of a run
constexpr int kMaxMonths = 12;                 // months in a season
constexpr int kYearBase = 1899;                // year index = calendar year - kYearBase
constexpr int kMaxYears = 200;                 // year indices 1..200: 1900..2099
constexpr int kFirstYear = kYearBase + 1;      // 1900
constexpr int kLastYear = kYearBase + kMaxYears;  // 2099
constexpr int kMaxRows = kMaxMonths * kMaxYears;  // 2400 rows of the season matrix
constexpr int kNameWidth = 40;                 // file names
constexpr int kLabelWidth = 8;                 // gauge labels
constexpr int kRunLabelWidth = 65;             // the run label
constexpr float kMissing = -999.0f;            // a value missing from the season matrix

}  // namespace rainex
