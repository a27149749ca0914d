/*
 * Builds a network from CSV files: every file is read into station records, all stations are
 * checked and their faults reported together, and only then is one block of values and one of
 * codes sized from the stations' observed-year spans and filled station by station. Each station's
 * run starts where the previous one ended, so a station's offset plus the at() index locates any
 * of its months. read_coordinates works on a network already read: it matches rows to stations by
 * name and requires every station placed, after which distance can compare any two.
 */
#include "network/network_data.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <set>
#include <unordered_map>

#include "import/csv_import.h"
#include "import/csv_rows.h"
#include "import/data_file_text.h"
#include "io/files.h"
#include "io/interruption.h"
#include "io/limits.h"
#include "io/run_stop.h"
#include "io/text_input.h"
#include "io/utf8.h"

namespace rainex::network {
namespace {

// The data file name of a station not yet taken in the network: import's name, or its stem cut
// to make room for the lowest number from 2 that gives a name not taken.
std::string unique_file(const Station& s, const std::set<std::string>& taken) {
    const std::string name = data_file_name(s.name);
    if (name.empty()) {
        throw RunStop(s.source + ", line " + std::to_string(s.first_line) + ": the station " +
                      quoted_name(s.name) +
                      " has no letter of the Latin alphabet or digit to name its data file");
    }
    // The name without its last four characters (the ".DAT" the candidates end in) is the stem;
    // the number replaces its tail so the name stays within 8 characters. For stem "ABCDEFGH": k =
    // 2 gives "ABCDEFG2.DAT", k = 10 gives "ABCDEF10.DAT".
    if (taken.count(name) == 0) return name;
    const std::string stem = name.substr(0, name.size() - 4);
    for (int k = 2;; ++k) {
        const std::string number = std::to_string(k);
        const std::string candidate =
            stem.substr(0, std::min(stem.size(), 8 - number.size())) + number + ".DAT";
        if (taken.count(candidate) == 0) return candidate;
    }
}

}  // namespace

Network read_network(const std::vector<std::string>& csv_files) {
    StationRecords records(static_cast<std::size_t>(-1));
    for (const std::string& name : csv_files) {
        // The check comes before each file, so an interruption stops the reading between files and
        // its message names the file not yet read.
        stop_if_interrupted("network-read",
                            [&] { return "before " + rainex::quoted(name) + " was read"; });
        std::ifstream in;
        std::string reason;
        if (!open_input(in, name, &reason))
            throw RunStop(utf8_text(name) + " cannot be read (" + reason + ")");
        read_csv(in, name, records);
    }
    // A station's record spans its observed years, as import writes it; a station with no value
    // is a fault, as in import, and every fault is said at once.
    Faults& faults = records.faults();
    // This pass only gathers faults, so every station without a value is reported in one message;
    // stations already at fault are not tested again.
    for (const Station& s : records.stations()) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (!s.at_fault && !observed_years(s, first, last)) {
            faults.add(s.source + ", line " + std::to_string(s.first_line) + ": the station " +
                       quoted_name(s.name) +
                       " has no value (every month empty or NA); leave it out or give its values");
        }
    }
    if (faults.any()) throw RunStop(faults.message());
    Network n;
    std::size_t months = 0;
    // Each station's span is checked and summed before anything is allocated, so a station of too
    // many years stops the run first. For example, 1950 to 1999 is 50 years, 600 months.
    for (const Station& s : records.stations()) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        observed_years(s, first, last);
        if (last - first + 1 > kMaxYears) {
            throw RunStop(s.source + ", line " + std::to_string(s.first_line) + ": station " +
                          quoted_name(s.name) + " runs from " + std::to_string(first) + " to " +
                          std::to_string(last) + ", " + std::to_string(last - first + 1) +
                          " years; a station may have at most " + std::to_string(kMaxYears) +
                          " years");
        }
        months += static_cast<std::size_t>(last - first + 1) * 12;
    }
    // Every month starts as missing (value 0, code M); only months given in the CSV are
    // overwritten below.
    n.values.assign(months, 0);
    n.codes.assign(months, 'M');
    std::set<std::string> taken;
    std::size_t offset = 0;
    for (const Station& s : records.stations()) {
        NetworkStation ns;
        ns.name = s.name;
        // A name is inserted as soon as it is chosen, so the earlier station in the network's
        // order keeps the plain name and later ones get the numbers.
        ns.data_file = unique_file(s, taken);
        taken.insert(ns.data_file);
        observed_years(s, ns.first, ns.last);
        ns.offset = offset;
        ns.header = static_cast<float>(mean_annual_total(s, ns.first, ns.last));
        for (const auto& [year, entries] : s.years) {
            // Only years inside the observed span have room in the station's run; writing outside
            // it would land in another station's run.
            if (year < ns.first || year > ns.last) continue;  // before or after the record
            for (int m = 1; m <= 12; ++m) {
                const MonthEntry& e = entries[static_cast<std::size_t>(m - 1)];
                if (!e.given) continue;  // a month not given is missing (0, code M)
                // With offset 600 and first year 1950, March 1951 is at 600 + 12 + 2 = 614.
                n.values[n.at(ns, year, m)] = e.value;
                n.codes[n.at(ns, year, m)] = e.code;
            }
        }
        // The offset advances by the whole span, including missing years inside it, so the runs
        // are contiguous in station order.
        offset += static_cast<std::size_t>(ns.last - ns.first + 1) * 12;
        n.stations.push_back(std::move(ns));
    }
    return n;
}

