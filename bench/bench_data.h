// Generated rainfall for the benchmarks: a full-size season matrix, and the largest run the
// program takes (10 gauges, 1900-2099, 12 seasons of 12 months) written as real input files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "io/table.h"

namespace rainex::bench {

// Monthly rainfall of a group of gauges that share a regional weather signal: a seasonal cycle,
// a wet or dry month for the whole region, each gauge's own scale and local noise, and now and
// then a month that is dry at every gauge. The same seed always gives the same values.
class RainfallModel {
public:
    explicit RainfallModel(std::uint64_t seed);
    // The value of gauge g (1..10) in year index y (1..200) and calendar month m (1..12).
    std::int32_t value(int g, int y, int m) const;

private:
    float regional_[200][12];
    float local_[200][12][10];
};

// A season matrix of NROWS rows and NG gauges in data units, with -999.0 in about the given
// fraction of its cells, chosen at random (every gauge keeps at least half of its values).
void season_matrix(Table2<float> Z, int NROWS, int NG, double missing_fraction, std::uint64_t seed);

// Writes into dir the gauge list GAUGES.LST and the ten data files of the largest run: records
// of different spans within 1900-2099 (the first gauge covers them all), with scattered missing
// months and a few missing years, about a fifth of the season matrix missing in all.
void write_largest_run(const std::filesystem::path& dir);

// The dialogue answers for a run of those files at the given diagnostics level (logs
// PRINTED.LOG and PLOTTED.LOG, the whole span patched).
std::string answers(int level);

}  // namespace rainex::bench
