// A network of stations read from CSV (the shapes `rainex import` reads) as the network's values,
// held once: one block of whole millimetres and one of codes, each station's years in a run of
// its own. Each station keeps its name as read and gets a data file name unique in the network,
// from which its patched file is named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "import/data_file_text.h"

namespace rainex::network {

struct NetworkStation {
    std::string name;        // as the CSV gives it, in UTF-8
    std::string data_file;   // "ABCDEFGH.DAT": unique in the network
    std::int32_t first = 0;  // first and last calendar year of its record
    std::int32_t last = 0;
    std::size_t offset = 0;   // its first month in the network's values
    float header = 0.0f;      // the mean annual total of its complete years (as import writes it)
    bool placed = false;      // coordinates were given for it
    double x = 0.0, y = 0.0;  // its coordinates: longitude and latitude in degrees, or x and y
};

struct Network {
    std::vector<NetworkStation> stations;  // in the order the CSV files first name them
    std::vector<std::int32_t> values;      // month m of year y of station s at
    std::vector<char> codes;               // s.offset + (y - s.first) * 12 + m - 1
    bool geographic = false;               // the coordinates are latitude and longitude

    std::size_t size() const { return stations.size(); }
    std::size_t at(const NetworkStation& s, std::int32_t year, int m) const {
        return s.offset + static_cast<std::size_t>(year - s.first) * 12 +
               static_cast<std::size_t>(m - 1);
    }
    // Whether a month is observed (a value with the blank code): the only kind that enters the
    // regressions, and the neighbour search.
    bool observed(const NetworkStation& s, std::int32_t year, int m) const {
        return year >= s.first && year <= s.last && codes[at(s, year, m)] == ' ';
    }
};

// Reads every CSV file, in the order given, as `rainex import` reads them (long or wide, checked
// row by row), with no limit to the number of stations. A fault ends the reading (RunStop) with
// import's message. A station whose record spans more years than a run holds, or whose name has
// no letter or digit, is refused as import refuses it. Where the first 8 letters and digits of
// two stations' names are the same, the later one's data file name ends in a number ("ABCDEF2"),
// so that every station's files are its own.
Network read_network(const std::vector<std::string>& csv_files);

// Reads the coordinates of the stations: a CSV whose header is station,lat,lon (degrees:
// distances along the sphere, in km) or station,x,y (any planar unit: straight-line distances).
// Every station of the network must have a row; rows of other stations are passed over. Faults
// end the reading (RunStop) naming the file and the line.
void read_coordinates(const std::string& path, Network& network);

// The distance between two placed stations (km for latitude and longitude).
double distance(const Network& network, const NetworkStation& a, const NetworkStation& b);

}  // namespace rainex::network