void read_coordinates(const std::string& path, Network& network) {
    std::ifstream in;
    std::string reason;
    const std::string name = utf8_text(path);
    if (!open_input(in, path, &reason))
        throw RunStop("The coordinates file " + name + " cannot be read (" + reason + ")");
    // The flags are reset, so reading a second file starts from nothing; geographic is set again
    // only if the header names a lat or latitude column.
    network.geographic = false;
    for (NetworkStation& s : network.stations) s.placed = false;
    std::unordered_map<std::string, std::size_t> by_name;
    for (std::size_t k = 0; k < network.size(); ++k) by_name.emplace(network.stations[k].name, k);
    int columns[3] = {-1, -1, -1};  // station, first and second coordinate
    bool header = true;
    read_csv_rows(
        in, name,
        [&](const CsvRow& row, char delimiter) {
            auto fault = [&](const std::string& why) {
                throw RunStop(name + ", line " + std::to_string(row.line) + ": " + why);
            };
            if (header) {
                header = false;
                // Header names are matched regardless of case; where two columns name the same
                // role, the later column is used.
                for (std::size_t c = 0; c < row.fields.size(); ++c) {
                    std::string f;
                    for (char ch : row.fields[c])
                        f += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                    const int at = static_cast<int>(c);
                    if (f == "station") columns[0] = at;
                    if (f == "lon" || f == "longitude" || f == "x") columns[1] = at;
                    if (f == "lat" || f == "latitude" || f == "y") columns[2] = at;
                    if (f == "lat" || f == "latitude") network.geographic = true;
                }
                if (columns[0] < 0 || columns[1] < 0 || columns[2] < 0)
                    fault("the header names no station,lat,lon or station,x,y columns");
                return;
            }
            // Every column index is non-negative here, since the header row rejects any role it
            // did not find.
            for (int c : columns)
                if (static_cast<std::size_t>(c) >= row.fields.size()) fault("the row is too short");
            const auto found =
                by_name.find(utf8_text(row.fields[static_cast<std::size_t>(columns[0])]));
            // Rows for stations outside the network are passed over; a second row for the same
            // station overwrites the first.
            if (found == by_name.end()) return;
            double v[2];
            for (int k = 0; k < 2; ++k) {
                std::string cell = row.fields[static_cast<std::size_t>(columns[k + 1])];
                // With a semicolon delimiter, a decimal comma is read as a point.
                if (delimiter == ';')
                    for (char& ch : cell)
                        if (ch == ',') ch = '.';
                char* end = nullptr;
                v[k] = std::strtod(cell.c_str(), &end);
                // The whole cell must be consumed, so trailing text, an empty cell, infinity or
                // NaN are faults.
                if (cell.empty() || end != cell.c_str() + cell.size() || !std::isfinite(v[k]))
                    fault("the coordinate " + rainex::quoted(cell) + " is not a number");
            }
            // v[0] is the longitude or x column and v[1] the latitude or y column; the range test
            // applies only to degrees.
            if (network.geographic && (std::abs(v[1]) > 90.0 || std::abs(v[0]) > 360.0))
                fault("the latitude or longitude is out of range");
            NetworkStation& s = network.stations[found->second];
            s.placed = true;
            s.x = v[0];
            s.y = v[1];
        },
        [&](const std::string& fault) { throw RunStop(fault); });
    for (const NetworkStation& s : network.stations) {
        if (!s.placed)
            throw RunStop("The coordinates file " + name + " gives no coordinates for station " +
                          quoted_name(s.name));
    }
}

double distance(const Network& network, const NetworkStation& a, const NetworkStation& b) {
    // Planar coordinates give the straight-line distance in their own unit.
    if (!network.geographic) return std::hypot(a.x - b.x, a.y - b.y);
    constexpr double kRadian = std::numbers::pi / 180.0;
    constexpr double kEarthKm = 6371.0;
    const double dlat = (b.y - a.y) * kRadian;
    const double dlon = (b.x - a.x) * kRadian;
    // Haversine: for two stations one degree of latitude apart, h is about 7.6e-5, its root about
    // 0.00873, and the distance about 2 * 6371 * 0.00873, or 111.2 km.
    const double h =
        std::sin(dlat / 2) * std::sin(dlat / 2) +
        std::cos(a.y * kRadian) * std::cos(b.y * kRadian) * std::sin(dlon / 2) * std::sin(dlon / 2);
    // Clamping to 1 keeps asin defined when rounding pushes the root of h just above 1 for nearly
    // opposite points.
    return 2.0 * kEarthKm * std::asin(std::min(1.0, std::sqrt(h)));
}

}  // namespace rainex::network
