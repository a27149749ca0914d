/*
 * Generates fixed synthetic rainfall for the benchmarks. RainfallModel draws everything from one
 * seed at construction: per year and month, a regional factor that is zero in dry months, and one
 * local factor per gauge. value() multiplies these by a cosine seasonal cycle and the gauge's
 * scale, then rounds and clamps the result. season_matrix and write_largest_run each build their
 * own model from a fixed or given seed, so repeated calls give the same values; answers only
 * builds dialogue text.
 */
#include "bench/bench_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "bench/random.h"

namespace rainex::bench {
namespace {

constexpr int kGauges = 10;
constexpr int kYears = 200;
constexpr int kFirstYear = 1900;
constexpr double kPi = 3.14159265358979323846;

// Each gauge's wetness relative to the region, and its record span.
constexpr double kScale[kGauges] = {1.0, 1.35, 0.7, 2.1, 0.85, 1.6, 0.6, 1.15, 2.6, 0.95};
// Only the first gauge spans 1900-2099; the others start later or end earlier, which gives the
// records their different lengths.
constexpr int kStart[kGauges] = {1900, 1900, 1905, 1921, 1935, 1900, 1950, 1912, 1968, 1900};
constexpr int kEnd[kGauges] = {2099, 2090, 2099, 2075, 2099, 2060, 2099, 2099, 2088, 2030};

std::string file_of(int g) {
    char name[16];
    std::snprintf(name, sizeof name, "GAUGE%02d.RAN", g);
    return name;
}

// Truncates any existing file and throws if it cannot be opened, so a stale file is never read
// back.
std::ofstream create(const std::filesystem::path& p) {
    std::ofstream out(p, std::ios::out | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + p.string());
    return out;
}

}  // namespace

RainfallModel::RainfallModel(std::uint64_t seed) {
    Random rnd(seed);
    for (int y = 0; y < kYears; ++y) {
        for (int m = 0; m < 12; ++m) {
            // About one month in fifty is dry over the whole region.
            const bool dry = rnd.uniform() < 0.02;
            // The shift -0.15 is close to half of 0.55 squared (0.15125), so a wet month's
            // regional factor averages about 1.
            regional_[y][m] = dry ? 0.0f : static_cast<float>(std::exp(0.55 * rnd.normal() - 0.15));
            for (int g = 0; g < kGauges; ++g)
                local_[y][m][g] = static_cast<float>(std::exp(0.3 * rnd.normal() - 0.045));
        }
    }
}

std::int32_t RainfallModel::value(int g, int y, int m) const {
    // Wetter winters than summers: 100 mm in January down to 20 mm in July.
    const double cycle = 60.0 + 40.0 * std::cos(2.0 * kPi * (m - 1) / 12.0);
    const double v = cycle * kScale[(g - 1) % kGauges] * regional_[y - 1][m - 1] *
                     local_[y - 1][m - 1][(g - 1) % kGauges];
    // g wraps modulo 10, so gauge 11 reuses gauge 1's scale and noise; y and m are 1-based indexes
    // into the drawn tables.
    return static_cast<std::int32_t>(std::clamp(std::lround(v), 0L, 9999L));
}

void season_matrix(Table2<float> Z, int NROWS, int NG, double missing_fraction,
                   std::uint64_t seed) {
    const RainfallModel model(seed);
    // The gaps use their own stream, seeded differently from the model, so the missing fraction
    // does not change the values.
    Random rnd(seed ^ 0xA5A5A5A5ULL);
    // Rows run month by month: the first `years` rows are January of years 1..years, then
    // February. With NROWS 2400, years is 200 and row 201 is year 1, February.
    const int years = std::max(1, std::min(NROWS, kYears));
    for (int g = 1; g <= NG; ++g) {
        int missing = 0;
        for (int r = 1; r <= NROWS; ++r) {
            const int y = (r - 1) % years + 1;
            const int m = ((r - 1) / years) % 12 + 1;
            // A gap is allowed only while the gauge's missing count stays at or below NROWS/2, so
            // at least half of each column keeps a value.
            const bool gap = rnd.uniform() < missing_fraction && 2 * (missing + 1) <= NROWS;
            if (gap) ++missing;
            Z(r, g) = gap ? -999.0f : static_cast<float>(model.value(g, y, m));
        }
    }
}

void write_largest_run(const std::filesystem::path& dir) {
    // Fixed seeds make every call write identical files. The order of the rnd draws (breaks, then
    // gaps per gauge) fixes the output, so reordering them changes the files.
    const RainfallModel model(20240601);
    Random rnd(77);

    std::ofstream list = create(dir / "GAUGES.LST");
    // List layout: gauge and season counts, then the 12 season lengths, then one line of months
    // per season, then the file names.
    list << kGauges << " 12\n";
    for (int s = 1; s <= 12; ++s) list << "12" << (s < 12 ? " " : "\n");
    // Season s starts at month s and takes the year round from there.
    for (int s = 1; s <= 12; ++s) {
        // For example, s = 3 gives 3 4 ... 12 1 2.
        for (int k = 0; k < 12; ++k) list << (s - 1 + k) % 12 + 1 << (k < 11 ? " " : "\n");
    }
    for (int g = 1; g <= kGauges; ++g) list << file_of(g) << '\n';
    if (!list.flush()) throw std::runtime_error("cannot write the gauge list");

    for (int g = 1; g <= kGauges; ++g) {
        const int first = kStart[g - 1];
        const int last = kEnd[g - 1];
        // One or two breaks of 2 to 5 whole years, and about one month in twenty missing.
        int break_from[2] = {0, 0};
        // With one break, the second pair stays 0..0, which matches no year from 1900, so it adds
        // no missing years.
        int break_to[2] = {0, 0};
        const int breaks = 1 + rnd.below(2);
        for (int b = 0; b < breaks; ++b) {
            break_from[b] = first + 5 + rnd.below(std::max(1, last - first - 15));
            break_to[b] = break_from[b] + 1 + rnd.below(4);
        }
        std::ofstream out = create(dir / file_of(g));
        char line[128];
        char name[16];
        std::snprintf(name, sizeof name, "GAUGE%02d", g);
        std::int64_t total = 0;
        // The header total is taken from the model over every month, before any gap is drawn.
        // Dividing by the number of years, in integer division, gives the mean annual total.
        for (int year = first; year <= last; ++year)
            for (int m = 1; m <= 12; ++m) total += model.value(g, year - kFirstYear + 1, m);
        std::snprintf(line, sizeof line, "%-10s%5d%5d%7lld.\n", name, first, last,
                      static_cast<long long>(total / (last - first + 1)));
        out << line;
        for (int year = first; year <= last; ++year) {
            // Each line is an 8-character name, a 5-wide year, then twelve 4-wide values, each
            // followed by 'M' or a space. That is 74 characters, within the 128-byte buffer.
            int n = std::snprintf(line, sizeof line, "%-8s%5d ", name, year);
            const bool broken = (year >= break_from[0] && year <= break_to[0]) ||
                                (year >= break_from[1] && year <= break_to[1]);
            for (int m = 1; m <= 12; ++m) {
                const bool gap = broken || rnd.uniform() < 0.05;
                // A missing month is written as 0 and flagged by its 'M' code.
                const int v = gap ? 0 : model.value(g, year - kFirstYear + 1, m);
                n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%4d%c", v,
                                   gap ? 'M' : ' ');
            }
            out << line << '\n';
        }
        if (!out.flush()) throw std::runtime_error("cannot write " + file_of(g));
    }
}

std::string answers(int level) {
    std::string a = "GAUGES.LST\nLargest run: 10 gauges, 1900-2099, 12 seasons of 12 months\n";
    a += std::to_string(level) + "\n";
    if (level >= 1) a += "PRINTED.LOG\n";
    if (level >= 2) a += "PLOTTED.LOG\n";
    // The closing N declines a period, so the whole span is patched.
    a += "N\n";
    return a;
}

}  // namespace rainex::bench
