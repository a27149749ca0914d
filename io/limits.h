// The fixed limits of a run, shared by every table of the program.
#pragma once

namespace rainex {

constexpr int kMaxGauges = 10;       // gauges of a group
constexpr int kMaxSeasons = 12;      // seasons of a run
constexpr int kMaxMonths = 12;       // months in a season
constexpr int kYearBase = 1899;      // the year base until the run period fixes it
constexpr int kMaxYears = 200;       // year indices 1..200: a run of 200 years at most
constexpr int kEarliestYear = 1000;  // years are written with four digits
constexpr int kLatestYear = 9999;
constexpr int kMaxRows = kMaxMonths * kMaxYears;  // 2400 rows of the season matrix
constexpr int kNameWidth = 40;                    // file names
constexpr int kLabelWidth = 8;                    // gauge labels
constexpr int kRunLabelWidth = 65;                // the run label
constexpr float kMissing = -999.0f;               // a value missing from the season matrix
constexpr float kMissingMark = -900.0f;           // the engine takes a value below this as missing

}  // namespace rainex
